// Cleans every JPEG file of a folder in place with the npm package, doing the work kavrel
// -j 1 -r does: read the file, plan its cleaning, write the copy beside it, flush it, rename
// it over the photo (with the photo's permissions). One file at a time, on one thread. The
// file is read into one buffer used again for every photo, and the copy is written from the
// plan's pieces (the written bytes and slices of that buffer), so nothing is copied twice.
// Given several folders, it cleans one after the other in the same process and prints the
// seconds of each: the first with the module just loaded, the others as a long-running
// program sees them.
//
//   node bench/web_node_clean.mjs PACKAGE-FOLDER PHOTO-FOLDER...
import {
  closeSync, fstatSync, fsyncSync, openSync, readSync, readdirSync, renameSync, writevSync,
} from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [packageFolder, ...folders] = process.argv.slice(2);
if (!packageFolder || folders.length === 0) {
  console.error('usage: node bench/web_node_clean.mjs PACKAGE-FOLDER PHOTO-FOLDER...');
  process.exit(2);
}
let started = performance.now();
const { plan } = await import(pathToFileURL(join(packageFolder, 'kavrel.js')).href);

let buffer = Buffer.allocUnsafe(1 << 20);
function readWhole(path) {
  const descriptor = openSync(path, 'r');
  try {
    const { size, mode } = fstatSync(descriptor);
    if (size > buffer.length) buffer = Buffer.allocUnsafe(size);
    let done = 0;
    while (done < size) {
      const got = readSync(descriptor, buffer, done, size - done, done);
      if (got === 0) throw new Error(`${path} got shorter while it was read`);
      done += got;
    }
    return { bytes: buffer.subarray(0, size), mode };
  } finally {
    closeSync(descriptor);
  }
}

let problems = 0;
function cleanFolder(folder) {
  let cleaned = 0;
  for (const name of readdirSync(folder).sort()) {
    if (!/\.(jpe?g|jpe|jfif?|jfi)$/i.test(name)) continue;
    const path = join(folder, name);
    const { bytes, mode } = readWhole(path);
    const result = plan(bytes);
    if (!result.ok) {
      problems += 1;
      console.error(`${path}: ${result.error}`);
      continue;
    }
    if (result.pieces.length === 0) continue;  // already clean
    const parts = result.pieces.map((piece) => piece.bytes ?? bytes.subarray(piece.offset, piece.offset + piece.length));
    const temporary = join(folder, `.${name}.kavrel-tmp`);
    const descriptor = openSync(temporary, 'wx', mode & 0o7777);
    try {
      const size = parts.reduce((total, part) => total + part.length, 0);
      if (writevSync(descriptor, parts) !== size) throw new Error(`${temporary}: short write`);
      fsyncSync(descriptor);
    } finally {
      closeSync(descriptor);
    }
    renameSync(temporary, path);
    cleaned += 1;
  }
  return cleaned;
}

for (const folder of folders) {
  const cleaned = cleanFolder(folder);
  console.log(`${((performance.now() - started) / 1000).toFixed(3)} s: ${folder}, ${cleaned} cleaned`);
  started = performance.now();
}
process.exit(problems > 0 ? 1 : 0);
