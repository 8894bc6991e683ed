// Cleans one photo at a time, off the page's thread, so that the page answers at once however
// big the file. The answer says what the cleaned file is made of (the pieces the engine
// writes, and stretches of the source), not its bytes: the page puts it together from the
// File's own slices. The CRC-32 a zip needs is computed here, from the same pieces.
import { plan } from './kavrel.js';
import { crc32 } from './zip.js';

self.onmessage = async (event) => {
  const { id, file, keep, drop } = event.data;
  let answer;
  try {
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (failed) {
      answer = { id, ok: false, error: `cannot read the file: ${failed.message || failed.name}` };
    }
    if (!answer) {
      const result = plan(bytes, { keep, drop, name: file.name });
      answer = { id, ok: result.ok, error: result.error, report: result.report, text: result.text ?? '' };
      if (result.ok) {
        let crc = 0;
        for (const piece of result.pieces) {
          crc = crc32(piece.bytes ?? bytes.subarray(piece.offset, piece.offset + piece.length), crc);
        }
        // An already clean file is written as it is.
        answer.pieces = result.pieces.length > 0 ? result.pieces : [{ offset: 0, length: bytes.length }];
        answer.crc = result.pieces.length > 0 ? crc : crc32(bytes);
      }
    }
  } catch (failed) {
    answer = { id, ok: false, error: `the cleaning stopped: ${failed.message || failed}` };
  }
  self.postMessage(answer);
};

self.postMessage({ ready: true });
