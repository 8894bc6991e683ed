// The package as a program uses it: failures as values with kavrel's texts, the input types
// it takes, a stream of many files through Node's streams, and the package npm packs.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import { basename, join } from 'node:path';
import { Readable, Transform, Writable } from 'node:stream';
import { pipeline } from 'node:stream/promises';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import {
  cameraFolder, copyFolder, demoFolder, filesIn, kavrel, packageFolder, runKavrel, scratch,
} from './support.mjs';

const demo = demoFolder();
const photo = readFileSync(join(demo, 'beach_sunset.jpg'));

test('options kavrel refuses are errors with its words, and no report', () => {
  const cases = [
    [{ keep: 'gps' }, "unknown kind 'gps' in --keep (kinds: icc, orientation, exif, xmp, iptc, comment, trailer, thumbnail, all)"],
    [{ drop: ['icc', ''] }, "unknown kind '' in --drop (kinds: icc, orientation, exif, xmp, iptc, comment, trailer, thumbnail, all)"],
    [{ designed: true, keep: 'exif' }, '--designed makes its own cut; it takes no --keep or --drop'],
  ];
  for (const [options, error] of cases) {
    for (const run of [kavrel.plan, kavrel.clean]) {
      const result = run(photo, options);
      assert.deepEqual(result, { ok: false, error }, JSON.stringify(options));
    }
  }
});

test('an empty list names no kind, and a NUL in a list is an error, never its end', () => {
  const kinds = ['icc', 'orientation', 'exif', 'xmp', 'iptc', 'comment', 'trailer', 'thumbnail'];
  // The page's "keep nothing": every box unticked.
  const nothing = kavrel.clean(photo, { keep: [], drop: kinds });
  assert.equal(nothing.ok, true, nothing.error);
  assert.deepEqual(nothing.bytes, kavrel.clean(photo, { drop: 'all' }).bytes);
  assert.deepEqual(kavrel.clean(photo, { keep: [] }).bytes, kavrel.clean(photo).bytes);
  assert.deepEqual(kavrel.clean(photo, { keep: '', drop: [] }).bytes, kavrel.clean(photo).bytes);
  for (const options of [{ keep: 'all', drop: 'xmp\0,exif' }, { drop: ['icc\0', 'orientation'] },
    { keep: 'exif\0,bogus' }]) {
    for (const run of [kavrel.plan, kavrel.clean]) {
      assert.throws(() => run(photo, options), TypeError, JSON.stringify(options));
    }
  }
});

test('a file left alone is an error with its report and nothing to write', () => {
  const cases = [
    ['notes.txt', 'not-jpeg', 'not a JPEG file'],
    ['holiday_broken.jpg', 'damaged', /^damaged JPEG, left alone: /],
  ];
  for (const [name, outcome, error] of cases) {
    const result = kavrel.clean(readFileSync(join(demo, name)), { name });
    assert.equal(result.ok, false, name);
    assert.equal(result.report.outcome, outcome, name);
    assert.match(result.error, error instanceof RegExp ? error : new RegExp(`^${error}$`), name);
    assert.equal(result.error, result.report.error);
    assert.equal(result.bytes, undefined, name);
    assert.equal(result.text, '', name);
  }
  const empty = kavrel.clean(new Uint8Array(0));
  assert.equal(empty.ok, false);
  assert.equal(empty.report.outcome, 'not-jpeg');
  // A file cut inside its scan: kavrel keeps what it cannot read to its end.
  const cut = kavrel.plan(photo.subarray(0, photo.length - 1000));
  assert.equal(cut.report.outcome, 'damaged');
  assert.deepEqual(cut.pieces, []);
});

test('an already clean file comes back as it is, and cleaning is idempotent', () => {
  const once = kavrel.clean(photo);
  assert.equal(once.report.outcome, 'cleaned');
  const twice = kavrel.clean(once.bytes);
  assert.equal(twice.ok, true);
  assert.equal(twice.report.outcome, 'already-clean');
  assert.equal(twice.bytes, once.bytes);
  assert.equal(twice.report.bytes_after, once.bytes.length);
});

