// The page in a real browser (KAVREL_BROWSER: chromium or firefox), headless, from a static
// server on the loopback: the demo photos dropped on it, every downloaded file and the zip
// compared with kavrel's output, no request leaving the page's origin, a damaged and a
// non-JPEG file with their messages and nothing to download, a 200 MB file cleaned while the
// page answers input within 100 ms, and the keyboard's way through it. Screenshots go to
// KAVREL_SCREENSHOTS.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

const browserName = process.env.KAVREL_BROWSER;
const pageFolder = process.env.KAVREL_PAGE;
const kavrelProgram = process.env.KAVREL_PROGRAM;
const generator = process.env.KAVREL_GEN;
const screenshots = process.env.KAVREL_SCREENSHOTS;
for (const [name, value] of Object.entries({ browserName, pageFolder, kavrelProgram, generator, screenshots })) {
  if (!value) throw new Error(`${name} is not set: run the tests through ctest`);
}

const executables = { chromium: '/usr/bin/chromium', firefox: '/usr/bin/firefox-esr' };
const executable = executables[browserName];

// Without the browser or the driver (scripts/install-web-deps installs both) the test cannot
// run: it says so and exits with 77, which ctest counts as skipped.
function skip(why) {
  console.log(`SKIP: ${why}; scripts/install-web-deps installs it`);
  process.exit(77);
}
if (!executable) throw new Error(`unknown browser ${browserName}`);
if (!existsSync(executable)) skip(`${executable} is not installed`);
const puppeteer = await import('puppeteer-core').then((module) => module.default, () => skip('puppeteer-core is not installed'));

// The page's policy as it starts: colour profile and orientation kept, the rest removed.
const pagePolicy = ['--keep=icc,orientation', '--drop=exif,xmp,iptc,comment,thumbnail,trailer'];

const work = mkdtempSync(join(tmpdir(), `kavrel-page-${browserName}-`));
const downloads = join(work, 'downloads');
mkdirSync(downloads);
mkdirSync(screenshots, { recursive: true });

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

let server;
let origin;
let browser;

// python3's own static server, as scripts/run --web starts it; its process and address.
async function startServer() {
  const started = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', pageFolder], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  started.stdout.on('data', (chunk) => { output += chunk; });
  started.stderr.on('data', () => {});
  for (let i = 0; i < 200 && !/port (\d+)/.test(output); i++) await sleep(50);
  const port = /port (\d+)/.exec(output)?.[1];
  if (!port) throw new Error(`the static server did not start: ${output}`);
  return { process: started, origin: `http://127.0.0.1:${port}` };
}

async function launch() {
  const isRoot = process.getuid && process.getuid() === 0;
  const common = {
    executablePath: executable,
    headless: true,
    downloadBehavior: { policy: 'allow', downloadPath: downloads },
    defaultViewport: { width: 1100, height: 900 },
  };
  if (browserName === 'chromium') {
    return puppeteer.launch({
      ...common,
      browser: 'chrome',
      // The sandbox cannot start as root; as anyone else it stays.
      args: [...(isRoot ? ['--no-sandbox'] : []), '--disable-dev-shm-usage', '--no-first-run'],
    });
  }
  return puppeteer.launch({
    ...common,
    browser: 'firefox',
    extraPrefsFirefox: {
      'browser.download.dir': downloads,
      'browser.download.folderList': 2,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.helperApps.neverAsk.saveToDisk': 'image/jpeg,application/zip,application/octet-stream',
      'browser.download.manager.showWhenStarting': false,
      'browser.download.start_downloads_in_tmp_dir': false,
    },
  });
}

// A page of the server's, with every request it makes recorded.
async function openPage(from = origin) {
  const page = await browser.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(`${from}/index.html`, { waitUntil: 'load' });
  await page.waitForFunction(() => document.body.dataset.busy === 'false' && document.body.dataset.ready === 'true');
  return { page, requests, errors };
}

function assertOwnOrigin(requests) {
  assert.ok(requests.length >= 5, `the page's own files were requested: ${requests}`);
  for (const url of requests) {
    const own = url.startsWith(`${origin}/`) || url.startsWith('blob:') || url.startsWith('data:');
    assert.ok(own, `a request left the page's origin: ${url}`);
  }
}

async function waitUntilDone(page, count) {
  await page.waitForFunction(
    (expected) => document.body.dataset.busy === 'false' &&
      document.querySelectorAll('#results > li').length === expected &&
      document.querySelectorAll('#results > li.waiting').length === 0,
    { timeout: 120000 }, count);
}

