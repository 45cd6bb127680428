// The page in headless Chromium checking folders: each folder's findings beside it as the native
// refolder-mail check finds them, and the question before converting messages a second time.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  chooseFiles, downloadAll, example, runNative, runNativeMail, useBrowser, waitForFolders,
} from './support.mjs';

const { withPage } = useBrowser();

// The findings the page shows beside each folder: {path: [{weight, kind, text, advice}]}.
function shownFindings(page) {
  return page.$$eval('#folder-table tbody tr', (rows) => Object.fromEntries(rows.map((row) => [
    row.cells[0].textContent,
    [...row.querySelectorAll('li')].map((item) => ({
      weight: item.dataset.weight, kind: item.dataset.kind,
      text: item.querySelector('.finding-text').textContent,
      advice: item.querySelector('.finding-advice')?.textContent,
    })),
  ])));
}

describe('check', () => {
  test('each folder shows its findings with what to do, as refolder-mail check finds them', async () => {
    // A SPEED folder whose index counts one message more than it holds, and a leftover beside
    // the example's OLX folder.
    const idx = Buffer.from(example.idx.toString('latin1').replace(/^00004/, '00005'), 'latin1');
    const files = { 'mail.sav': example.sav, 'mail.tmp': Buffer.from('left\r\n'),
      'other.cnf': example.cnf, 'other.idx': idx };
    await withPage(async (page) => {
      await chooseFiles(page, files);
      await waitForFolders(page);
      const checked = JSON.parse(runNativeMail(files,
        ['check', '--json', 'mail.sav', 'other.cnf', 'other.idx']).output.toString('utf8'));
      const want = Object.fromEntries(checked.folders.map((folder) => [folder.path,
        folder.findings.map(({ weight, kind, text, advice }) => ({ weight, kind, text, advice }))]));
      const shown = await shownFindings(page);
      // The listing's own problems stand beside the check's.
      for (const findings of Object.values(shown)) {
        for (let i = findings.length - 1; i >= 0; i--) {
          if (findings[i].weight === 'problem') findings.splice(i, 1);
        }
      }
      assert.deepEqual(shown, want);
      assert.ok(want['mail.sav'].length > 0 && want['other.cnf'].length > 0, JSON.stringify(want));
    });
  });

  for (const answer of ['no', 'yes']) {
    test(`converted already: the Convert button says how many and asks; answered ${answer}`, async () => {
      const inputs = { 'mail.sav': example.sav, 'mail.cnf': example.cnf, 'mail.idx': example.idx };
      await withPage(async (page) => {
        await chooseFiles(page, inputs);
        await waitForFolders(page);
        assert.equal(await page.textContent('#run'), 'Convert again (4 of 4 messages converted already)');
        // A folder that the argument does not take asks nothing.
        await page.fill('#argument', 'OTHER');
        assert.equal(await page.textContent('#run'), 'Convert');
        await page.fill('#argument', 'M*');
        await page.click('#run');
        await page.waitForFunction(() => document.getElementById('again-dialog').open);
        const [finding] = JSON.parse(runNativeMail(inputs, ['check', '--json', 'mail.sav'])
          .output.toString('utf8')).folders[0].findings.filter((each) => each.in !== undefined);
        assert.equal(finding.in, 4);
        const asked = await page.textContent('#again-text');
        assert.ok(asked.includes(`mail.sav: ${finding.text}.`), asked);
        assert.match(asked, /so these would be there twice/);
        await page.click(answer === 'yes' ? '#again-yes' : '#again-no');
        await page.waitForFunction(() => /^(Exit code|Nothing was converted)/
          .test(document.getElementById('exit-status').textContent));
        if (answer === 'no') {
          assert.equal(await page.textContent('#exit-status'), 'Nothing was converted.');
          assert.equal(await page.textContent('#console'), '');
          assert.equal(await page.isHidden('#results'), true);
          return;
        }
        // The converter appends as it always did: the messages are there twice.
        const native = runNative(inputs, 'M*');
        assert.match(await page.textContent('#console'), /added {2}4 message\(s\) to {2}4, for a total of {2}8/);
        const files = await downloadAll(page);
        assert.ok(files['mail.cnf'].equals(native.files['mail.cnf']));
        assert.ok(files['mail.idx'].equals(native.files['mail.idx']));
      });
    });
  }
});
