// The page beside the native binaries on one folder, in headless Chromium, round by round:
// - converting: refolder in a fresh directory, and the page from the click on Convert to the
//   links of the files ready for download; at most twice the native time;
// - listing the folder converted: refolder-mail list --json, and the page from the choice of the
//   two files to the table of their messages shown;
// - exporting it to mbox: refolder-mail export --mbox, and the page from the click on its button
//   to the link of the mbox ready;
// each of the last two at most twice the native time and half a second, with no pause of the page
// over 250 ms meanwhile. Prints the medians and their ratios, and exits with 1 when a target fails
// or the page writes other bytes.
//
//   node web/bench/page_bench.mjs FOLDER.sav NATIVE-REFOLDER PAGE.html WORK-DIRECTORY [ROUNDS]
//     [NATIVE-REFOLDER-MAIL]
import { spawnSync } from 'node:child_process';
import {
  closeSync, copyFileSync, mkdirSync, openSync, readFileSync, rmSync, writeFileSync,
} from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { launch, pageUrlOfFile } from '../tests/support.mjs';

const [saved, native, pageFile, work] = process.argv.slice(2, 6).map((path) => path && resolve(path));
const roundsText = process.argv[6] || '5';
if (!saved || !native || !pageFile || !work) {
  console.error('usage: node page_bench.mjs FOLDER.sav REFOLDER PAGE.html WORK [ROUNDS]');
  process.exit(2);
}
const rounds = Number(roundsText);
const nativeMail = resolve(process.argv[7] || join(dirname(native), 'refolder-mail'));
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

// The converted folder read back with refolder-mail: list --json to a file, and export --mbox
// into a fresh directory.
function runNativeList(directory) {
  const out = openSync(join(work, 'list.json'), 'w');
  const start = process.hrtime.bigint();
  const result = spawnSync(nativeMail, ['list', '--json', `${base}.cnf`],
    { cwd: directory, stdio: ['ignore', out, 'inherit'] });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  closeSync(out);
  if (result.status !== 0) throw result.error || new Error(`list ended with ${result.status}`);
  return seconds;
}

function runNativeExport(directory) {
  const out = join(work, 'export');
  rmSync(out, { recursive: true, force: true });
  const start = process.hrtime.bigint();
  const result = spawnSync(nativeMail, ['export', '--mbox', out, `${base}.cnf`],
    { cwd: directory, stdio: ['ignore', 'ignore', 'inherit'] });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (result.status !== 0) throw result.error || new Error(`export ended with ${result.status}`);
  return { seconds, mbox: readFileSync(join(out, `${base}.mbox`)) };
}