// Waits for a download to be complete in the download folder, and takes it from there.
async function downloaded(name, timeout = 60000) {
  const path = join(downloads, name);
  const deadline = Date.now() + timeout;
  let lastSize = -1;
  while (Date.now() < deadline) {
    const partial = readdirSync(downloads).some((file) => file.endsWith('.crdownload') || file.endsWith('.part'));
    if (existsSync(path) && !partial) {
      const size = statSync(path).size;
      if (size === lastSize && size > 0) {
        const bytes = readFileSync(path);
        rmSync(path);
        return bytes;
      }
      lastSize = size;
    }
    await sleep(150);
  }
  throw new Error(`${name} was not downloaded; the folder holds ${readdirSync(downloads)}`);
}

// The stored zip's entries: name -> bytes (the page writes no data descriptors).
function unzip(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const end = bytes.length - 22;
  assert.equal(view.getUint32(end, true), 0x06054b50, 'the zip ends in its directory record');
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const entries = new Map();
  for (let i = 0; i < count; i++) {
    assert.equal(view.getUint32(at, true), 0x02014b50);
    const method = view.getUint16(at + 10, true);
    const crc = view.getUint32(at + 16, true);
    const size = view.getUint32(at + 20, true);
    const nameLength = view.getUint16(at + 28, true);
    const extra = view.getUint16(at + 30, true);
    const comment = view.getUint16(at + 32, true);
    const local = view.getUint32(at + 42, true);
    const name = bytes.subarray(at + 46, at + 46 + nameLength).toString('utf8');
    assert.equal(method, 0, `${name} is stored`);
    const data = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
    const content = bytes.subarray(data, data + size);
    entries.set(name, { content, crc });
    at += 46 + nameLength + extra + comment;
  }
  return entries;
}

// The same CRC-32 as zip's, to check the page's.
function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = crc & 1 ? 0xedb88320 ^ (crc >>> 1) : crc >>> 1;
  }
  return ~crc >>> 0;
}

// Drops files on the page as a person's drag from the file manager would: a drop event whose
// DataTransfer holds them.
async function dropFiles(page, files) {
  const payload = files.map((path) => ({ name: basename(path), data: readFileSync(path).toString('base64') }));
  await page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const { name, data } of list) {
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      transfer.items.add(new File([bytes], name, { type: name.endsWith('.jpg') ? 'image/jpeg' : 'text/plain' }));
    }
    const zone = document.getElementById('drop-zone');
    zone.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    zone.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
  }, payload);
}

let demo;
let native;

// A photo held upright by its Exif orientation (6: turned right), as phones write: the
// already clean city_lights.jpg with an Exif segment after its SOI that holds the orientation
// and a camera's description, so that cleaning it saves more than a new orientation costs.
function rotatedPhoto(clean) {
  const description = Buffer.from('Holiday photo taken by a phone camera, with its own notes\0', 'latin1');
  const at = 8 + 2 + 2 * 12 + 4;
  const tiff = [0x49, 0x49, 0x2a, 0x00, 0x08, 0x00, 0x00, 0x00, 0x02, 0x00,
    0x0e, 0x01, 0x02, 0x00, description.length, 0x00, 0x00, 0x00, at, 0x00, 0x00, 0x00,
    0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, ...description];
  const payload = [...Buffer.from('Exif\0\0', 'latin1'), ...tiff];
  const length = payload.length + 2;
  const app1 = Buffer.from([0xff, 0xe1, length >> 8, length & 0xff, ...payload]);
  return Buffer.concat([clean.subarray(0, 2), app1, clean.subarray(2)]);
}

before(async () => {
  demo = join(work, 'demo');
  execFileSync(generator, ['demo', demo], { stdio: 'ignore' });
  writeFileSync(join(demo, 'rotated_portrait.jpg'), rotatedPhoto(readFileSync(join(demo, 'city_lights.jpg'))));
  native = join(work, 'native');
  cpSync(demo, native, { recursive: true });
  try {
    execFileSync(kavrelProgram, ['-j', '1', ...pagePolicy, ...readdirSync(native).map((name) => join(native, name))], { stdio: 'ignore' });
  } catch {
    // kavrel says 1 for the files it leaves alone; each is checked below.
  }
  ({ process: server, origin } = await startServer());
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill();
  rmSync(work, { recursive: true, force: true });
});

