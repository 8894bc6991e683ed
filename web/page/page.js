// The page: photos come in by drop, by the file chooser or from a folder; a worker cleans
// them; each gets its line in the list, with what was removed (in kavrel -n's words), what
// was kept of orientation and colour profile, and the sizes. The cleaned files are Blobs the
// worker makes of the engine's written bytes and slices of the photo's own File: nothing is
// uploaded, and nothing big is copied, least of all on the page's thread.
import { distinctNames, storedZip, zipFits } from './zip.js';

const jpegName = /\.(jpe?g|jpe|jfif?|jfi)$/i;

const $ = (id) => document.getElementById(id);
const results = $('results');
const progress = $('progress');
const progressBar = $('progress-bar');
const downloadAll = $('download-all');
const saveToFolder = $('save-to-folder');
const clearList = $('clear');

const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
const queue = [];
const items = new Map();
let nextId = 1;
const inFlight = new Set();  // files sent to the worker and not answered yet
let workerReady = false;
// How much is sent to the worker at once: a few files, so that their reads overlap, but not
// more bytes than this together (a big file goes alone).
const mostInFlight = 4;
const mostBytesInFlight = 64 << 20;
const pendingChecksums = new Map();

const totals = () => {
  let cleaned = 0;
  let alreadyClean = 0;
  let problems = 0;
  let removed = 0;
  let waiting = 0;
  for (const item of items.values()) {
    if (!item.done) waiting += 1;
    else if (!item.ok) problems += 1;
    else if (item.report.outcome === 'already-clean') alreadyClean += 1;
    else {
      cleaned += 1;
      removed += item.report.bytes_before - item.report.bytes_after;
    }
  }
  return { cleaned, alreadyClean, problems, removed, waiting };
};

const plural = (count, one, many) => `${count} ${count === 1 ? one : many}`;

function size(bytes) {
  if (bytes < 1000) return `${bytes} B`;
  if (bytes < 1e6) return `${(bytes / 1e3).toFixed(1)} kB`;
  if (bytes < 1e9) return `${(bytes / 1e6).toFixed(1)} MB`;
  return `${(bytes / 1e9).toFixed(2)} GB`;
}

// The progress line is a live region: while photos are cleaned it changes at most every
// half second, so that a screen reader is not flooded with every photo's number.
let lastAnnounced = 0;
let announcement = null;

function announce(text, now) {
  clearTimeout(announcement);
  announcement = null;
  const since = performance.now() - lastAnnounced;
  if (now || since >= 500) {
    progress.textContent = text;
    lastAnnounced = performance.now();
  } else {
    announcement = setTimeout(() => announce(text, true), 500 - since);
  }
}

function showProgress() {
  const { cleaned, alreadyClean, problems, removed, waiting } = totals();
  const done = items.size - waiting;
  progressBar.hidden = items.size === 0;
  progressBar.max = Math.max(items.size, 1);
  progressBar.value = done;
  if (items.size === 0) {
    announce('No photos yet.', true);
  } else if (waiting > 0) {
    const current = [...inFlight][0];
    announce(`Cleaning ${done + 1} of ${items.size}: ${current ? current.path : ''}`, false);
  } else {
    announce(
      `Done: ${plural(items.size, 'photo', 'photos')}, ${cleaned} cleaned, ${alreadyClean} already clean, ` +
      `${problems} not cleaned; ${size(removed)} removed.`, true);
  }
  document.body.dataset.busy = waiting > 0 ? 'true' : 'false';
  const downloadable = [...items.values()].some((item) => item.ok);
  downloadAll.disabled = waiting > 0 || !downloadable;
  saveToFolder.disabled = waiting > 0 || !downloadable;
  clearList.disabled = waiting > 0 || items.size === 0;
}

function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name === 'class') node.className = value;
    else node.setAttribute(name, value);
  }
  for (const child of children) node.append(child);
  return node;
}

function policy() {
  const keep = [];
  const drop = [];
  for (const box of document.querySelectorAll('#policy input[name=kind]')) {
    (box.checked ? keep : drop).push(box.value);
  }
  return { keep, drop };
}

function addFiles(entries) {
  const { keep, drop } = policy();
  for (const { file, path } of entries) {
    const id = nextId++;
    const line = element('li', { class: 'result waiting', 'data-name': path },
      element('h3', {}, path),
      element('p', { class: 'state' }, 'Waiting…'));
    results.append(line);
    const item = { id, file, path, keep, drop, line, done: false };
    items.set(id, item);
    queue.push(item);
  }
  showProgress();
  pump();
}

