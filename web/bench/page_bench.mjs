// The page beside the native binary on one folder: each round converts the folder once with
// refolder in a fresh directory and once in the page in headless Chromium, from the click on
// Convert to the links of the files ready for download. Prints the medians and their ratio, and
// exits with 1 when the page takes more than twice the native time or writes other bytes.
//
//   node web/bench/page_bench.mjs FOLDER.sav NATIVE-REFOLDER PAGE.html WORK-DIRECTORY [ROUNDS]
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { basename, join, resolve } from 'node:path';
import { launch, pageUrlOfFile } from '../tests/support.mjs';

const [saved, native, pageFile, work] = process.argv.slice(2, 6).map((path) => path && resolve(path));
const roundsText = process.argv[6] || '5';
if (!saved || !native || !pageFile || !work) {
  console.error('usage: node page_bench.mjs FOLDER.sav REFOLDER PAGE.html WORK [ROUNDS]');
  process.exit(2);
}
const rounds = Number(roundsText);
const name = basename(saved);
const base = name.replace(/\.sav$/i, '');

function runNative(round) {
  const directory = join(work, `native-${round}`);
  rmSync(directory, { recursive: true, force: true });
  mkdirSync(directory, { recursive: true });
  copyFileSync(saved, join(directory, name));
  const start = process.hrtime.bigint();
  const result = spawnSync(native, ['*'], { cwd: directory, stdio: ['ignore', 'ignore', 'inherit'] });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (result.status !== 0) throw result.error || new Error(`refolder ended with ${result.status}`);
  const files = {
    cnf: readFileSync(join(directory, `${base}.cnf`)),
    idx: readFileSync(join(directory, `${base}.idx`)),
  };
  rmSync(directory, { recursive: true, force: true });
  return { seconds, files };
}

async function runPage(browser) {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  await page.goto(pageUrlOfFile(pageFile));
  await page.setInputFiles('#file-input', saved);
  await page.evaluate(() => {
    window.bench = {};
    document.getElementById('run').addEventListener('click', () => {
      window.bench.start = performance.now();
    }, { capture: true });
    new MutationObserver(() => {
      if (document.getElementById('downloads').childElementCount > 0 && !window.bench.end) {
        window.bench.end = performance.now();
      }
    }).observe(document.getElementById('downloads'), { childList: true });
  });
  await page.click('#run');
  await page.waitForFunction(() => window.bench.end !== undefined ||
    /^Exit code [^0]|could not/.test(document.getElementById('exit-status').textContent),
    null, { timeout: 120_000 });
  const { start, end } = await page.evaluate(() => window.bench);
  if (end === undefined) throw new Error(await page.textContent('#exit-status'));
  const files = {};
  for (const link of await page.locator('#downloads a').all()) {
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    files[download.suggestedFilename().toLowerCase().slice(-3)] = readFileSync(await download.path());
  }
  await context.close();
  return { seconds: (end - start) / 1000, files };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

mkdirSync(work, { recursive: true });
const browser = await launch();
const nativeTimes = [];
const pageTimes = [];
const ratios = [];
let same = true;
try {
  await runPage(browser);  // warms the browser's caches, as the native binary's first run does
  runNative(0);
  for (let round = 1; round <= rounds; round++) {
    const nativeRun = runNative(round);
    const pageRun = await runPage(browser);
    same &&= nativeRun.files.cnf.equals(pageRun.files.cnf ?? Buffer.alloc(0)) &&
      nativeRun.files.idx.equals(pageRun.files.idx ?? Buffer.alloc(0));
    nativeTimes.push(nativeRun.seconds);
    pageTimes.push(pageRun.seconds);
    ratios.push(pageRun.seconds / nativeRun.seconds);
  }
} finally {
  await browser.close();
}
const ratio = median(ratios);
const mib = readFileSync(saved).length / 1048576;
console.log(`page: ${name} (${mib.toFixed(1)} MiB), medians of ${rounds} rounds: native ` +
  `${median(nativeTimes).toFixed(3)} s, page ${median(pageTimes).toFixed(3)} s ` +
  `(from the click to the files ready for download), page/native ${ratio.toFixed(2)}`);
console.log(`page: times of each round: native ${nativeTimes.map((t) => t.toFixed(3)).join(' ')}; ` +
  `page ${pageTimes.map((t) => t.toFixed(3)).join(' ')}`);
let failed = false;
if (!same) {
  console.log('FAIL  the page wrote other bytes than refolder');
  failed = true;
}
const met = ratio <= 2;
console.log(`${met ? 'PASS' : 'FAIL'}  the page: ${name} takes ${ratio.toFixed(2)} times the native ` +
  'time in headless Chromium (at most 2)');
process.exit(failed || !met ? 1 : 0);