test('the demo photos dropped on the page: every download is kavrel\'s file, the zip too', async () => {
  const { page, requests, errors } = await openPage();
  const names = readdirSync(demo).sort();
  await dropFiles(page, names.map((name) => join(demo, name)));
  await waitUntilDone(page, names.length);
  await page.screenshot({ path: join(screenshots, `${browserName}-demo.png`), fullPage: true });
  // The page with its first results, for the README.
  await page.screenshot({ path: join(screenshots, `${browserName}-page.png`),
    clip: { x: 0, y: 0, width: 1100, height: 1480 }, captureBeyondViewport: true });
  // The view a person has after the drop: the list's start.
  await page.evaluate(() => document.getElementById('results-heading').scrollIntoView());
  await page.screenshot({ path: join(screenshots, `${browserName}-demo-list.png`) });
  await page.evaluate(() => window.scrollTo(0, 0));

  const lines = await page.$$eval('#results > li', (items) => items.map((item) => ({
    name: item.dataset.name,
    classes: item.className,
    text: item.innerText,
    download: item.querySelector('a.download')?.getAttribute('download') ?? null,
    removed: [...item.querySelectorAll('ul.removed li')].map((li) => li.textContent),
  })));
  assert.deepEqual(lines.map((line) => line.name).sort(), names);
  let cleaned = 0;
  for (const line of lines) {
    const source = readFileSync(join(demo, line.name));
    const expected = readFileSync(join(native, line.name));
    const leftAlone = expected.equals(source) && !line.classes.includes('already-clean');
    if (leftAlone) {
      // Not a JPEG, or damaged: a clear message, and nothing to download.
      assert.match(line.classes, /problem/, line.name);
      assert.match(line.text, /Not cleaned: (not a JPEG file|damaged JPEG, left alone: .+)\. Nothing to download\./, line.name);
      assert.equal(line.download, null, line.name);
      continue;
    }
    assert.equal(line.download, line.name);
    if (line.classes.includes('cleaned')) {
      cleaned += 1;
      // kavrel -n's words for what went.
      const dry = execFileSync(kavrelProgram, ['-n', ...pagePolicy, join(demo, line.name)], { encoding: 'utf8' });
      const removed = dry.split('\n').filter((text) => text.endsWith(': removed')).map((text) => text.trim());
      assert.deepEqual(line.removed, removed, line.name);
      assert.match(line.text, /Orientation kept \(\d\)|No orientation to keep/, line.name);
      assert.match(line.text, /Colour profile kept|No colour profile/, line.name);
    }
    await page.click(`#results > li[data-name="${line.name}"] a.download`);
    const bytes = await downloaded(line.name);
    assert.ok(bytes.equals(expected), `${line.name}: the download is not kavrel's file`);
  }
  assert.ok(cleaned >= 4, `only ${cleaned} photos were cleaned`);
  const rotated = lines.find((line) => line.name === 'rotated_portrait.jpg');
  assert.match(rotated.text, /Orientation kept \(6\)/);
  assert.deepEqual(rotated.removed, ['APP1 Exif 106 B: removed']);
  assert.ok(lines.some((line) => line.classes.includes('problem') && line.text.includes('not a JPEG file')));
  assert.ok(lines.some((line) => line.classes.includes('problem') && line.text.includes('damaged JPEG')));

  await page.click('#download-all');
  const zip = unzip(await downloaded('cleaned-photos.zip'));
  const offered = lines.filter((line) => line.download !== null).map((line) => line.name).sort();
  assert.deepEqual([...zip.keys()].sort(), offered);
  for (const [name, { content, crc }] of zip) {
    assert.ok(Buffer.from(content).equals(readFileSync(join(native, name))), `${name} in the zip`);
    assert.equal(crc, crc32(content), `${name}: the CRC-32 in the zip`);
  }
  const status = await page.$eval('#progress', (node) => node.textContent);
  assert.match(status, /^Zip of \d+ photos made\.$/);
  assertOwnOrigin(requests);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a 200 MB photo is cleaned while the page answers input within 100 ms', async (t) => {
  const source = readFileSync(join(demo, 'beach_sunset.jpg'));
  const large = new Uint8Array(source.length + 200e6 + 2e6);
  large.set(source.subarray(0, source.length - 2));
  const filler = large.subarray(source.length - 2, source.length - 2 + 200e6);
  for (let i = 0; i < filler.length; i++) filler[i] = (i * 7) % 255;
  large.set([0xff, 0xd9], source.length - 2 + 200e6);
  large.fill(0x42, source.length + 200e6);
  const path = join(work, 'large.jpg');
  writeFileSync(path, large);
  const nativeCopy = join(work, 'large-native.jpg');
  writeFileSync(nativeCopy, large);
  execFileSync(kavrelProgram, [...pagePolicy, nativeCopy]);

  const { page, requests, errors } = await openPage();
  // Every click's wait: from the event's making to its handler.
  await page.evaluate(() => {
    window.inputDelays = [];
    document.querySelector('#policy input[value=comment]').addEventListener('click', (event) => {
      window.inputDelays.push({ delay: performance.now() - event.timeStamp, busy: document.body.dataset.busy });
    });
  });
  const input = await page.$('#choose-files');
  await input.uploadFile(path);
  await page.waitForFunction(() => document.body.dataset.busy === 'true');
  const checkbox = await page.$('#policy input[value=comment]');
  let busySamples = 0;
  for (let i = 0; i < 400 && (await page.evaluate(() => document.body.dataset.busy)) === 'true'; i++) {
    await checkbox.click();
    busySamples = await page.evaluate(() => window.inputDelays.filter((sample) => sample.busy === 'true').length);
    if (i === 2) await page.screenshot({ path: join(screenshots, `${browserName}-large-busy.png`) });
  }
  await waitUntilDone(page, 1);
  const delays = await page.evaluate(() => window.inputDelays);
  assert.ok(busySamples >= 1, 'no input was handled while the photo was being cleaned');
  const slowest = Math.max(...delays.filter((sample) => sample.busy === 'true').map((sample) => sample.delay));
  t.diagnostic(`${busySamples} clicks while the page worked, the slowest handled after ${slowest.toFixed(1)} ms`);
  assert.ok(slowest < 100, `an input waited ${slowest.toFixed(1)} ms while the page worked`);

  await page.click('#results > li a.download');
  const bytes = await downloaded('large.jpg', 180000);
  assert.equal(sha256(bytes), sha256(readFileSync(nativeCopy)));
  assertOwnOrigin(requests);
  assert.deepEqual(errors, []);
  await page.close();
});

