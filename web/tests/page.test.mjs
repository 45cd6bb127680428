// The page in headless Chromium converting folders: what it prints, writes and shows, byte for
// byte against the native refolder (and refolder-mail for what it shows) on the same files, and
// that it asks nothing of the network.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import { unzipSync } from 'fflate';
import {
  chooseFiles, downloadAll, example, folderRows, messageRows, openPage, pageUrlOfFile, readMessage,
  root, rowsOfListing, runNative, runNativeMail, savedFolder, shownAsConsole, useBrowser,
  waitForFolders, withoutDirectoryLine,
} from './support.mjs';

const pages = useBrowser();

function withPage(url, body) {
  return pages.withPageAt(url, body);
}

// Converts, and waits for the folders as the run left them. A question before converting
// again is answered yes when again says so, and fails the test otherwise.
async function convert(page, argument = '*', { again = false } = {}) {
  await waitForFolders(page);
  await page.fill('#argument', argument);
  await page.click('#run');
  const ended = () => /^(Exit code|The converter could not)/
    .test(document.getElementById('exit-status').textContent);
  await page.waitForFunction(() => /^(Exit code|The converter could not)/
    .test(document.getElementById('exit-status').textContent) ||
    document.getElementById('again-dialog').open, null, { timeout: 60_000 });
  const asked = await page.evaluate(() => document.getElementById('again-dialog').open);
  assert.equal(asked, again, asked ? 'the page asked before converting again' : 'the page did not ask');
  if (asked) await page.click('#again-yes');
  await page.waitForFunction(ended, null, { timeout: 60_000 });
  await waitForFolders(page);
}

