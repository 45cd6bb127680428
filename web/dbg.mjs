import { launch } from './tests/support.mjs';
const browser = await launch();
for (let i = 0; i < 3; i++) {
const page = await browser.newPage();
page.on('console', (m) => console.log(m.text()));
await page.goto('file:///work/wt/browser/build/web/dbg.html');
await page.setInputFiles('#file-input', '/work/wt/browser/build/bench/work/data/w1/mail.sav');
const t = await page.evaluate(() => performance.now());
await page.click('#run');
await page.waitForSelector('#downloads a');
console.log('total', await page.evaluate((t) => performance.now() - t, t));
await page.close();
}
await browser.close();
