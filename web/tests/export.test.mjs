// The page in headless Chromium exporting folders: each format's bytes against what the native
// refolder-mail writes on Linux from the same files, with the zip entries dated as its files.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';
import { unzipSync } from 'fflate';
import {
  chooseFiles, example, runNative, runNativeMail, savedFolder, useBrowser, waitForFolders,
} from './support.mjs';

const { withPage } = useBrowser();

// Exports the open folder in format; gives the download's name and bytes.
async function exportOpen(page, format) {
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: 120_000 }),
    page.click(`#export button[data-format="${format}"]`)]);
  return { name: download.suggestedFilename(), data: readFileSync(await download.path()) };
}

// The files and directories under out that the native export wrote: {path: {data, time}},
// a directory as {path/: null}.
function nativeExport(files, format, path, charset = '437') {
  const run = runNativeMail(files, ['export', `--${format}`, '--charset', charset, 'out', path]);
  assert.equal(run.code, 0, run.errors);
  const tree = {};
  for (const [name, file] of Object.entries(run.files)) {
    if (name.startsWith('out/') && name !== 'out/') tree[name.slice(4)] = file;
  }
  return tree;
}

// A zip's entries as the native tree: each entry's bytes, and its time from the extended
// timestamp (seconds since 1970) that the page puts beside the zip's own local date and time.
function treeOfZip(data) {
  const tree = {};
  const times = entryTimes(data);
  for (const [name, bytes] of Object.entries(unzipSync(data))) {
    tree[name] = name.endsWith('/') ? null : { data: Buffer.from(bytes), time: times[name] };
  }
  return tree;
}

// The extended timestamp of each entry of the central directory, in milliseconds.
function entryTimes(zip) {
  const times = {};
  let at = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  const entries = zip.readUInt16LE(at + 10);
  at = zip.readUInt32LE(at + 16);
  for (let i = 0; i < entries; i++) {
    const nameLength = zip.readUInt16LE(at + 28);
    const extraLength = zip.readUInt16LE(at + 30);
    const commentLength = zip.readUInt16LE(at + 32);
    const name = zip.toString('utf8', at + 46, at + 46 + nameLength);
    for (let extra = at + 46 + nameLength; extra < at + 46 + nameLength + extraLength;) {
      const id = zip.readUInt16LE(extra);
      const size = zip.readUInt16LE(extra + 2);
      if (id === 0x5455 && zip[extra + 4] & 1) times[name] = zip.readUInt32LE(extra + 5) * 1000;
      extra += 4 + size;
    }
    at += 46 + nameLength + extraLength + commentLength;
  }
  return times;
}

// The zip's own date and time of each entry of the central directory: [year, month, day, hour,
// minute, second].
function dosTimes(zip) {
  const times = {};
  let at = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  const entries = zip.readUInt16LE(at + 10);
  at = zip.readUInt32LE(at + 16);
  for (let i = 0; i < entries; i++) {
    const time = zip.readUInt16LE(at + 12);
    const date = zip.readUInt16LE(at + 14);
    const nameLength = zip.readUInt16LE(at + 28);
    const name = zip.toString('utf8', at + 46, at + 46 + nameLength);
    times[name] = [(date >> 9) + 1980, (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63,
      (time & 31) * 2];
    at += 46 + nameLength + zip.readUInt16LE(at + 30) + zip.readUInt16LE(at + 32);
  }
  return times;
}

function assertSameTree(got, want) {
  assert.deepEqual(Object.keys(got).sort(), Object.keys(want).sort());
  for (const [name, file] of Object.entries(want)) {
    if (file === null) {
      assert.equal(got[name], null, `${name} is a directory`);
      continue;
    }
    assert.ok(got[name].data.equals(file.data), `${name} differs`);
    assert.equal(got[name].time, file.time, `${name} has another time`);
  }
}

describe('export', () => {
  test('mbox, .eml and Maildir of the example, byte for byte as on Linux', async () => {
    await withPage(async (page) => {
      const files = { 'mail.sav': example.sav, 'mail.cnf': example.cnf, 'mail.idx': example.idx };
      await chooseFiles(page, files);
      await waitForFolders(page);
      for (const path of ['mail.cnf', 'mail.sav']) {
        await page.click(`button[aria-label="Open ${path}"]`);
        const mbox = await exportOpen(page, 'mbox');
        assert.equal(mbox.name, 'mail.mbox');
        assert.ok(mbox.data.equals(nativeExport(files, 'mbox', path)['mail.mbox'].data), `${path} mbox`);
        for (const format of ['eml', 'maildir']) {
          const zip = await exportOpen(page, format);
          assert.equal(zip.name, `mail-${format}.zip`);
          assertSameTree(treeOfZip(zip.data), nativeExport(files, format, path));
        }
      }
      // Each entry's own date and time, which unzip reads as local time where the zip has no
      // extended timestamp, is the message's in the zone the page ran in.
      const zip = await exportOpen(page, 'eml');
      const local = dosTimes(zip.data)['mail/00002.eml'];
      const when = new Date(nativeExport(files, 'eml', 'mail.sav')['mail/00002.eml'].time);
      assert.deepEqual(local, [when.getFullYear(), when.getMonth() + 1, when.getDate(),
        when.getHours(), when.getMinutes(), when.getSeconds()]);
      assert.match(await page.textContent('#export-status'), /^Exported mail\.sav:/);
    });
  });

  test('the code page chosen goes to the export', async () => {
    await withPage(async (page) => {
      const sav = Buffer.from('|OLX$SOM|\r\nFrom: J\x81rgen\r\nSubject: Gr\x81\xE1e\r\n\r\nb\x81dy\r\n', 'latin1');
      await chooseFiles(page, { 'cp.sav': sav });
      await waitForFolders(page);
      await page.selectOption('#charset', '866');
      await waitForFolders(page);
      const mbox = await exportOpen(page, 'mbox');
      const want = nativeExport({ 'cp.sav': sav }, 'mbox', 'cp.sav', '866')['cp.mbox'].data;
      assert.ok(mbox.data.equals(want));
      assert.match(mbox.data.toString('utf8'), /bБdy/);
    });
  });

  test('a thousand messages of a SPEED folder to each format', async () => {
    const converted = runNative({ 'many.sav': savedFolder(1000, 3) }).files;
    const files = { 'many.cnf': converted['many.cnf'], 'many.idx': converted['many.idx'] };
    await withPage(async (page) => {
      await chooseFiles(page, files);
      await waitForFolders(page);
      const mbox = await exportOpen(page, 'mbox');
      assert.ok(mbox.data.equals(nativeExport(files, 'mbox', 'many.cnf')['many.mbox'].data));
      for (const format of ['eml', 'maildir']) {
        assertSameTree(treeOfZip((await exportOpen(page, format)).data),
          nativeExport(files, format, 'many.cnf'));
      }
    });
  });
});
