// What the Node tests share: the programs and folders the build names (in the environment,
// set by ctest), the package under test, and native kavrel run on files.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { cpSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the tests through ctest`);
  return value;
}

export const kavrelProgram = required('KAVREL_PROGRAM');
export const generator = required('KAVREL_GEN');
export const packageFolder = required('KAVREL_PACKAGE');
export const fixtureFolder = required('KAVREL_FIXTURES');
export const pageFolder = required('KAVREL_PAGE');

export const kavrel = await import(pathToFileURL(join(packageFolder, 'kavrel.js')).href);

// A fresh folder, removed when the process ends.
export function scratch(what) {
  const folder = mkdtempSync(join(tmpdir(), `kavrel-${what}-`));
  process.on('exit', () => rmSync(folder, { recursive: true, force: true }));
  return folder;
}

export function copyFolder(from, to) {
  cpSync(from, to, { recursive: true });
  return to;
}

// kavrel_gen's demo folder (photos as cameras and editors leave them, a clean one, a phone's
// without JFIF, a broken one, a text file) or a benchmark folder of `count` camera photos.
export function demoFolder() {
  const folder = join(scratch('demo'), 'demo');
  execFileSync(generator, ['demo', folder], { stdio: 'ignore' });
  return folder;
}

export function cameraFolder(count) {
  const folder = join(scratch('camera'), 'camera');
  execFileSync(generator, ['bench', folder, String(count)], { stdio: 'ignore' });
  return folder;
}

export function filesIn(folder) {
  return readdirSync(folder)
    .sort()
    .map((name) => join(folder, name));
}

// Runs native kavrel; its status, standard output and standard error.
export function runKavrel(args) {
  try {
    const stdout = execFileSync(kavrelProgram, args, {
      encoding: 'utf8',
      maxBuffer: 1 << 30,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    return { status: 0, stdout, stderr: '' };
  } catch (failed) {
    if (typeof failed.status !== 'number') throw failed;
    return { status: failed.status, stdout: failed.stdout, stderr: failed.stderr };
  }
}

export function sha256(bytes) {
  return createHash('sha256').update(bytes).digest('hex');
}

// The same policy for kavrel's command line and for the package.
export const policies = [
  { title: 'the default policy', args: [], options: {} },
  { title: 'keep exif', args: ['--keep=exif'], options: { keep: 'exif' } },
  { title: 'drop icc and orientation', args: ['--drop=icc,orientation'], options: { drop: ['icc', 'orientation'] } },
  { title: 'drop all', args: ['--drop=all'], options: { drop: 'all' } },
  { title: 'keep trailer and thumbnail', args: ['--keep=trailer,thumbnail'], options: { keep: ['trailer', 'thumbnail'] } },
  { title: 'keep all', args: ['--keep=all'], options: { keep: 'all' } },
  { title: 'keep all, then drop exif', args: ['--keep=all', '--drop=exif'], options: { keep: 'all', drop: 'exif' } },
  { title: 'the designed cut', args: ['--designed'], options: { designed: true } },
];
