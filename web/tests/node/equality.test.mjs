// The package gives, byte for byte, what native kavrel gives for the same file and policy:
// the cleaned file, the JSON report and the dry run's lines. Over the project's fixtures (the
// fuzzer's regression files), kavrel_gen's demo folder and camera photos.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import {
  cameraFolder, copyFolder, demoFolder, filesIn, fixtureFolder, kavrel, policies, runKavrel,
  scratch,
} from './support.mjs';

const sources = [
  ...filesIn(fixtureFolder),
  ...filesIn(demoFolder()),
  ...filesIn(cameraFolder(24)),
];

// The native dry run's lines for each file, in the order given: kavrel -n --json prints one
// line a file.
function nativeJson(args, files) {
  const run = runKavrel(['-n', '--json', '-j', '1', ...args, '--', ...files]);
  const lines = run.stdout.split('\n').filter((line) => line !== '');
  assert.equal(lines.length, files.length, run.stderr);
  return lines;
}

for (const policy of policies) {
  test(`a dry run reports what kavrel -n reports: ${policy.title}`, () => {
    const json = nativeJson(policy.args, sources);
    let text = '';
    sources.forEach((path, index) => {
      const result = kavrel.plan(readFileSync(path), { ...policy.options, name: path });
      assert.equal(result.json, json[index], path);
      assert.deepEqual(result.report, JSON.parse(json[index]), path);
      assert.equal(result.ok, result.report.error === undefined, path);
      text += result.text;
    });
    // The text report of all the files, as kavrel -n prints it before its summary line.
    const native = runKavrel(['-n', '-j', '1', ...policy.args, '--', ...sources]).stdout;
    assert.equal(text, native.slice(0, native.lastIndexOf('kavrel: ')));
  });

  test(`cleaning gives kavrel's files and reports: ${policy.title}`, () => {
    // Native kavrel cleans copies in place; the package cleans the originals in memory.
    const work = scratch('native');
    const copies = sources.map((path, index) => {
      const copy = join(work, String(index));
      copyFolder(path, copy);
      return copy;
    });
    const run = runKavrel(['--json', '-j', '1', ...policy.args, '--', ...copies]);
    const lines = run.stdout.split('\n').filter((line) => line !== '');
    assert.equal(lines.length, sources.length);
    let cleaned = 0;
    sources.forEach((path, index) => {
      const input = readFileSync(path);
      const result = kavrel.clean(input, { ...policy.options, name: copies[index] });
      assert.equal(result.json, lines[index], path);
      const native = readFileSync(copies[index]);
      if (result.ok) {
        assert.ok(Buffer.from(result.bytes).equals(native), `${path}: the cleaned bytes differ`);
        if (result.report.outcome === 'cleaned') cleaned += 1;
      } else {
        assert.equal(result.bytes, undefined, path);
        assert.ok(native.equals(input), `${path}: kavrel left it alone`);
      }
    });
    assert.ok(cleaned > 0, 'no file was cleaned: the fixtures lost their metadata?');
  });
}