test('once loaded, the page cleans with its server gone', async () => {
  const own = await startServer();
  const { page, errors } = await openPage(own.origin);
  own.process.kill();
  await new Promise((resolve) => own.process.once('exit', resolve));
  const names = ['beach_sunset.jpg', 'phone_snapshot.jpg'];
  await dropFiles(page, names.map((name) => join(demo, name)));
  await waitUntilDone(page, names.length);
  for (const name of names) {
    await page.click(`#results > li[data-name="${name}"] a.download`);
    assert.ok((await downloaded(name)).equals(readFileSync(join(native, name))), name);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('a chosen folder: its JPEG files with their folders, in the zip and written back into a folder', async (t) => {
  // A folder with a subfolder, and a text file that is no photo of the folder's.
  const album = join(work, 'album');
  mkdirSync(join(album, 'day two'), { recursive: true });
  cpSync(join(demo, 'beach_sunset.jpg'), join(album, 'beach_sunset.jpg'));
  cpSync(join(demo, 'garden_party.jpg'), join(album, 'day two', 'garden_party.jpg'));
  cpSync(join(demo, 'notes.txt'), join(album, 'notes.txt'));
  let expected = new Map([
    ['album/beach_sunset.jpg', readFileSync(join(native, 'beach_sunset.jpg'))],
    ['album/day two/garden_party.jpg', readFileSync(join(native, 'garden_party.jpg'))],
  ]);

  const page = await browser.newPage();
  // The folder picker is a dialog no headless browser shows: the page gets the origin's
  // private folder instead, which it writes into as into a folder on disk.
  await page.evaluateOnNewDocument(() => {
    window.showDirectoryPicker = async () => navigator.storage.getDirectory();
  });
  await page.goto(`${origin}/index.html`, { waitUntil: 'load' });
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  try {
    await (await page.$('#choose-folder')).uploadFile(album);
  } catch (failed) {
    // Firefox's driver cannot hand a folder to a folder chooser: the photos are chosen one
    // by one instead, and the rest (the zip, the writing into a folder) is tested on them.
    t.diagnostic(`the folder chooser is not tested here: ${failed.message.split('\n')[0].slice(0, 120)}`);
    await (await page.$('#choose-files')).uploadFile(join(album, 'beach_sunset.jpg'), join(album, 'day two', 'garden_party.jpg'));
    expected = new Map([...expected].map(([name, bytes]) => [name.split('/').pop(), bytes]));
  }
  await waitUntilDone(page, expected.size);
  const listed = await page.$$eval('#results > li', (items) => items.map((item) => item.dataset.name));
  assert.deepEqual(listed.sort(), [...expected.keys()].sort());

  await page.click('#download-all');
  const zip = unzip(await downloaded('cleaned-photos.zip'));
  assert.deepEqual([...zip.keys()].sort(), [...expected.keys()].sort());
  for (const [name, { content }] of zip) assert.ok(Buffer.from(content).equals(expected.get(name)), name);

  await page.waitForSelector('#save-to-folder:not([hidden]):not([disabled])');
  await page.click('#save-to-folder');
  await page.waitForFunction(() => /written into/.test(document.getElementById('progress').textContent));
  const written = await page.evaluate(async (names) => {
    const root = await navigator.storage.getDirectory();
    const found = {};
    for (const name of names) {
      let folder = root;
      const parts = name.split('/');
      for (const part of parts.slice(0, -1)) folder = await folder.getDirectoryHandle(part);
      const file = await (await folder.getFileHandle(parts.at(-1))).getFile();
      const bytes = new Uint8Array(await file.arrayBuffer());
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      found[name] = btoa(binary);
    }
    return found;
  }, [...expected.keys()]);
  for (const [name, bytes] of expected) {
    assert.ok(Buffer.from(written[name], 'base64').equals(bytes), `${name} as written into the folder`);
  }
  assert.match(await page.$eval('#progress', (node) => node.textContent), /^2 photos written into/);
  await page.close();
});

test('nothing kept, and two names that differ only in case: the zip holds both, one renamed', async () => {
  const pair = join(work, 'pair');
  mkdirSync(pair, { recursive: true });
  cpSync(join(demo, 'beach_sunset.jpg'), join(pair, 'photo.jpg'));
  cpSync(join(demo, 'garden_party.jpg'), join(pair, 'PHOTO.jpg'));
  const expected = new Map(['photo.jpg', 'PHOTO.jpg'].map((name) => [name,
    execFileSync(kavrelProgram, ['--drop=all', '-o', '-', join(pair, name)], { maxBuffer: 1 << 26 })]));
  const { page } = await openPage();
  // Every box unticked: the most private choice cleans with nothing kept.
  await page.$$eval('input[name="kind"]', (boxes) => boxes.forEach((box) => { box.checked = false; }));
  await dropFiles(page, [join(pair, 'photo.jpg'), join(pair, 'PHOTO.jpg')]);
  await waitUntilDone(page, 2);
  const texts = await page.$$eval('#results > li', (items) => items.map((item) => item.innerText));
  for (const text of texts) assert.doesNotMatch(text, /Not cleaned/, text);
  await page.click('#download-all');
  const zip = unzip(await downloaded('cleaned-photos.zip'));
  const names = [...zip.keys()];
  assert.equal(names.length, 2);
  assert.equal(new Set(names.map((name) => name.toLowerCase())).size, 2, names.join(', '));
  // The first keeps its name, the second gets one of its own; each holds its own photo.
  const renamed = names.find((name) => / \(2\)\.jpg$/.test(name));
  assert.ok(renamed, names.join(', '));
  const original = renamed.replace(' (2)', '');
  assert.ok(Buffer.from(zip.get(renamed).content).equals(expected.get(original)), renamed);
  const kept = names.find((name) => name !== renamed);
  assert.ok(Buffer.from(zip.get(kept).content).equals(expected.get(kept)), kept);
  assert.match(await page.$eval('#progress', (node) => node.textContent),
    new RegExp(`Renamed in it, .*${original.replace('.', '\\.')} as ${renamed.replace(/[.()]/g, '\\$&')}`));
  await page.close();
});

test('the keyboard reaches the choosers and the settings in order; progress is a live region', async () => {
  const { page } = await openPage();
  const order = [];
  for (let i = 0; i < 4; i++) {
    await page.keyboard.press('Tab');
    order.push(await page.evaluate(() => document.activeElement.id || document.activeElement.value));
  }
  assert.deepEqual(order, ['choose-files', 'choose-folder', 'icc', 'orientation']);
  const live = await page.$eval('#progress', (node) => [node.getAttribute('role'), node.getAttribute('aria-live')]);
  assert.deepEqual(live, ['status', 'polite']);
  const unlabelled = await page.$$eval('input', (inputs) => inputs.filter((input) => input.labels.length === 0).length);
  assert.equal(unlabelled, 0);
  await page.close();
});