// What the native refolder-mail lists of these files.
function nativeListing(files, ...paths) {
  const listed = runNativeMail(files, ['list', '--json', ...paths]);
  return JSON.parse(listed.output.toString('utf8')).folders;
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
  test('converts the example byte for byte as on Linux, and opens the folder it made', async () => {
    await withPage(pages.url(), async (page) => {
      await chooseFiles(page, { 'mail.sav': example.sav });
      await convert(page);
      const native = runNative({ 'mail.sav': example.sav });
      await expectConsoleLikeNative(page, native);
      assert.equal(await exitStatus(page), 'Exit code 0: done (or the usage line shown).');
      const files = await downloadAll(page);
      assertSameFiles(files, { 'mail.cnf': example.cnf, 'mail.idx': example.idx });

      // The folders as the run left them, the new one open, its table as refolder-mail lists it.
      assert.deepEqual(await folderRows(page), [
        ['mail.sav', 'OLX (.sav)', '4'], ['mail.cnf', 'SPEED (.cnf and .idx)', '4'],
      ]);
      const converted = { 'mail.cnf': example.cnf, 'mail.idx': example.idx };
      const [listed] = nativeListing(converted, 'mail.cnf');
      const rows = await messageRows(page);
      assert.deepEqual(rows, rowsOfListing(listed));
      assert.deepEqual(rows[1], ['2', 'read, private', '1994-09-15', '09:07', 'Bob Sample',
        'Alice Example', 'Re: Moving my mail']);

      // The second message, as refolder-mail shows it.
      const { header, body } = await readMessage(page, 2);
      const [shown] = JSON.parse(runNativeMail(converted, ['show', '--json', 'mail.cnf', '2'])
        .output.toString('utf8')).messages;
      assert.equal(body, shown.body);
      assert.match(body, /^Alice,\n\nI did it last week with refolder/);
      assert.deepEqual(header, {
        From: 'Bob Sample', To: 'Alice Example', Subject: 'Re: Moving my mail',
        Date: '1994-09-15 09:07', Number: '4712', 'Reply to': '4711',
        Board: 'Harbour Lights BBS', Conference: '12 Offline Readers', Status: 'read, private',
      });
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
    await withPage(pages.url(), async (page) => {
      const inputs = { 'mail.sav': example.sav, 'mail.cnf': example.cnf, 'mail.idx': example.idx };
      await chooseFiles(page, inputs);
      await convert(page, '*', { again: true });
      const native = runNative(inputs);
      await expectConsoleLikeNative(page, native);
      assert.match(await consoleText(page), /added {2}4 message\(s\) to {2}4, for a total of {2}8/);
      assertSameFiles(await downloadAll(page), changedFiles(native, inputs));
      assert.equal(await page.textContent('#message-count'), '8 messages');
      assert.deepEqual(await messageRows(page), rowsOfListing(nativeListing(native.files, 'mail.cnf')[0]));
    });
  });

  test('text shows in the code page chosen, 437 by default', async () => {
    await withPage(pages.url(), async (page) => {
      const sav = Buffer.concat([Buffer.from('|OLX$SOM|\r\nFrom: J\x81rgen \xC9\xCD\xBB\r\n' +
        'Subject: Gr\x81\xE1e\r\n\r\nbody\r\nend\r\n', 'latin1')]);
      await chooseFiles(page, { 'mail.sav': sav });
      await waitForFolders(page);
      const [row] = await messageRows(page);
      assert.equal(row[4], 'Jürgen ╔═╗');
      assert.equal(row[6], 'Grüße');
      await page.selectOption('#charset', '866');
      await waitForFolders(page);
      const [cyrillic] = await messageRows(page);
      assert.equal(cyrillic[4], 'JБrgen ╔═╗');
      assert.deepEqual(cyrillic,
        rowsOfListing(JSON.parse(runNativeMail({ 'mail.sav': sav },
          ['list', '--json', '--charset', '866', 'mail.sav']).output.toString('utf8')).folders[0])[0]);
      await page.selectOption('#charset', '437');
      await convert(page);
      const native = runNative({ 'mail.sav': sav });
      assertSameFiles(await downloadAll(page), changedFiles(native, { 'mail.sav': sav }));
      assert.equal((await messageRows(page))[0][6], 'Grüße');
    });
  });

  test('a folder that is not a saved folder converts no message', async () => {
    await withPage(pages.url(), async (page) => {
      const inputs = { 'notes.sav': Buffer.from('Just some notes.\r\nNo mail here.\r\n\x1A') };
      await chooseFiles(page, inputs);
      await convert(page);
      const native = runNative(inputs);
      await expectConsoleLikeNative(page, native);
      assertSameFiles(await downloadAll(page), changedFiles(native, inputs));
      // The converter wrote an index of no messages and no text file: an empty SPEED folder.
      assert.deepEqual(Object.keys(native.files).sort(), ['notes.idx', 'notes.sav']);
      assert.deepEqual(await folderRows(page), [
        ['notes.sav', 'OLX (.sav)', '0'], ['notes.idx', 'SPEED (.cnf and .idx)', '0']]);
      assert.equal(await page.textContent('#folder-notes'), '');
    });
  });

  test('files that are no folder files at all are left aside and nothing runs', async () => {
    await withPage(pages.url(), async (page) => {
      await chooseFiles(page, { 'notes.txt': Buffer.from('notes\r\n') });
      assert.match(await page.textContent('#files-status'),
        /No folder files .*Not folder files, left aside: notes\.txt\./);
      assert.equal(await page.isDisabled('#run'), true);
      assert.equal(await page.isHidden('#folders'), true);
    });
  });

  test('a folder argument that matches nothing stops with error 3', async () => {
    await withPage(pages.url(), async (page) => {
      await chooseFiles(page, { 'mail.sav': example.sav });
      await convert(page, 'OTHER');
      const native = runNative({ 'mail.sav': example.sav }, 'OTHER');
      await expectConsoleLikeNative(page, native);
      assert.match(await exitStatus(page), /^Exit code 3: no files found/);
      assert.match(await page.textContent('#results-status'), /nothing is written back/);
    });
  });

  test('a thousand-message folder: the page stays responsive and lists every message', async () => {
    await withPage(pages.url(), async (page) => {
      const sav = savedFolder(1000, 20);
      await chooseFiles(page, { 'many.sav': sav });
      await waitForFolders(page);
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
      const gap = await page.evaluate(() => {
        clearInterval(window.heartbeat);
        return window.longestGap;
      });
      assert.ok(gap < 250, `the page stood still for ${gap.toFixed(0)} ms`);
      assert.match(await page.textContent('#folder-view-heading'), /^many\.cnf: .*1,000 messages$/);
      const native = runNative({ 'many.sav': sav });
      assertSameFiles(await downloadAll(page), changedFiles(native, { 'many.sav': sav }));
    });
  });

  test('the keyboard alone runs the example and opens a message', async () => {
    await withPage(pages.url(), async (page) => {
      await page.focus('#use-example');
      await page.keyboard.press('Enter');
      await waitForFolders(page);
      await page.focus('#argument');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => /^Exit code 0/.test(document.getElementById('exit-status').textContent));
      await waitForFolders(page);
      await page.focus('#message-table button[aria-label^="Read message 1:"]');
      await page.keyboard.press('Enter');
      assert.equal(await page.evaluate(() => document.getElementById('message-dialog').open), true);
      await page.waitForFunction(() =>
        /^Hello everybody,\n/.test(document.getElementById('message-text').textContent));
      await page.keyboard.press('Escape');
      assert.equal(await page.evaluate(() => document.getElementById('message-dialog').open), false);
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
        'Read message 1: Moving my offline mail from OLX to SPEED 1.40');
    });
  });

  test('the content security policy forbids every request', async () => {
    await withPage(pages.url(), async (page) => {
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
      }, pages.url().replace('refolder.html', 'probe'));
      assert.equal(refused.fetched, 'refused');
      assert.equal(refused.image, 'refused');
      assert.ok(refused.violations.includes('connect-src'), String(refused.violations));
      assert.ok(refused.violations.includes('img-src'), String(refused.violations));
    });
  });
});

describe('the page with a directory (an origin-private one in place of the picker)', () => {
  test('writes the files back, the .cnf before the .idx', async () => {
    await withPage(pages.url(), async (page) => {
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
    await withPage(pages.url(), async (page) => {
      const inputs = { 'mail.sav': example.sav, 'mail.cnf': example.cnf, 'mail.idx': example.idx };
      await putDirectory(page, 'mail', inputs);
      await convert(page, '*', { again: true });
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
    await withPage(pages.url(), async (page) => {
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
    await withPage(pages.url(), async (page) => {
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
    await withPage(pages.url(), async (page) => {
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
        /These files come to 257 MiB, more than the 256 MiB that this page converts at once/);
      assert.equal(await page.isDisabled('#run'), true);
    });
  });
});

describe('the built file opened from the disk', () => {
  test('converts the example through the file input', async () => {
    const opened = await openPage(pages.browser(), pageUrlOfFile());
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
