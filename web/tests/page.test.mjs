// The page in headless Chromium: what it prints, writes and shows, byte for byte against the
// native refolder on the same files, and that it asks nothing of the network.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { unzipSync } from 'fflate';
import {
  downloadAll, launch, openPage, pageUrlOfFile, root, runNative, savedFolder, shownAsConsole,
  startServer, withoutDirectoryLine,
} from './support.mjs';

const example = {
  sav: readFileSync(join(root, 'examples', 'mail.sav')),
  cnf: readFileSync(join(root, 'examples', 'converted', 'mail.cnf')),
  idx: readFileSync(join(root, 'examples', 'converted', 'mail.idx')),
};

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

// Opens the page, and after the test checks that no request left it.
async function withPage(url, body) {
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

async function chooseFiles(page, files) {
  await page.setInputFiles('#file-input', Object.entries(files).map(([name, buffer]) => ({
    name, mimeType: 'application/octet-stream', buffer,
  })));
}

async function convert(page, argument = '*') {
  await page.fill('#argument', argument);
  await page.click('#run');
  await page.waitForFunction(() => /^(Exit code|The converter could not)/
    .test(document.getElementById('exit-status').textContent), null, { timeout: 60_000 });
}

const consoleText = (page) => page.textContent('#console');
const exitStatus = (page) => page.textContent('#exit-status');

// The console as the native binary printed it for the same files, the directory line aside.
async function expectConsoleLikeNative(page, native) {
  assert.equal(withoutDirectoryLine(await consoleText(page)),
    shownAsConsole(Buffer.from(native.output, 'latin1')));
}

// The files a run changed or made, against the native run's files that differ from its inputs.
function changedFiles(native, inputs) {
  const changed = {};
  for (const [name, bytes] of Object.entries(native.files)) {
    if (!inputs[name] || !inputs[name].equals(bytes)) changed[name] = bytes;
  }
  return changed;
}

function assertSameFiles(got, want) {
  assert.deepEqual(Object.keys(got).sort(), Object.keys(want).sort());
  for (const name of Object.keys(want)) assert.ok(got[name].equals(want[name]), `${name} differs`);
}

// --- An origin-private directory stands in for the directory picker ---------------------------

async function putDirectory(page, name, files) {
  await page.evaluate(async ({ name, files }) => {
    const storage = await navigator.storage.getDirectory();
    await storage.removeEntry(name, { recursive: true }).catch(() => {});
    const directory = await storage.getDirectoryHandle(name, { create: true });
    for (const [fileName, base64] of Object.entries(files)) {
      const writable = await (await directory.getFileHandle(fileName, { create: true }))
        .createWritable();
      await writable.write(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
      await writable.close();
    }
    window.showDirectoryPicker = async () => directory;
  }, { name, files: Object.fromEntries(Object.entries(files).map(([n, b]) => [n, b.toString('base64')])) });
  await page.click('#pick-directory');
  await page.waitForFunction(() => !document.getElementById('file-table').hidden ||
    document.getElementById('files-status').textContent !== '');
}

async function readDirectory(page, name) {
  const files = await page.evaluate(async (name) => {
    const directory = await (await navigator.storage.getDirectory()).getDirectoryHandle(name);
    const found = {};
    for await (const [fileName, handle] of directory.entries()) {
      const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
      let text = '';
      for (const byte of bytes) text += String.fromCharCode(byte);
      found[fileName] = btoa(text);
    }
    return found;
  }, name);
  return Object.fromEntries(Object.entries(files).map(([n, b]) => [n, Buffer.from(b, 'base64')]));
}

// --- The cases ------------------------------------------------------------------------------

describe('the page served from a local server', () => {
  test('converts the example byte for byte as on Linux, and lists its messages', async () => {
    await withPage(server.url, async (page) => {
      await chooseFiles(page, { 'mail.sav': example.sav });
      await convert(page);
      const native = runNative({ 'mail.sav': example.sav });
      await expectConsoleLikeNative(page, native);
      assert.equal(await exitStatus(page), 'Exit code 0: done (or the usage line shown).');
      const files = await downloadAll(page);
      assertSameFiles(files, { 'mail.cnf': example.cnf, 'mail.idx': example.idx });

      const rows = await page.$$eval('table.messages tbody tr', (trs) => trs.map((tr) =>
        [...tr.cells].slice(0, 7).map((td) => td.textContent)));
      assert.deepEqual(rows, [
        ['1', 'unread', '09-14-94', '01:45p', 'Alice Example', 'All', 'Moving my offline mail fr'],
        ['2', 'private, read', '09-15-94', '09:07a', 'Bob Sample', 'Alice Example',
          'Re: Moving my mail'],
        ['3', 'unread', '        ', '      ', '', '', ''],
        ['4', 'read', '09-16-94', '11:59p', 'Sysop', 'All', 'Backup tonight'],
      ]);

      // The second message's block, as the .cnf file holds it.
      await page.click('button[aria-label^="Read message 2:"]');
      const block = example.cnf.subarray(Number(example.idx.toString('latin1').split('\r\n')[7]));
      const shown = await page.textContent('#message-text');
      assert.ok(block.toString('latin1').replace(/\r\n/g, '\n').startsWith(shown));
      assert.match(shown, /^\+A\n:12\n:Offline Readers\n/);
      await page.keyboard.press('Escape');
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
        'Read message 2: Re: Moving my mail');

      // All in one zip.
      const [download] = await Promise.all([page.waitForEvent('download'),
        page.click('#download-zip')]);
      const zipped = unzipSync(readFileSync(await download.path()));
      assertSameFiles(Object.fromEntries(Object.entries(zipped).map(([n, b]) => [n, Buffer.from(b)])),
        { 'mail.cnf': example.cnf, 'mail.idx': example.idx });

      mkdirSync(join(root, 'build', 'web'), { recursive: true });
      await page.setViewportSize({ width: 1100, height: 800 });
      await page.screenshot({ path: join(root, 'build', 'web', 'page.png'), fullPage: true });
    });
  });

  test('adds to an existing pair behind the old messages', async () => {
    await withPage(server.url, async (page) => {
      const inputs = { 'mail.sav': example.sav, 'mail.cnf': example.cnf, 'mail.idx': example.idx };
      await chooseFiles(page, inputs);
      await convert(page);
      const native = runNative(inputs);
      await expectConsoleLikeNative(page, native);
      assert.match(await consoleText(page), /added {2}4 message\(s\) to {2}4, for a total of {2}8/);
      assertSameFiles(await downloadAll(page), changedFiles(native, inputs));
      assert.equal(await page.locator('table.messages tbody tr').count(), 8);
    });
  });

  test('bytes from 0x80 up show as code page 437', async () => {
    await withPage(server.url, async (page) => {
      const sav = Buffer.concat([Buffer.from('|OLX$SOM|\r\nFrom: J\x81rgen \xC9\xCD\xBB\r\n' +
        'Subject: Gr\x81\xE1e\r\n\r\nbody\r\nend\r\n', 'latin1')]);
      await chooseFiles(page, { 'mail.sav': sav });
      await convert(page);
      const row = await page.$$eval('table.messages tbody tr td', (tds) =>
        tds.map((td) => td.textContent));
      assert.equal(row[4], 'Jürgen ╔═╗');
      assert.equal(row[6], 'Grüße');
      const native = runNative({ 'mail.sav': sav });
      assertSameFiles(await downloadAll(page), changedFiles(native, { 'mail.sav': sav }));
    });
  });

  test('a folder that is not a saved folder converts no message', async () => {
    await withPage(server.url, async (page) => {
      const inputs = { 'notes.sav': Buffer.from('Just some notes.\r\nNo mail here.\r\n\x1A') };
      await chooseFiles(page, inputs);
      await convert(page);
      const native = runNative(inputs);
      await expectConsoleLikeNative(page, native);
      assertSameFiles(await downloadAll(page), changedFiles(native, inputs));
      assert.match(await page.textContent('#folder-tables'), /NOTES: 0 message\(s\)/);
    });
  });

  test('files that are no folder files at all are left aside and nothing runs', async () => {
    await withPage(server.url, async (page) => {
      await chooseFiles(page, { 'notes.txt': Buffer.from('notes\r\n') });
      assert.match(await page.textContent('#files-status'),
        /No folder files .*Not folder files, left aside: notes\.txt\./);
      assert.equal(await page.isDisabled('#run'), true);
    });
  });

  test('a folder argument that matches nothing stops with error 3', async () => {
    await withPage(server.url, async (page) => {
      await chooseFiles(page, { 'mail.sav': example.sav });
      await convert(page, 'OTHER');
      const native = runNative({ 'mail.sav': example.sav }, 'OTHER');
      await expectConsoleLikeNative(page, native);
      assert.match(await exitStatus(page), /^Exit code 3: no files found/);
      assert.match(await page.textContent('#results-status'), /nothing is written back/);
    });
  });

  test('a thousand-message folder: the page stays responsive and lists every message', async () => {
    await withPage(server.url, async (page) => {
      const sav = savedFolder(1000, 20);
      await chooseFiles(page, { 'many.sav': sav });
      await page.evaluate(() => {
        window.longestGap = 0;
        let lastBeat = performance.now();
        window.heartbeat = setInterval(() => {
          const now = performance.now();
          window.longestGap = Math.max(window.longestGap, now - lastBeat);
          lastBeat = now;
        }, 10);
      });
      await convert(page);
      await page.waitForSelector('table.messages');
      const gap = await page.evaluate(() => {
        clearInterval(window.heartbeat);
        return window.longestGap;
      });
      assert.ok(gap < 250, `the page stood still for ${gap.toFixed(0)} ms`);
      assert.match(await page.textContent('#folder-tables'), /MANY: 1000 message\(s\)/);
      while (await page.isVisible('.folder > button.quiet')) await page.click('.folder > button.quiet');
      assert.equal(await page.locator('table.messages tbody tr').count(), 1000);
      const native = runNative({ 'many.sav': sav });
      assertSameFiles(await downloadAll(page), changedFiles(native, { 'many.sav': sav }));
    });
  });

  test('the keyboard alone runs the example and opens a message', async () => {
    await withPage(server.url, async (page) => {
      await page.focus('#use-example');
      await page.keyboard.press('Enter');
      await page.focus('#argument');
      await page.keyboard.press('Enter');
      await page.waitForSelector('table.messages');
      await page.focus('button[aria-label^="Read message 1:"]');
      await page.keyboard.press('Enter');
      assert.equal(await page.evaluate(() => document.getElementById('message-dialog').open), true);
      assert.match(await page.textContent('#message-text'), /^ A\n:12\n.*\n.*\n09-14-94\n01:45p\n/);
      await page.keyboard.press('Escape');
      assert.equal(await page.evaluate(() => document.getElementById('message-dialog').open), false);
    });
  });

  test('the content security policy forbids every request', async () => {
    await withPage(server.url, async (page) => {
      const policy = await page.getAttribute('meta[http-equiv="Content-Security-Policy"]',
        'content');
      assert.match(policy, /default-src 'none'/);
      assert.match(policy, /connect-src 'none'/);
      const refused = await page.evaluate(async (probe) => {
        const violations = [];
        document.addEventListener('securitypolicyviolation',
          (event) => violations.push(event.violatedDirective));
        const fetched = await fetch(probe).then(() => 'fetched', () => 'refused');
        const image = await new Promise((resolve) => {
          const img = new Image();
          img.onload = () => resolve('loaded');
          img.onerror = () => resolve('refused');
          img.src = `${probe}.png`;
        });
        await new Promise((resolve) => setTimeout(resolve, 100));
        return { fetched, image, violations };
      }, server.url.replace('refolder.html', 'probe'));
      assert.equal(refused.fetched, 'refused');
      assert.equal(refused.image, 'refused');
      assert.ok(refused.violations.includes('connect-src'), String(refused.violations));
      assert.ok(refused.violations.includes('img-src'), String(refused.violations));
    });
  });
});

describe('the page with a directory (an origin-private one in place of the picker)', () => {
  test('writes the files back, the .cnf before the .idx', async () => {
    await withPage(server.url, async (page) => {
      await putDirectory(page, 'mail', { 'mail.sav': example.sav });
      await page.evaluate(() => {
        window.writtenInOrder = [];
        const create = FileSystemFileHandle.prototype.createWritable;
        FileSystemFileHandle.prototype.createWritable = function (...args) {
          window.writtenInOrder.push(this.name);
          return create.apply(this, args);
        };
      });
      await convert(page);
      assert.match(await consoleText(page), /in directory: C:\\MAIL\\\n/);
      await page.click('#write-back');
      await page.waitForFunction(() =>
        /^Written/.test(document.getElementById('results-status').textContent));
      assert.deepEqual(await page.evaluate(() => window.writtenInOrder), ['mail.cnf', 'mail.idx']);
      assertSameFiles(await readDirectory(page, 'mail'),
        { 'mail.sav': example.sav, 'mail.cnf': example.cnf, 'mail.idx': example.idx });
    });
  });

  test('refuses to write when a file changed on the disk since the page read it', async () => {
    await withPage(server.url, async (page) => {
      const inputs = { 'mail.sav': example.sav, 'mail.cnf': example.cnf, 'mail.idx': example.idx };
      await putDirectory(page, 'mail', inputs);
      await convert(page);
      assert.match(await exitStatus(page), /^Exit code 0/);
      // Another program adds a message to the index meanwhile.
      const changedIdx = Buffer.concat([example.idx, Buffer.from('1000\r\n')]);
      await page.evaluate(async (base64) => {
        const directory = await (await navigator.storage.getDirectory()).getDirectoryHandle('mail');
        const writable = await (await directory.getFileHandle('mail.idx')).createWritable();
        await writable.write(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
        await writable.close();
      }, changedIdx.toString('base64'));
      await page.click('#write-back');
      await page.waitForFunction(() =>
        /^Nothing was written/.test(document.getElementById('results-status').textContent));
      assert.match(await page.textContent('#results-status'), /mail\.idx changed size/);
      assertSameFiles(await readDirectory(page, 'mail'), { ...inputs, 'mail.idx': changedIdx });
      // What the run made can still be downloaded.
      const native = runNative(inputs);
      assertSameFiles(await downloadAll(page), changedFiles(native, inputs));
    });
  });

  test('a leftover .tmp file: error 5, nothing written back, the leftovers to download', async () => {
    await withPage(server.url, async (page) => {
      const inputs = { 'mail.sav': example.sav, 'mail.tmp': Buffer.from('left behind\r\n') };
      await putDirectory(page, 'mail', inputs);
      await convert(page);
      const native = runNative(inputs);
      assert.equal(native.code, 5);
      await expectConsoleLikeNative(page, native);
      assert.match(await consoleText(page), /Error encountered:\nThe current \.TMP temporary file/);
      assert.match(await exitStatus(page), /^Exit code 5: a \.tmp file is left/);
      assert.equal(await page.isHidden('#write-back'), true);
      assert.match(await page.textContent('#results-status'), /nothing is written back/);
      assertSameFiles(await downloadAll(page), changedFiles(native, inputs));
      assertSameFiles(await readDirectory(page, 'mail'), inputs);
    });
  });

  test('a cancel ends the run as a keyboard break and writes nothing back', async () => {
    await withPage(server.url, async (page) => {
      const inputs = { 'big.sav': savedFolder(60_000, 2) };
      await putDirectory(page, 'big', inputs);
      await page.click('#run');
      await page.waitForFunction(() =>
        /Converting folder: BIG/.test(document.getElementById('console').textContent));
      await page.click('#cancel');
      assert.match(await exitStatus(page),
        /^Exit code 255: cancelled, as by a keyboard break\. Nothing was written back/);
      assert.doesNotMatch(await consoleText(page), /Converted 1 folder/);
      assert.equal(await page.isHidden('#results'), true);
      assert.equal(await page.isEnabled('#run'), true);
      assertSameFiles(await readDirectory(page, 'big'), inputs);
    });
  });

  test('a folder over the size limit is refused with a clear message', async () => {
    await withPage(server.url, async (page) => {
      await page.evaluate(async () => {
        const storage = await navigator.storage.getDirectory();
        await storage.removeEntry('huge', { recursive: true }).catch(() => {});
        const directory = await storage.getDirectoryHandle('huge', { create: true });
        const writable = await (await directory.getFileHandle('huge.sav', { create: true }))
          .createWritable();
        await writable.truncate(257 * 1024 * 1024);
        await writable.close();
        window.showDirectoryPicker = async () => directory;
      });
      await page.click('#pick-directory');
      await page.waitForFunction(() => document.getElementById('files-status').textContent !== '');
      assert.match(await page.textContent('#files-status'),
        /These files come to 257 MiB, more than the 256 MiB that this page takes at once/);
      assert.equal(await page.isDisabled('#run'), true);
    });
  });
});

describe('the built file opened from the disk', () => {
  test('converts the example through the file input', async () => {
    const opened = await openPage(browser, pageUrlOfFile());
    try {
      const { page } = opened;
      await chooseFiles(page, { 'mail.sav': example.sav });
      await convert(page);
      await expectConsoleLikeNative(page, runNative({ 'mail.sav': example.sav }));
      assertSameFiles(await downloadAll(page), { 'mail.cnf': example.cnf, 'mail.idx': example.idx });
      assert.deepEqual(opened.strays.list, []);
      assert.deepEqual(opened.errors, []);
    } finally {
      await opened.context.close();
    }
  });
});

// The screenshot that the README shows is made by the first case; keep it where docs/ expects
// it only when asked, so that a test run leaves the tree as it was.
after(() => {
  if (process.env.REFOLDER_SCREENSHOT) {
    copyFileSync(join(root, 'build', 'web', 'page.png'), process.env.REFOLDER_SCREENSHOT);
  }
});
