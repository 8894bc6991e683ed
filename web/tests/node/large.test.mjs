// A file of 200 MB: a photo whose scan holds 200 MB more, with a trailer after its end. The
// package cleans it as kavrel does (which reads a file this big in blocks, not whole).
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { demoFolder, kavrel, runKavrel, scratch, sha256 } from './support.mjs';

export function largePhoto(photo, scanBytes, trailerBytes) {
  assert.equal(photo[photo.length - 2], 0xff);
  assert.equal(photo[photo.length - 1], 0xd9);
  const large = new Uint8Array(photo.length + scanBytes + trailerBytes);
  large.set(photo.subarray(0, photo.length - 2));
  // Entropy-coded bytes without a marker: no FF among them.
  const filler = large.subarray(photo.length - 2, photo.length - 2 + scanBytes);
  for (let i = 0; i < filler.length; i++) filler[i] = (i * 7) % 255;
  large.set([0xff, 0xd9], photo.length - 2 + scanBytes);
  large.fill(0x42, photo.length + scanBytes);
  return large;
}

const policies = [
  { title: 'the default policy', args: [], options: {} },
  { title: 'keep trailer', args: ['--keep=trailer'], options: { keep: 'trailer' } },
];

const photo = readFileSync(join(demoFolder(), 'beach_sunset.jpg'));
const large = largePhoto(photo, 200 * 1000 * 1000, 4 * 1000 * 1000);

for (const policy of policies) {
  test(`a 200 MB file, ${policy.title}`, () => {
    const path = join(scratch('large'), 'large.jpg');
    writeFileSync(path, large);
    const run = runKavrel(['--json', ...policy.args, path]);
    assert.equal(run.status, 0, run.stderr);
    const result = kavrel.clean(large, { ...policy.options, name: path });
    assert.equal(result.json, run.stdout.trimEnd());
    assert.equal(sha256(result.bytes), sha256(readFileSync(path)));
    assert.ok(result.report.bytes_before > 200e6);
  });
}