// In a fresh page: the two files chosen, to their messages' table shown; then the export to
// mbox, from the click to its link. The longest pause of the page in each, from a beat every
// 10 ms.
async function runPageMail(browser, directory) {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  await page.goto(pageUrlOfFile(pageFile));
  await page.waitForTimeout(500);  // the modules compiled, as for anyone who has just opened it
  await page.evaluate(() => {
    window.bench = {};
    window.beat = { last: performance.now(), longest: 0 };
    setInterval(() => {
      const now = performance.now();
      window.beat.longest = Math.max(window.beat.longest, now - window.beat.last);
      window.beat.last = now;
    }, 10);
    document.getElementById('file-input').addEventListener('change', () => {
      window.bench.chosen = performance.now();
      window.beat.longest = 0;
    }, { capture: true });
    const rows = document.querySelector('#message-table tbody');
    new MutationObserver((changes, observer) => {
      if (rows.querySelector('tr.message')) {
        window.bench.shown = performance.now();
        window.bench.listPause = window.beat.longest;
        observer.disconnect();
      }
    }).observe(rows, { childList: true });
  });
  await page.setInputFiles('#file-input', [join(directory, `${base}.cnf`), join(directory, `${base}.idx`)]);
  await page.waitForFunction(() => window.bench.shown !== undefined, null, { timeout: 120_000 });
  const count = await page.textContent('#message-count');
  await page.evaluate(() => {
    const button = document.querySelector('#export button[data-format="mbox"]');
    button.addEventListener('click', () => {
      window.bench.clicked = performance.now();
      window.beat.longest = 0;
    }, { capture: true });
    const links = document.getElementById('export-downloads');
    new MutationObserver((changes, observer) => {
      window.bench.exported = performance.now();
      window.bench.exportPause = window.beat.longest;
      observer.disconnect();
    }).observe(links, { childList: true });
  });
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: 120_000 }),
    page.click('#export button[data-format="mbox"]')]);
  const mbox = readFileSync(await download.path());
  const times = await page.evaluate(() => window.bench);
  await context.close();
  return {
    count, mbox, list: (times.shown - times.chosen) / 1000, listPause: times.listPause,
    export: (times.exported - times.clicked) / 1000, exportPause: times.exportPause,
  };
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
const mail = { nativeList: [], pageList: [], nativeExport: [], pageExport: [], pauses: [] };
let same = true;
let sameMbox = true;
let listed = '';
const converted = join(work, 'converted');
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
    if (round === 1) {
      rmSync(converted, { recursive: true, force: true });
      mkdirSync(converted, { recursive: true });
      for (const [extension, bytes] of Object.entries(nativeRun.files)) {
        writeFileSync(join(converted, `${base}.${extension}`), bytes);
      }
    }
  }
  await runPageMail(browser, converted);  // warms them again for reading back
  runNativeList(converted);
  for (let round = 1; round <= rounds; round++) {
    mail.nativeList.push(runNativeList(converted));
    const nativeExport = runNativeExport(converted);
    mail.nativeExport.push(nativeExport.seconds);
    const pageRun = await runPageMail(browser, converted);
    mail.pageList.push(pageRun.list);
    mail.pageExport.push(pageRun.export);
    mail.pauses.push(pageRun.listPause, pageRun.exportPause);
    sameMbox &&= pageRun.mbox.equals(nativeExport.mbox);
    listed = pageRun.count;
  }
} finally {
  await browser.close();
}
const ratio = median(ratios);
const mib = readFileSync(saved).length / 1048576;
const seconds = (values) => values.map((t) => t.toFixed(3)).join(' ');
console.log(`page: ${name} (${mib.toFixed(1)} MiB), medians of ${rounds} rounds: native ` +
  `${median(nativeTimes).toFixed(3)} s, page ${median(pageTimes).toFixed(3)} s ` +
  `(from the click to the files ready for download), page/native ${ratio.toFixed(2)}`);
console.log(`page: times of each round: native ${seconds(nativeTimes)}; page ${seconds(pageTimes)}`);
const read = [
  ['listing', 'list --json', mail.nativeList, mail.pageList,
    `from the choice of the files to the table of ${listed} shown`],
  ['export to mbox', 'export --mbox', mail.nativeExport, mail.pageExport,
    'from the click to the link of the mbox'],
];
for (const [what, command, nativeRuns, pageRuns, span] of read) {
  console.log(`page: ${what} of ${base}.cnf, medians of ${rounds} rounds: native refolder-mail ` +
    `${command} ${median(nativeRuns).toFixed(3)} s, page ${median(pageRuns).toFixed(3)} s (${span}); ` +
    `rounds: native ${seconds(nativeRuns)}; page ${seconds(pageRuns)}`);
}
let failed = false;
const verdict = (met, text) => {
  console.log(`${met ? 'PASS' : 'FAIL'}  ${text}`);
  if (!met) failed = true;
};
if (!same) verdict(false, 'the page wrote other bytes than refolder');
if (!sameMbox) verdict(false, 'the page exported other bytes than refolder-mail');
verdict(ratio <= 2, `the page: ${name} takes ${ratio.toFixed(2)} times the native time in ` +
  'headless Chromium (at most 2)');
for (const [what, , nativeRuns, pageRuns] of read) {
  const limit = 2 * median(nativeRuns) + 0.5;
  verdict(median(pageRuns) <= limit, `the page: ${what} takes ${median(pageRuns).toFixed(3)} s, ` +
    `at most twice the native time and 0.5 s: ${limit.toFixed(3)} s`);
}
const longest = Math.max(...mail.pauses);
verdict(longest <= 250, `the page: its longest pause while listing and exporting is ` +
  `${longest.toFixed(0)} ms (at most 250)`);
process.exit(failed ? 1 : 0);
