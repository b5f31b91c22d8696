// The first run: the about dialog asks for the terms before the first scan.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startKelvaro, launchBrowser, openPage } from './harness.mjs';

let k, browser;
before(async () => {
  k = await startKelvaro({ accepted: false, scan: false });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await k?.stop();
});

test('the first run asks for the terms and only acceptance closes the dialog', async () => {
  const page = await openPage(browser, k);
  const about = page.locator('#about');
  const start = page.locator('#start');
  // Drawn over the home view, which is there underneath.
  assert.equal(await about.isVisible(), true);
  assert.equal(await page.locator('#v-home .scan').isVisible(), true);
  assert.equal(await page.locator('#firstRun').isVisible(), true);
  assert.equal(await page.locator('#aboutX').isHidden(), true);
  assert.equal(await page.getByRole('dialog').getAttribute('aria-labelledby'), 'abT');

  await page.keyboard.press('Escape');
  assert.equal(await about.isVisible(), true, 'Escape does nothing');
  await page.mouse.click(5, 5);
  assert.equal(await about.isVisible(), true, 'the backdrop does nothing');

  assert.equal(await start.isDisabled(), true);
  await page.locator('#agree').check();
  assert.equal(await start.isEnabled(), true);
  await page.locator('#agree').uncheck();
  assert.equal(await start.isDisabled(), true);
  await page.locator('#agree').check();

  // A refused acceptance: a failure toast, and the dialog stays as it was.
  await page.route('**/api/accept', (r) => r.fulfill({ status: 400, body: 'לא ניתן לשמור את ההגדרות\n' }));
  await start.click();
  await page.locator('#toast').waitFor({ state: 'visible' });
  assert.equal(await page.locator('#toastText').textContent(), 'לא ניתן לשמור את ההגדרות');
  assert.equal(await about.isVisible(), true);
  assert.equal(await page.locator('#agree').isChecked(), true);
  assert.equal(await start.isEnabled(), true);
  await page.unroute('**/api/accept');

  // Accepted: the dialog closes and a poll shows the scan the server started.
  const polled = page.waitForRequest((r) => r.url().endsWith('/api/status'));
  await start.click();
  await about.waitFor({ state: 'hidden' });
  await polled;
  await page.waitForFunction(() => /^(סורקים את המחשב|הסריקה הסתיימה)/.test(document.querySelector('.scan .s1').textContent));
  await k.api('/api/stop');
  const settings = JSON.parse(fs.readFileSync(path.join(k.dir, 'config', 'Kelvaro', 'settings.json'), 'utf8'));
  assert.equal(settings.accepted, true);

  // Opened later from the header: the normal mode, closed by Escape.
  await page.locator('#aboutBtn').click();
  assert.equal(await about.isVisible(), true);
  assert.equal(await page.locator('#firstRun').isHidden(), true);
  assert.equal(await page.locator('#aboutX').isVisible(), true);
  await page.keyboard.press('Escape');
  assert.equal(await about.isHidden(), true);
  await page.context().close();
});

test('once accepted, a new page opens without the dialog', async () => {
  const page = await openPage(browser, k);
  assert.equal(await page.locator('#about').isHidden(), true);
  await page.context().close();
});
