// The page's zip writer, read back by another implementation (Python's zipfile, which checks
// every entry's CRC-32): names in UTF-8 with their folders, stored bytes as given, and the
// CRC-32 against its published check value.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { pageFolder, scratch } from './support.mjs';

const { crc32, distinctNames, storedZip, zipFits } = await import(pathToFileURL(join(pageFolder, 'zip.js')).href);

test('CRC-32 gives the check value, and carries on over parts', () => {
  const text = new TextEncoder().encode('123456789');
  assert.equal(crc32(text), 0xcbf43926);
  assert.equal(crc32(text.subarray(4), crc32(text.subarray(0, 4))), 0xcbf43926);
  assert.equal(crc32(new Uint8Array(0)), 0);
});

test('a stored zip that another reader opens, entry by entry, with its names and times', async () => {
  const entries = [
    { name: 'beach.jpg', bytes: new Uint8Array([0xff, 0xd8, 1, 2, 3, 0xff, 0xd9]) },
    { name: 'Ferien in Köln/straße 1.jpg', bytes: new Uint8Array(70000).map((_, i) => i % 251) },
    { name: 'empty.jpg', bytes: new Uint8Array(0) },
  ].map(({ name, bytes }) => ({
    name, bytes, blob: new Blob([bytes]), crc: crc32(bytes), modified: new Date(2024, 6, 14, 9, 30, 12),
  }));
  assert.ok(zipFits(entries));
  const zip = storedZip(entries);
  const path = join(scratch('zip'), 'photos.zip');
  writeFileSync(path, new Uint8Array(await zip.arrayBuffer()));
  const listing = JSON.parse(execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    bad = archive.testzip()
    print(json.dumps({'bad': bad, 'entries': [
        {'name': info.filename, 'size': info.file_size, 'method': info.compress_type,
         'time': list(info.date_time), 'data': list(archive.read(info))[:16]}
        for info in archive.infolist()]}))
`, path], { encoding: 'utf8' }));
  assert.equal(listing.bad, null);
  assert.deepEqual(listing.entries.map((entry) => entry.name), entries.map((entry) => entry.name));
  listing.entries.forEach((entry, index) => {
    assert.equal(entry.size, entries[index].bytes.length);
    assert.equal(entry.method, 0);
    assert.deepEqual(entry.time, [2024, 7, 14, 9, 30, 12]);
    assert.deepEqual(entry.data, [...entries[index].bytes.subarray(0, 16)]);
  });
});

test('a zip of 4 GiB or more does not fit', () => {
  const big = { name: 'a.jpg', blob: { size: 0xffffffff } };
  assert.equal(zipFits([big]), false);
  assert.equal(zipFits([{ name: 'a.jpg', blob: { size: 1000 } }]), true);
});

test('names that unzip as one on a case-blind file system are made distinct', () => {
  const cases = [
    [['a/p.jpg', 'a/P.jpg'], ['a/p.jpg', 'a/P (2).jpg']],
    // A generated name is no other entry's, given or generated.
    [['p.jpg', 'P.JPG', 'p (2).jpg', 'P.jpg'], ['p.jpg', 'P (3).JPG', 'p (2).jpg', 'P (4).jpg']],
    // The same folder in two spellings is one folder there.
    [['Trip/x.jpg', 'trip/X.jpg', 'trip/y.jpg'], ['Trip/x.jpg', 'trip/X (2).jpg', 'trip/y.jpg']],
    [['a.b/photo', 'A.B/PHOTO'], ['a.b/photo', 'A.B/PHOTO (2)']],
    // One Unicode form or the other: one name on macOS.
    [['caf\u00e9.jpg', 'cafe\u0301.jpg'], ['caf\u00e9.jpg', 'cafe\u0301 (2).jpg']],
    [['one.jpg', 'two.jpg'], ['one.jpg', 'two.jpg']],
  ];
  for (const [names, expected] of cases) {
    const made = distinctNames(names);
    assert.deepEqual(made.map((entry) => entry.name), expected, names.join(' '));
    assert.deepEqual(made.map((entry) => entry.renamed), names.map((name, i) => name !== expected[i]));
    const keys = made.map((entry) => entry.name.normalize('NFC').toLowerCase());
    assert.equal(new Set(keys).size, keys.length);
  }
});
