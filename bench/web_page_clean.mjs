// Times the page cleaning a folder of photos in headless Chromium: from the moment the file
// chooser hands them over to the moment the last one is listed with its download ready (read
// in the worker, planned, its Blob made). Each run starts from an emptied list in the same
// page; prints the seconds of every run, one a line.
//
//   node bench/web_page_clean.mjs PAGE-FOLDER PHOTO-FOLDER RUNS
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';

const [pageFolder, folder, runsText] = process.argv.slice(2);
const runs = Number(runsText);
if (!pageFolder || !folder || !(runs >= 1)) {
  console.error('usage: node bench/web_page_clean.mjs PAGE-FOLDER PHOTO-FOLDER RUNS');
  process.exit(2);
}
// The browser tests' driver (scripts/install-web-deps installs it).
const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(join(root, 'web/tests/browser/package.json'));
const puppeteer = (await import(pathToFileURL(require.resolve('puppeteer-core')).href)).default;

const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', pageFolder],
  { stdio: ['ignore', 'pipe', 'ignore'] });
let output = '';
server.stdout.on('data', (chunk) => { output += chunk; });
for (let i = 0; i < 200 && !/port (\d+)/.test(output); i++) await sleep(50);
const port = /port (\d+)/.exec(output)[1];

const isRoot = process.getuid && process.getuid() === 0;
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: [...(isRoot ? ['--no-sandbox'] : []), '--disable-dev-shm-usage'],
});
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${port}/index.html`, { waitUntil: 'load' });
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  await page.evaluate(() => {
    document.getElementById('choose-files').addEventListener('change', () => { window.benchStart = performance.now(); }, { capture: true });
  });
  const files = readdirSync(folder).filter((name) => name.endsWith('.jpg')).sort().map((name) => join(folder, name));
  const input = await page.$('#choose-files');
  for (let run = 0; run < runs; run++) {
    await input.uploadFile(...files);
    await page.waitForFunction((count) => document.body.dataset.busy === 'false' &&
      document.querySelectorAll('#results > li a.download').length === count, { timeout: 300000, polling: 'raf' }, files.length);
    const milliseconds = await page.evaluate(() => performance.now() - window.benchStart);
    console.log((milliseconds / 1000).toFixed(3));
    await page.click('#clear');
  }
} finally {
  await browser.close();
  server.kill();
}