function pump() {
  if (!workerReady) return;
  let bytes = [...inFlight].reduce((total, item) => total + item.file.size, 0);
  while (queue.length > 0 && inFlight.size < mostInFlight &&
         (inFlight.size === 0 || bytes + queue[0].file.size <= mostBytesInFlight)) {
    const item = queue.shift();
    inFlight.add(item);
    bytes += item.file.size;
    item.line.querySelector('.state').textContent = 'Cleaning…';
    worker.postMessage({ id: item.id, file: item.file, keep: item.keep, drop: item.drop });
  }
  showProgress();
}

// The orientation and colour profile of the cleaned photo, in words.
function keptFacts(report) {
  const facts = [];
  const orientation = report.written.find((piece) => piece.note && piece.note.startsWith('orientation '));
  const exifKept = report.kept.some((segment) => segment.kind === 'exif');
  if (orientation) facts.push(`Orientation kept (${orientation.note.slice('orientation '.length)})`);
  else if (exifKept) facts.push('Orientation kept, with the Exif data');
  else facts.push('No orientation to keep');
  const icc = report.kept.filter((segment) => segment.kind === 'icc');
  const iccRemoved = report.removed.some((segment) => segment.kind === 'icc');
  if (icc.length > 0) {
    facts.push(`Colour profile kept (${size(icc.reduce((total, segment) => total + segment.length, 0))})`);
  } else if (iccRemoved) {
    facts.push('Colour profile removed');
  } else {
    facts.push('No colour profile');
  }
  return facts.join(' · ');
}

function showResult(item, answer) {
  const { line } = item;
  line.classList.remove('waiting');
  line.querySelector('.state').remove();
  item.done = true;
  item.ok = answer.ok;
  item.report = answer.report;
  if (!answer.ok) {
    line.classList.add('problem');
    line.append(element('p', { class: 'message' }, `Not cleaned: ${answer.error}. Nothing to download.`));
    return;
  }
  const { report } = answer;
  item.blob = answer.blob;
  const removed = report.bytes_before - report.bytes_after;
  const sizes = report.outcome === 'already-clean'
    ? `Already clean: ${size(report.bytes_before)}, nothing to remove.`
    : `${size(report.bytes_before)} → ${size(report.bytes_after)} (${removed} B removed, ` +
      `${Math.round((100 * removed) / report.bytes_before)} %)`;
  line.classList.add(report.outcome === 'would-clean' ? 'cleaned' : report.outcome);
  line.append(element('p', { class: 'sizes' }, sizes));
  // kavrel -n's own lines for the segments that go.
  const gone = answer.text.split('\n').filter((text) => text.endsWith(': removed')).map((text) => text.trim());
  if (gone.length > 0) {
    line.append(element('p', { class: 'label' }, 'Removed:'),
      element('ul', { class: 'removed' }, ...gone.map((text) => element('li', {}, text))));
  }
  line.append(element('p', { class: 'kept' }, keptFacts(report)));
  line.append(element('details', {}, element('summary', {}, 'Every segment'),
    element('pre', {}, answer.text.trimEnd())));
  const link = element('a', {
    class: 'button download',
    href: URL.createObjectURL(item.blob),
    download: item.path.split('/').pop(),
  }, 'Download', element('span', { class: 'visually-hidden' }, ` ${item.path}`));
  line.append(link);
}

worker.onmessage = (event) => {
  if (event.data.ready) {
    // The engine is loaded: from now on the page needs nothing more from its server.
    workerReady = true;
    document.body.dataset.ready = 'true';
    pump();
    return;
  }
  if ('crc' in event.data) {
    pendingChecksums.get(event.data.id)?.(event.data);
    pendingChecksums.delete(event.data.id);
    return;
  }
  const item = items.get(event.data.id);
  for (const sent of inFlight) if (sent.id === event.data.id) inFlight.delete(sent);
  if (item) showResult(item, event.data);
  showProgress();
  pump();
};

// The CRC-32 of a cleaned file, from the worker, once: a zip needs it. Throws with the
// worker's words when the file cannot be read again.
async function checksumOf(item) {
  if (item.crc === undefined) {
    const answer = await new Promise((resolve) => {
      pendingChecksums.set(item.id, resolve);
      worker.postMessage({ id: item.id, crc: item.blob });
    });
    if (answer.crc === null) throw new Error(`${item.path}: ${answer.error}`);
    item.crc = answer.crc;
  }
  return item.crc;
}

worker.onerror = (event) => {
  progress.textContent = `The cleaner could not start: ${event.message || 'this browser cannot run it'}.`;
};

