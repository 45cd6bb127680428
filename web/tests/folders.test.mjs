// The page in headless Chromium opening folders without converting them: the folders and their
// messages as the native refolder-mail lists and shows them, the search and the sorting, a folder
// of 20,000 messages, and names that the browser changes on download.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';
import { unzipSync } from 'fflate';
import {
  chooseFiles, example, folderRows, messageRows, readMessage, rowsOfListing, runNative,
  runNativeMail, savedFolder, useBrowser, waitForFolders,
} from './support.mjs';

const { withPage } = useBrowser();

function nativeJson(files, args) {
  return JSON.parse(runNativeMail(files, args).output.toString('utf8'));
}

// A saved folder of these messages: [from, to, subject, date or null].
function olxFolder(messages) {
  let text = 'Saved by OLX\r\n';
  for (const [from, to, subject, date] of messages) {
    text += `|OLX$SOM|\r\nFrom: ${from}\r\nTo: ${to}\r\nSubject: ${subject}\r\n` +
      `${date ? `Date: ${date}\r\n` : ''}\r\nThe body of ${subject}.\r\n`;
  }
  return Buffer.from(text, 'latin1');
}

const entries = async (page) => (await messageRows(page)).map((row) => row[0]);

describe('folders opened without converting', () => {
  test('a SPEED folder opens by itself, and its messages read as refolder-mail shows them', async () => {
    await withPage(async (page) => {
      const files = { 'mail.cnf': example.cnf, 'mail.idx': example.idx };
      await chooseFiles(page, files);
      await waitForFolders(page);
      assert.deepEqual(await folderRows(page), [['mail.cnf', 'SPEED (.cnf and .idx)', '4']]);
      assert.equal(await page.textContent('#folder-view-heading'),
        'mail.cnf: SPEED (.cnf and .idx), 4 messages');
      const [listed] = nativeJson(files, ['list', '--json', 'mail.cnf', 'mail.idx']).folders;
      assert.deepEqual(await messageRows(page), rowsOfListing(listed));
      const { header, body } = await readMessage(page, 1);
      const [shown] = nativeJson(files, ['show', '--json', 'mail.cnf', '1']).messages;
      assert.equal(body, shown.body);
      assert.equal(header.Subject, 'Moving my offline mail from OLX to SPEED 1.40');
      assert.equal(header.Date, '1994-09-14 13:45');
      await page.keyboard.press('Escape');
      // Nothing was converted, and nothing is offered to download.
      assert.equal(await page.textContent('#console'), '');
      assert.equal(await page.isHidden('#results'), true);
    });
  });

  test('the OLX and the SPEED folder of one name side by side, each opened', async () => {
    await withPage(async (page) => {
      const files = { 'mail.sav': example.sav, 'mail.cnf': example.cnf, 'mail.idx': example.idx };
      await chooseFiles(page, files);
      await waitForFolders(page);
      assert.deepEqual(await folderRows(page), [
        ['mail.sav', 'OLX (.sav)', '4'], ['mail.cnf', 'SPEED (.cnf and .idx)', '4'],
      ]);
      assert.equal(await page.isHidden('#folder-view'), true);
      await page.click('button[aria-label="Open mail.sav"]');
      const [listed] = nativeJson(files, ['list', '--json', 'mail.sav']).folders;
      assert.deepEqual(await messageRows(page), rowsOfListing(listed));
      const { body } = await readMessage(page, 3);
      assert.equal(body, 'This note was saved without any header lines.\n');
      await page.keyboard.press('Escape');
      await page.click('button[aria-label="Open mail.cnf"]');
      assert.match(await page.textContent('#folder-view-heading'), /^mail\.cnf: /);
    });
  });

  test('sorted by date, from and subject, and searched in from, to and subject', async () => {
    await withPage(async (page) => {
      await chooseFiles(page, {
        'sorted.sav': olxFolder([
          ['Carol', 'All', 'beta', '1994-09-14,13:00'],
          ['alice', 'Dave', 'Alpha', '1993-01-02,08:00'],
          ['Bob', 'All', 'gamma', null],
          ['Erin', 'Bob Smith', 'Delta news', '1995-05-05,05:05'],
        ]),
      });
      await waitForFolders(page);
      assert.deepEqual(await entries(page), ['1', '2', '3', '4']);
      const sortBy = (column) => page.click(`#message-table th[data-sort="${column}"] button`);
      const cases = [
        // [column clicked, the order then, aria-sort]
        ['date', ['2', '1', '4', '3'], 'ascending'],  // undated last
        ['date', ['4', '1', '2', '3'], 'descending'],  // and last also this way
        ['from', ['2', '3', '1', '4'], 'ascending'],  // whatever the letter case
        ['from', ['4', '1', '3', '2'], 'descending'],
        ['subject', ['2', '1', '4', '3'], 'ascending'],
        ['entry', ['1', '2', '3', '4'], 'ascending'],
      ];
      for (const [column, order, sort] of cases) {
        await sortBy(column);
        assert.deepEqual(await entries(page), order, `sorted by ${column}`);
        assert.equal(await page.getAttribute(`#message-table th[data-sort="${column}"]`,
          'aria-sort'), sort);
      }
      const searches = [
        ['bob', ['3', '4'], '2 messages of 4 match'],  // from and to
        ['NEWS', ['4'], '1 message of 4 match'],  // the subject, whatever the letter case
        ['dave', ['2'], '1 message of 4 match'],
        ['nobody', [], '0 messages of 4 match'],
        ['', ['1', '2', '3', '4'], '4 messages'],
      ];
      for (const [query, found, count] of searches) {
        await page.fill('#message-search', query);
        assert.deepEqual(await entries(page), found, `searched for ${query}`);
        assert.equal(await page.textContent('#message-count'), count);
      }
      // A search keeps the order chosen.
      await sortBy('subject');
      await sortBy('subject');
      await page.fill('#message-search', 'a');
      assert.deepEqual(await entries(page), ['3', '4', '1', '2']);
    });
  });

  test('20,000 messages: listed whole, only the rows in view made, every one reachable', async () => {
    const converted = runNative({ 'big.sav': savedFolder(20_000, 1) }).files;
    const files = { 'big.cnf': converted['big.cnf'], 'big.idx': converted['big.idx'] };
    await withPage(async (page) => {
      await chooseFiles(page, files);
      await waitForFolders(page);
      assert.deepEqual(await folderRows(page), [['big.cnf', 'SPEED (.cnf and .idx)', '20,000']]);
      assert.equal(await page.textContent('#message-count'), '20,000 messages');
      const made = await page.locator('#message-table tbody tr.message').count();
      assert.ok(made > 5 && made < 100, `${made} rows made`);
      const scrollToEnd = () => page.evaluate(() => new Promise((resolve) => {
        const scroller = document.getElementById('message-scroll');
        scroller.scrollTop = scroller.scrollHeight;
        requestAnimationFrame(() => requestAnimationFrame(resolve));
      }));
      await scrollToEnd();
      const rows = await messageRows(page);
      assert.deepEqual(rows.at(-1).slice(0, 5),
        ['20000', 'unread', '1994-09-14', '13:20', 'Sender 20000']);
      assert.ok(rows.length < 100);
      const { body } = await readMessage(page, 20000);
      assert.equal(body, 'Line 0 of message 20000.\n');
      await page.keyboard.press('Escape');

      await page.click('#message-table th[data-sort="subject"] button');
      await page.click('#message-table th[data-sort="subject"] button');
      assert.deepEqual((await messageRows(page))[0].slice(0, 1), ['20000']);
      await page.fill('#message-search', 'sender 1999');
      assert.equal(await page.textContent('#message-count'), '11 messages of 20,000 match');
      assert.deepEqual(await entries(page),
        ['19999', '19998', '19997', '19996', '19995', '19994', '19993', '19992', '19991', '19990',
          '1999']);
    });
  });
});

