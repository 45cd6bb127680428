// What the page's tests share: the built page, a local server for it, headless Chromium (Debian's,
// never one that Playwright fetches), a guard that fails a test on any request but the page's
// own, and the native refolder and refolder-mail as the oracles of what a run prints and writes.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const pageFile = process.env.REFOLDER_PAGE || join(root, 'build', 'web', 'refolder.html');
export const nativeBinary = process.env.REFOLDER_NATIVE || join(root, 'build', 'release', 'refolder');
export const nativeMail =
  process.env.REFOLDER_NATIVE_MAIL || join(root, 'build', 'release', 'refolder-mail');

// Chromium from REFOLDER_CHROMIUM, or the one on PATH.
export function chromiumPath() {
  if (process.env.REFOLDER_CHROMIUM) return process.env.REFOLDER_CHROMIUM;
  for (const directory of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(directory, name);
      try {
        execFileSync('test', ['-x', candidate]);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error('no chromium on PATH: install it (tools/deps.sh) or set REFOLDER_CHROMIUM');
}

export function launch() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    // Root cannot run Chromium's sandbox; the page under test is our own.
    args: ['--no-sandbox'],
  });
}

// Serves the built page at /refolder.html on a loopback port, and notes every request.
export async function startServer() {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push(request.url);
    if (request.method === 'GET' && request.url === '/refolder.html') {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(readFileSync(pageFile));
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/refolder.html`;
  return { url, requests, close: () => new Promise((resolve) => server.close(resolve)) };
}

// A fresh context and page at url. Every request but the page's own (its address, and the
// Blobs it makes itself) is refused and noted in `strays`, which a test expects empty; one that
// the page's content security policy stopped before it left is no stray.
export async function openPage(browser, url) {
  const context = await browser.newContext({ acceptDownloads: true });
  const attempts = new Map();
  const own = (address) => address === url || address.startsWith('blob:');
  context.on('request', (request) => {
    if (!own(request.url())) attempts.set(request, request.url());
  });
  context.on('requestfailed', (request) => {
    if (request.failure()?.errorText === 'csp') attempts.delete(request);
  });
  const strays = {
    get list() { return [...attempts.values()]; },
  };
  await context.route('**/*', (route) =>
    own(route.request().url()) ? route.continue() : route.abort('blockedbyclient'));
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  return { context, page, strays, errors };
}

export function pageUrlOfFile(file = pageFile) {
  return `file://${file}`;
}

// Runs the native refolder in a scratch directory holding these files ({name: Buffer}); gives
// its output (the directory line taken out), exit code and the files it left.
export function runNative(files, argument = '*') {
  const directory = mkdtempSync(join(tmpdir(), 'refolder-oracle-'));
  try {
    for (const [name, bytes] of Object.entries(files)) writeFileSync(join(directory, name), bytes);
    const result = spawnSync(nativeBinary, [argument], { cwd: directory });
    if (result.error) throw result.error;
    const after = {};
    for (const name of readdirSync(directory)) after[name] = readFileSync(join(directory, name));
    return { output: withoutDirectoryLine(result.stdout), code: result.status, files: after };
  } finally {
    rmSync(directory, { recursive: true, force: true });
  }
}

// Runs the native refolder-mail in a scratch directory holding these files ({name: Buffer});
// gives its standard output and error, its exit code and the files it left ({path: {data,
// time}}, time in milliseconds since 1970).
export function runNativeMail(files, args) {
  const directory = mkdtempSync(join(tmpdir(), 'refolder-mail-oracle-'));
  try {
    for (const [name, bytes] of Object.entries(files)) writeFileSync(join(directory, name), bytes);
    const result = spawnSync(nativeMail, args, { cwd: directory, maxBuffer: 1 << 30 });
    if (result.error) throw result.error;
    const after = {};
    const walk = (path, relative) => {
      for (const name of readdirSync(path, { withFileTypes: true })) {
        const inner = relative ? `${relative}/${name.name}` : name.name;
        if (name.isDirectory()) {
          after[`${inner}/`] = null;
          walk(join(path, name.name), inner);
        } else {
          const full = join(path, name.name);
          after[inner] = { data: readFileSync(full), time: statSync(full).mtimeMs };
        }
      }
    };
    walk(directory, '');
    return { output: result.stdout, errors: result.stderr.toString('utf8'), code: result.status,
      files: after };
  } finally {
    rmSync(directory, { recursive: true, force: true });
  }
}

const DirectoryLine = /^Converting folders from OLX to SPEED in directory: .*\n/m;

// Output with its directory line taken out: that line names where each run had its files.
export function withoutDirectoryLine(output) {
  const text = Buffer.isBuffer(output) ? output.toString('latin1') : output;
  return text.replace(DirectoryLine, '');
}

const Cp437High =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
  '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

// What the page's console shows of bytes: code page 437, with the BEL left out.
export function shownAsConsole(bytes) {
  let text = '';
  for (const byte of bytes) {
    if (byte === 0x07) continue;
    text += byte >= 0x80 ? Cp437High[byte - 0x80] : String.fromCharCode(byte);
  }
  return text;
}

// Clicks each download link of the results and gives the files: {name: Buffer}.
export async function downloadAll(page) {
  const files = {};
  for (const link of await page.locator('#downloads a').all()) {
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    files[download.suggestedFilename()] = readFileSync(await download.path());
  }
  return files;
}

// A saved folder of count messages, as OLX writes one.
export function savedFolder(count, bodyLines = 3) {
  let text = 'Saved by OLX\r\n';
  for (let i = 1; i <= count; i++) {
    text += '|OLX$SOM|\r\n' +
      `From: Sender ${i}\r\nTo: All\r\nSubject: Message number ${i}\r\n` +
      `Date: 1994-09-14,13:${String(i % 60).padStart(2, '0')}\r\nPrivate: No\r\n\r\n`;
    for (let line = 0; line < bodyLines; line++) text += `Line ${line} of message ${i}.\r\n`;
  }
  return Buffer.from(text, 'latin1');
}

// --- Driving the page -----------------------------------------------------------------------

// Opens a page at url, runs body on it, and then checks that no request left it and that the
// page threw no error.
export async function withPage(browser, server, url, body) {
  const opened = await openPage(browser, url);
  try {
    await body(opened.page);
    assert.deepEqual(opened.strays.list, [], 'requests that left the page');
    assert.deepEqual(opened.errors, [], 'errors in the page');
  } finally {
    await opened.context.close();
  }
  assert.deepEqual(server.requests.filter((request) => request !== '/refolder.html'), [],
    'requests the server saw');
}

// The bundled example folder and what the converter makes of it.
export const example = {
  sav: readFileSync(join(root, 'examples', 'mail.sav')),
  cnf: readFileSync(join(root, 'examples', 'converted', 'mail.cnf')),
  idx: readFileSync(join(root, 'examples', 'converted', 'mail.idx')),
};

// One browser and one page server for the tests of a file, started before them and stopped after
// them: withPage(body) runs body in a fresh page of the server, withPageAt(url, body) at another
// address; browser() is the browser itself, for a page that no server serves.
export function useBrowser() {
  let browser;
  let server;
  before(async () => {
    browser = await launch();
    server = await startServer();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
  return {
    withPage: (body) => withPage(browser, server, server.url, body),
    withPageAt: (url, body) => withPage(browser, server, url, body),
    url: () => server.url,
    browser: () => browser,
  };
}

export async function chooseFiles(page, files) {
  await page.setInputFiles('#file-input', Object.entries(files).map(([name, buffer]) => ({
    name, mimeType: 'application/octet-stream', buffer,
  })));
}

// Waits until the folders are listed and checked (or the check could not run).
export async function waitForFolders(page) {
  await page.waitForFunction(() => document.getElementById('folders').dataset.state === 'checked',
    null, { timeout: 60_000 });
}

// The folder table: [path, kind, messages] of each folder.
export function folderRows(page) {
  return page.$$eval('#folder-table tbody tr', (trs) => trs.map((tr) =>
    [...tr.cells].slice(0, 3).map((cell) => cell.textContent)));
}

// The message rows on show: the first seven cells of each.
export function messageRows(page) {
  return page.$$eval('#message-table tbody tr.message', (trs) => trs.map((tr) =>
    [...tr.cells].slice(0, 7).map((td) => td.textContent)));
}

// The rows that refolder-mail's listing gives for a folder, as the page shows them.
export function rowsOfListing(folder) {
  return folder.messages.map((m) => [String(m.entry),
    `${m.read ? 'read' : 'unread'}${m.private ? ', private' : ''}`, m.date ?? m.date_text,
    m.time ?? m.time_text, m.from, m.to, m.subject]);
}

// Opens message entry of the open folder; gives the dialog's header fields and body once read.
export async function readMessage(page, entry) {
  await page.click(`#message-table button[aria-label^="Read message ${entry}:"]`);
  await page.waitForFunction(() => document.getElementById('message-dialog').open &&
    !/^Reading the message/.test(document.getElementById('message-text').textContent));
  const header = await page.$$eval('#message-header dt', (dts) =>
    Object.fromEntries(dts.map((dt) => [dt.textContent, dt.nextElementSibling.textContent])));
  return { header, body: await page.textContent('#message-text') };
}