// A dropped folder, read to its end: its JPEG files by their paths below the drop.
async function entryFiles(entry, found) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    found.push({ file, path: entry.fullPath.replace(/^\//, ''), inFolder: entry.fullPath.split('/').length > 2 });
    return;
  }
  const reader = entry.createReader();
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) break;
    for (const child of batch) await entryFiles(child, found);
  }
}

// Files the person named go in whatever they are (a wrong one gets its message); from a
// folder only the JPEG files, as kavrel -r takes them.
function fromFolder(list) {
  return list.filter((entry) => !entry.inFolder || jpegName.test(entry.path));
}

async function dropped(transfer) {
  const entries = [...transfer.items]
    .filter((item) => item.kind === 'file')
    .map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
  if (entries.length > 0 && entries.every((entry) => entry)) {
    const found = [];
    for (const entry of entries) await entryFiles(entry, found);
    return fromFolder(found);
  }
  return [...transfer.files].map((file) => ({ file, path: file.name }));
}

const zone = $('drop-zone');
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  event.dataTransfer.dropEffect = 'copy';
  zone.classList.add('dragging');
});
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) zone.classList.remove('dragging');
});
document.addEventListener('drop', async (event) => {
  event.preventDefault();
  zone.classList.remove('dragging');
  addFiles(await dropped(event.dataTransfer));
});

$('choose-files').addEventListener('change', (event) => {
  addFiles([...event.target.files].map((file) => ({ file, path: file.name })));
  event.target.value = '';
});
$('choose-folder').addEventListener('change', (event) => {
  const list = [...event.target.files].map((file) => ({
    file, path: file.webkitRelativePath || file.name, inFolder: true,
  }));
  addFiles(fromFolder(list));
  event.target.value = '';
});

function cleanedEntries() {
  return [...items.values()].filter((item) => item.ok)
    .map((item) => ({ item, name: item.path, blob: item.blob, modified: new Date(item.file.lastModified) }));
}

function save(blob, name) {
  const link = element('a', { href: URL.createObjectURL(blob), download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

downloadAll.addEventListener('click', async () => {
  const entries = cleanedEntries();
  if (!zipFits(entries)) {
    progress.textContent = 'Too much for one zip (4 GB or 65535 photos): download the photos one by one.';
    return;
  }
  downloadAll.disabled = true;
  try {
    for (let i = 0; i < entries.length; i++) {
      progress.textContent = `Making the zip: ${i + 1} of ${entries.length}`;
      entries[i].crc = await checksumOf(entries[i].item);
    }
  } catch (failed) {
    progress.textContent = `No zip made: ${failed.message}`;
    return;
  } finally {
    downloadAll.disabled = false;
  }
  // Names that differ only in case would be one file once unzipped: the later ones are
  // renamed in the zip, and the page says which.
  const names = distinctNames(entries.map((entry) => entry.name));
  const renamed = [];
  names.forEach(({ name, renamed: changed }, i) => {
    if (changed) renamed.push(`${entries[i].name} as ${name}`);
    entries[i].name = name;
  });
  save(storedZip(entries), 'cleaned-photos.zip');
  progress.textContent = `Zip of ${plural(entries.length, 'photo', 'photos')} made.` +
    (renamed.length === 0 ? ''
      : ` Renamed in it, as their names differ only in case from another's: ${renamed.join(', ')}.`);
});

// Where the browser lets a page write into a folder the person chooses: the cleaned photos
// go there under their names (and folders), replacing files of the same name.
if ('showDirectoryPicker' in window) {
  saveToFolder.hidden = false;
  saveToFolder.addEventListener('click', async () => {
    let folder;
    try {
      folder = await window.showDirectoryPicker({ mode: 'readwrite' });
    } catch {
      return;  // the person changed their mind
    }
    let written = 0;
    try {
      for (const entry of cleanedEntries()) {
        const parts = entry.name.split('/');
        let into = folder;
        for (const part of parts.slice(0, -1)) into = await into.getDirectoryHandle(part, { create: true });
        const handle = await into.getFileHandle(parts.at(-1), { create: true });
        const stream = await handle.createWritable();
        await stream.write(entry.blob);
        await stream.close();
        written += 1;
      }
      progress.textContent = `${plural(written, 'photo', 'photos')} written into ${folder.name}.`;
    } catch (failed) {
      progress.textContent = `Stopped after ${plural(written, 'photo', 'photos')}: ${failed.message}`;
    }
  });
}

clearList.addEventListener('click', () => {
  for (const item of items.values()) {
    const link = item.line.querySelector('a.download');
    if (link) URL.revokeObjectURL(link.href);
  }
  items.clear();
  results.replaceChildren();
  showProgress();
});

showProgress();
