// A zip archive of stored (uncompressed) files: JPEG data does not compress, so storing is as
// small as deflating and costs nothing. Every entry's CRC-32 is known beforehand (the worker
// computes it), so the archive is a Blob of headers around the files' own Blobs: nothing is
// copied into memory. Names are UTF-8 (general purpose flag bit 11). Without Zip64: an
// archive stays below 4 GiB and 65535 entries, which the caller checks with zipFits.

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

// Carries a CRC-32 on over `bytes`: start with 0, pass each part's result to the next.
export function crc32(bytes, crc = 0) {
  let c = ~crc;
  for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}

const encoder = new TextEncoder();

// MS-DOS date and time of `date`, as zip keeps them.
function dosTime(date) {
  const year = Math.max(date.getFullYear(), 1980);
  return {
    time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
    date: ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
  };
}

const limit = 0xffffffff;

export function zipFits(entries) {
  let total = 22;
  for (const entry of entries) total += 30 + 46 + 2 * encoder.encode(entry.name).length + entry.blob.size;
  return entries.length < 0xffff && total < limit;
}

// entries: [{ name, blob, crc, modified (Date) }] -> Blob of the archive.
export function storedZip(entries) {
  const parts = [];
  const central = [];
  let offset = 0;
  for (const entry of entries) {
    const name = encoder.encode(entry.name);
    const { time, date } = dosTime(entry.modified ?? new Date());
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 10, true);  // version needed: 1.0, stored
    local.setUint16(6, 0x0800, true);  // UTF-8 name
    local.setUint16(8, 0, true);  // stored
    local.setUint16(10, time, true);
    local.setUint16(12, date, true);
    local.setUint32(14, entry.crc, true);
    local.setUint32(18, entry.blob.size, true);
    local.setUint32(22, entry.blob.size, true);
    local.setUint16(26, name.length, true);
    local.setUint16(28, 0, true);
    parts.push(local, name, entry.blob);

    const record = new DataView(new ArrayBuffer(46));
    record.setUint32(0, 0x02014b50, true);
    record.setUint16(4, 0x031e, true);  // made by: Unix, 3.0
    record.setUint16(6, 10, true);
    record.setUint16(8, 0x0800, true);
    record.setUint16(10, 0, true);
    record.setUint16(12, time, true);
    record.setUint16(14, date, true);
    record.setUint32(16, entry.crc, true);
    record.setUint32(20, entry.blob.size, true);
    record.setUint32(24, entry.blob.size, true);
    record.setUint16(28, name.length, true);
    record.setUint32(38, (0o100644 << 16) >>> 0, true);  // a regular file, rw-r--r--
    record.setUint32(42, offset, true);
    central.push(record, name);
    offset += 30 + name.length + entry.blob.size;
  }
  const centralSize = central.reduce((size, part) => size + part.byteLength, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, entries.length, true);
  end.setUint16(10, entries.length, true);
  end.setUint32(12, centralSize, true);
  end.setUint32(16, offset, true);
  return new Blob([...parts, ...central, end], { type: 'application/zip' });
}

// The names of a zip's entries, made distinct where unzipping may not tell them apart: on
// Windows, macOS and FAT cards names that differ only in case (or in their Unicode form) are
// one name, and one entry would overwrite the other. The first keeps its name; a later one
// is given the first free "name (2).jpg", "name (3).jpg"... that no other entry has.
// names -> [{ name, renamed }], in the same order.
export function distinctNames(names) {
  const key = (name) => name.normalize('NFC').toLowerCase();
  const given = new Set(names.map(key));
  const taken = new Set();
  return names.map((name) => {
    if (!taken.has(key(name))) {
      taken.add(key(name));
      return { name, renamed: false };
    }
    const slash = name.lastIndexOf('/') + 1;
    const dot = name.lastIndexOf('.');
    const stem = dot > slash ? name.slice(0, dot) : name;
    const extension = dot > slash ? name.slice(dot) : '';
    for (let n = 2; ; n++) {
      const candidate = `${stem} (${n})${extension}`;
      if (!taken.has(key(candidate)) && !given.has(key(candidate))) {
        taken.add(key(candidate));
        return { name: candidate, renamed: true };
      }
    }
  });
}