test('takes a Buffer, a Uint8Array, an ArrayBuffer and other views alike; throws only for the wrong type', () => {
  const expected = kavrel.clean(photo).bytes;
  const copy = new Uint8Array(photo);
  const padded = new Uint8Array(photo.length + 7);
  padded.set(photo, 3);
  const inputs = [copy, copy.buffer, new DataView(padded.buffer, 3, photo.length), padded.subarray(3, 3 + photo.length)];
  for (const input of inputs) {
    const result = kavrel.clean(input);
    assert.ok(result.ok);
    assert.deepEqual(result.bytes, expected);
  }
  assert.throws(() => kavrel.clean('photo.jpg'), TypeError);
  assert.throws(() => kavrel.plan(photo, null), TypeError);
  assert.throws(() => kavrel.plan(photo, { keep: 'exif\n--designed' }), TypeError);
});

test('the plan of a file puts it together as clean does', () => {
  const planned = kavrel.plan(photo, { keep: 'comment' });
  const parts = planned.pieces.map((piece) =>
    piece.bytes ?? photo.subarray(piece.offset, piece.offset + piece.length));
  assert.deepEqual(new Uint8Array(Buffer.concat(parts)), kavrel.clean(photo, { keep: 'comment' }).bytes);
  assert.equal(planned.report.outcome, 'would-clean');
  assert.ok(planned.pieces.some((piece) => piece.bytes) && planned.pieces.some((piece) => !piece.bytes));
});

test('a stream of 2000 files through Node streams, each as kavrel cleans it', async () => {
  const camera = cameraFolder(16);
  const originals = [...filesIn(camera), ...filesIn(demo)];
  // kavrel's own results, from copies cleaned in place.
  const native = copyFolder(camera, join(scratch('native'), 'camera'));
  const nativeDemo = copyFolder(demo, join(scratch('native'), 'demo'));
  runKavrel(['-j', '1', ...filesIn(native), ...filesIn(nativeDemo)]);
  const expected = [...filesIn(native), ...filesIn(nativeDemo)].map((path) => readFileSync(path));

  const out = scratch('stream');
  const count = 2000;
  const names = function* () {
    for (let i = 0; i < count; i++) yield { index: i % originals.length, name: `${i}-${basename(originals[i % originals.length])}` };
  };
  const outcomes = {};
  await pipeline(
    Readable.from(names()),
    new Transform({
      objectMode: true,
      transform({ index, name }, _, done) {
        const result = kavrel.clean(readFileSync(originals[index]), { name });
        outcomes[result.report?.outcome] = (outcomes[result.report?.outcome] ?? 0) + 1;
        done(null, result.ok ? { name, bytes: result.bytes } : null);
      },
    }),
    new Writable({
      objectMode: true,
      write({ name, bytes }, _, done) {
        writeFile(join(out, name), bytes).then(() => done(), done);
      },
    }),
  );
  const written = readdirSync(out);
  assert.ok(outcomes.cleaned > 1500, JSON.stringify(outcomes));
  assert.equal(written.length, count - (outcomes['not-jpeg'] ?? 0) - (outcomes.damaged ?? 0));
  for (const name of written) {
    const index = Number(name.split('-')[0]) % originals.length;
    assert.ok(readFileSync(join(out, name)).equals(expected[index]), name);
  }
});

test('npm pack makes the tarball, and the packed package cleans', () => {
  const into = scratch('pack');
  const listing = JSON.parse(
    execFileSync('npm', ['pack', '--json', '--pack-destination', into], { cwd: packageFolder, encoding: 'utf8' }),
  );
  const files = listing[0].files.map((file) => file.path).sort();
  assert.deepEqual(files, ['README.md', 'kavrel.d.ts', 'kavrel.js', 'kavrel.wasm', 'package.json']);
  const unpacked = join(into, 'node_modules', 'kavrel');
  mkdirSync(unpacked, { recursive: true });
  execFileSync('tar', ['-xzf', join(into, listing[0].filename), '-C', unpacked, '--strip-components=1']);
  // Imported by its name, as a program that depends on it does.
  const program = join(into, 'use.mjs');
  writeFileSync(program, `import { clean } from 'kavrel';
import { readFileSync } from 'node:fs';
const result = clean(readFileSync(process.argv[2]));
process.stdout.write(JSON.stringify({ ok: result.ok, size: result.bytes.length }));
`);
  const used = JSON.parse(execFileSync(process.execPath, [program, join(demo, 'beach_sunset.jpg')], { encoding: 'utf8' }));
  assert.deepEqual(used, { ok: true, size: kavrel.clean(photo).bytes.length });
});

test('the declarations name what the module exports', () => {
  const declared = [...readFileSync(join(packageFolder, 'kavrel.d.ts'), 'utf8').matchAll(/^export (?:function|const) (\w+)/gm)]
    .map((match) => match[1]).sort();
  assert.deepEqual(declared, Object.keys(kavrel).sort());
});