describe('names that the browser changes', () => {
  test('a name that begins with ~: the page says so beside the link, the zip keeps it', async () => {
    await withPage(async (page) => {
      const inputs = { '~mail.sav': example.sav };
      await chooseFiles(page, inputs);
      await waitForFolders(page);
      await page.click('#run');
      await page.waitForFunction(() => /^Exit code 0/.test(document.getElementById('exit-status').textContent));
      const native = runNative(inputs);
      assert.deepEqual(Object.keys(native.files).sort(), ['~mail.cnf', '~mail.idx', '~mail.sav']);
      const notes = await page.$$eval('#downloads li', (items) => items.map((item) =>
        [item.querySelector('a').getAttribute('download'), item.querySelector('.renamed')?.textContent]));
      assert.deepEqual(notes.map(([name]) => name), ['~mail.cnf', '~mail.idx']);
      for (const [name, note] of notes) {
        assert.match(note, new RegExp(`may save this file as _${name.slice(1).replace('.', '\\.')}`));
        assert.match(note, /SPEED finds no folder of another name.*the zip below, which keep the name/);
      }
      // What Chromium does with the name, which the note is for.
      const [download] = await Promise.all([page.waitForEvent('download'),
        page.click('#downloads a >> nth=0')]);
      assert.equal(download.suggestedFilename(), '_mail.cnf');
      assert.ok(readFileSync(await download.path()).equals(native.files['~mail.cnf']));
      const [zip] = await Promise.all([page.waitForEvent('download'), page.click('#download-zip')]);
      const zipped = unzipSync(readFileSync(await zip.path()));
      assert.deepEqual(Object.keys(zipped).sort(), ['~mail.cnf', '~mail.idx']);
      assert.ok(Buffer.from(zipped['~mail.idx']).equals(native.files['~mail.idx']));
      // An export of the folder made is named for it, and said to be renamed too.
      const [mbox] = await Promise.all([page.waitForEvent('download'),
        page.click('#export button[data-format="mbox"]')]);
      assert.equal(mbox.suggestedFilename(), '_mail.mbox');
      assert.match(await page.textContent('#export-downloads .renamed'),
        /may save this file as _mail\.mbox/);
    });
  });
});
