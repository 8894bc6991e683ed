// Kavrel for JavaScript: makes JPEG files smaller without touching their image data, by the
// same engine as the kavrel command, built to WebAssembly. Works in Node and in browsers
// (pages, workers, bundlers); the file never leaves the process that holds it.
//
//   import { clean, plan } from 'kavrel';
//   const result = clean(bytes, { keep: 'exif', drop: ['icc'] });
//   if (result.ok) write(result.bytes); else console.error(result.error);
//
// Failures are values: a result with ok false and an error text, never an exception for a
// file. Only a wrong argument type throws (a TypeError), as JavaScript's own functions do.

const wasmUrl = new URL('./kavrel.wasm', import.meta.url);

async function wasmBytes() {
  const inNode = typeof process === 'object' && process.versions != null && process.versions.node;
  if (inNode && wasmUrl.protocol === 'file:') {
    const { readFile } = await import(/* webpackIgnore: true */ 'node:fs/promises');
    return readFile(wasmUrl);
  }
  const response = await fetch(wasmUrl);
  if (!response.ok) throw new Error(`kavrel: cannot load ${wasmUrl}: ${response.status}`);
  return response.arrayBuffer();
}

let memory = null;

// What the module asks of its host: a way to stop, and its C library's writes to standard
// error (an abort's message), passed on to the console.
const imports = {
  env: { emscripten_notify_memory_growth() {} },
  wasi_snapshot_preview1: {
    proc_exit(code) {
      throw new Error(`kavrel: the engine stopped (${code})`);
    },
    fd_write(fd, iovs, count, written) {
      const view = new DataView(memory.buffer);
      let text = '';
      let total = 0;
      for (let i = 0; i < count; i++) {
        const base = view.getUint32(iovs + i * 8, true);
        const length = view.getUint32(iovs + i * 8 + 4, true);
        text += new TextDecoder().decode(new Uint8Array(memory.buffer, base, length));
        total += length;
      }
      if (text.trim() !== '') console.error(text.trimEnd());
      view.setUint32(written, total, true);
      return 0;
    },
    fd_close() {
      return 0;
    },
    fd_seek() {
      return 70;  // ESPIPE: standard error is no file to seek in
    },
  },
};

const { instance } = await WebAssembly.instantiate(await wasmBytes(), imports);
const engine = instance.exports;
memory = engine.memory;
engine._initialize();

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// The policy as kavrel's options, one a line: keep first, then drop, as in
// kavrel --keep=KEEP --drop=DROP.
function optionLines(options) {
  if (options === null || typeof options !== 'object') {
    throw new TypeError('kavrel: the options must be an object');
  }
  const list = (value) => (Array.isArray(value) ? value.join(',') : String(value));
  const lines = [];
  // An empty list names no kind: nothing more is kept (or dropped). The page's "keep
  // nothing" is an empty keep with every kind in drop.
  const keep = options.keep === undefined ? '' : list(options.keep);
  const drop = options.drop === undefined ? '' : list(options.drop);
  for (const kinds of [keep, drop]) {
    // The engine reads C texts: a NUL would end the list where it stands, unseen.
    if (kinds.includes('\0')) throw new TypeError('kavrel: a kind holds no NUL character');
  }
  if (keep !== '') lines.push(`--keep=${keep}`);
  if (drop !== '') lines.push(`--drop=${drop}`);
  if (options.designed) lines.push('--designed');
  for (const line of lines) {
    if (line.includes('\n')) throw new TypeError('kavrel: a kind holds no line break');
  }
  return lines.join('\n');
}

function asBytes(bytes) {
  if (bytes instanceof Uint8Array) return bytes;
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  throw new TypeError('kavrel: the file must be a Uint8Array, an ArrayBuffer or a view of one');
}

// A NUL-terminated copy of `text` in the module's memory; the caller frees it.
function cString(text) {
  const utf8 = encoder.encode(text);
  const at = engine.KavrelAllocate(utf8.length + 1) >>> 0;
  const view = new Uint8Array(memory.buffer, at, utf8.length + 1);
  view.set(utf8);
  view[utf8.length] = 0;
  return at;
}

function readString(at, length) {
  return decoder.decode(new Uint8Array(memory.buffer, at >>> 0, length));
}

function readCString(at) {
  const bytes = new Uint8Array(memory.buffer);
  let end = at >>> 0;
  while (bytes[end] !== 0) end++;
  return decoder.decode(bytes.subarray(at >>> 0, end));
}

function run(input, options, dryRun) {
  const source = asBytes(input);
  const lines = optionLines(options);
  const name = options.name === undefined ? '' : String(options.name);
  const at = engine.KavrelAllocate(source.length) >>> 0;
  if (at === 0) return { ok: false, error: 'not enough memory for the file' };
  new Uint8Array(memory.buffer, at, source.length).set(source);
  const linesAt = cString(lines);
  const nameAt = cString(name);
  const status = engine.KavrelPlan(at, source.length, linesAt, nameAt, dryRun ? 1 : 0);
  engine.KavrelFree(at);
  engine.KavrelFree(linesAt);
  engine.KavrelFree(nameAt);
  try {
    if (status !== 0) return { ok: false, error: readCString(engine.KavrelError()) };
    const json = readString(engine.KavrelReport(), engine.KavrelReportLength());
    const text = readString(engine.KavrelText(), engine.KavrelTextLength());
    const report = JSON.parse(json);
    const pieces = [];
    const count = engine.KavrelPieceCount();
    for (let i = 0; i < count; i++) {
      const data = engine.KavrelPieceData(i) >>> 0;
      const length = engine.KavrelPieceLength(i);
      if (data === 0) {
        pieces.push({ offset: engine.KavrelPieceOffset(i), length });
      } else {
        pieces.push({ bytes: new Uint8Array(memory.buffer, data, length).slice() });
      }
    }
    const result = { ok: report.error === undefined, report, json, text, pieces, source };
    if (!result.ok) result.error = report.error;
    return result;
  } finally {
    engine.KavrelRelease();
  }
}

// The cleaned file from a plan's pieces: written bytes, and stretches of the source.
function assemble(source, pieces, size) {
  const output = new Uint8Array(size);
  let at = 0;
  for (const piece of pieces) {
    if (piece.bytes) {
      output.set(piece.bytes, at);
      at += piece.bytes.length;
    } else {
      output.set(source.subarray(piece.offset, piece.offset + piece.length), at);
      at += piece.length;
    }
  }
  return output;
}

function finish(result) {
  delete result.source;
  return result;
}

// A dry run: what cleaning would remove and keep, as kavrel -n --json reports it (`report`,
// the parsed object; `json`, its line as kavrel prints it; `text`, the lines kavrel -n
// prints). `pieces` say how the cleaned file is made: { bytes } written, or { offset, length }
// of the source copied. Nothing is assembled.
export function plan(bytes, options = {}) {
  return finish(run(bytes, options, true));
}

// Cleans a file: `bytes` are the cleaned file, or the input itself when it is already clean;
// `report` is what kavrel --json reports for the file it cleaned.
export function clean(bytes, options = {}) {
  const result = run(bytes, options, false);
  if (result.ok) {
    result.bytes =
      result.pieces.length === 0
        ? result.source
        : assemble(result.source, result.pieces, result.report.bytes_after);
  }
  delete result.pieces;
  return finish(result);
}

// The kinds keep and drop take.
export const kinds = Object.freeze([
  'icc', 'orientation', 'exif', 'xmp', 'iptc', 'comment', 'trailer', 'thumbnail', 'all',
]);
