// Cleans photos off the page's thread, so that the page answers at once however big the
// file. The cleaned file comes back as a Blob made of the pieces the engine writes and
// slices of the photo's own File: its bytes are not copied. A few files may be sent at once:
// their reads overlap (a browser hands a File's bytes over slowly), and each is planned as
// soon as its bytes are there.
//
// Messages: { id, file, keep, drop } -> { id, ok, error, report, text, blob }
//           { id, crc: blob }        -> { id, crc }  (the CRC-32 a zip entry needs)
import { plan } from './kavrel.js';
import { crc32 } from './zip.js';

async function cleanFile({ id, file, keep, drop }) {
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (failed) {
    return { id, ok: false, error: `cannot read the file: ${failed.message || failed.name}` };
  }
  const result = plan(bytes, { keep, drop, name: file.name });
  const answer = { id, ok: result.ok, error: result.error, report: result.report, text: result.text ?? '' };
  if (result.ok) {
    // An already clean file is written as it is.
    const parts = result.pieces.map((piece) => piece.bytes ?? file.slice(piece.offset, piece.offset + piece.length));
    answer.blob = new Blob(parts.length > 0 ? parts : [file], { type: 'image/jpeg' });
  }
  return answer;
}

async function checksum({ id, crc: blob }) {
  return { id, crc: crc32(new Uint8Array(await blob.arrayBuffer())) };
}

self.onmessage = async (event) => {
  let answer;
  try {
    answer = await ('crc' in event.data ? checksum(event.data) : cleanFile(event.data));
  } catch (failed) {
    const why = failed.message || String(failed);
    answer = 'crc' in event.data
      ? { id: event.data.id, crc: null, error: `cannot read the cleaned file again: ${why}` }
      : { id: event.data.id, ok: false, error: `the cleaning stopped: ${why}` };
  }
  self.postMessage(answer);
};

self.postMessage({ ready: true });
