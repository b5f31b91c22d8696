// The page's frame: formats, names, the API client's errors, looks, layout and keys.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startKelvaro, launchBrowser, openPage, waitHome } from './harness.mjs';

let k, browser;
before(async () => {
  k = await startKelvaro({ files: { 'docs/a.txt': 'hello', 'docs/b.pdf': { size: 4096 } } });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await k?.stop();
});

const LRI = '\u2066', PDI = '\u2069';

test('sizes, counts and dates are formatted as the page shows them', async () => {
  const page = await openPage(browser, k);
  const sizes = [
    [0, '0 B'], [1023, '1023 B'], [1024, '1.00 KB'], [1536, '1.50 KB'], [10239, '10.00 KB'],
    [102400, '100 KB'], [1048575, '1024 KB'], [8000000, '7.63 MB'], [3 * 2 ** 50, '3072 TB'],
    [5 * 2 ** 60, '5242880 TB'],
  ];
  const got = await page.evaluate((xs) => xs.map(([b]) => size(b)), sizes);
  assert.deepEqual(got, sizes.map(([, t]) => LRI + t + PDI));

  assert.equal(await page.evaluate(() => num(1234567)), '1,234,567');
  assert.equal(await page.evaluate(() => num(999)), '999');
  const dates = await page.evaluate(() => {
    const s = new Date(2024, 2, 5, 12, 0, 0).getTime() / 1000;
    const t = new Date(2023, 11, 31, 23, 30, 0).getTime() / 1000;
    return [date(s), date(t), date(0), date(undefined), monthOf(s), monthOf(t)];
  });
  assert.deepEqual(dates, ['5.3.2024', '31.12.2023', '', '', 'מרץ 2024', 'דצמבר 2023']);
  await page.context().close();
});

test('file names keep a short extension apart in a badge', async () => {
  const page = await openPage(browser, k);
  const cases = [
    // name, isDir, shown name, badge
    ['photo.jpeg', false, 'photo', 'JPEG'],
    ['.profile', false, '.profile', null],
    ['backup.2024-01-15', false, 'backup.2024-01-15', null],
    ['a.b', true, 'a.b', null],
    ['תמונה 2.png', false, 'תמונה 2', 'PNG'],
    ['archive.tar.gz', false, 'archive.tar', 'GZ'],
    ['README', false, 'README', null],
  ];
  const got = await page.evaluate((cs) => cs.map(([name, dir]) => {
    const n = nameNode('div', 'x', name, dir);
    const b = n.querySelector('bdi');
    const x = n.querySelector('.ext');
    return [b.textContent, b.dir, x ? x.textContent : null];
  }), cases);
  assert.deepEqual(got, cases.map(([, , shown, badge]) => [shown, 'auto', badge]));
  await page.context().close();
});

test('a failed call carries the server text, "שגיאה" for an empty one, and shows as a failure toast', async () => {
  const page = await openPage(browser, k);
  await page.route('**/api/ping', (r) => r.fulfill({ status: 400, body: '  \n' }));
  await page.route('**/api/status', (r) => r.continue({ headers: { ...r.request().headers(), 'x-token': 'wrong' } }));
  const msgs = await page.evaluate(async () => {
    const out = [];
    for (const p of ['/api/ping', '/api/status']) {
      try { await call(p); out.push('resolved'); } catch (e) { out.push(e.message); }
    }
    return out;
  });
  assert.deepEqual(msgs, ['שגיאה', 'forbidden']);

  await page.evaluate(() => { fail(new Error('אין גישה לתיקייה')); });
  const t = page.locator('#toast');
  await t.waitFor({ state: 'visible' });
  assert.equal(await page.locator('#toastText').textContent(), 'אין גישה לתיקייה');
  assert.equal(await t.evaluate((e) => e.classList.contains('bad')), true);
  await page.evaluate(() => { fail({}); });
  assert.equal(await page.locator('#toastText').textContent(), 'משהו השתבש');
  await page.evaluate(() => { toast('נשמר'); });
  assert.equal(await t.evaluate((e) => e.classList.contains('bad')), false);
  await page.getByRole('button', { name: 'סגירת ההודעה' }).click();
  assert.equal(await t.isHidden(), true);
  await page.context().close();
});

test('the chosen look is stored and applied again after a reload', async () => {
  const page = await openPage(browser, k);
  const btn = page.locator('#themeBtn');
  assert.equal(await page.evaluate(() => document.body.classList.contains('calm')), false);
  assert.equal(await btn.getAttribute('aria-pressed'), 'false');
  assert.equal(await page.locator('#themeTxt').textContent(), 'עיצוב רגוע');

  const saved = page.waitForResponse((r) => r.url().endsWith('/api/theme'));
  await btn.click();
  assert.equal((await saved).status(), 200);
  assert.equal(await page.evaluate(() => document.body.classList.contains('calm')), true);
  assert.equal(await btn.getAttribute('aria-pressed'), 'true');
  assert.equal(await page.locator('#themeTxt').textContent(), 'עיצוב צבעוני');
  const settings = fs.readFileSync(path.join(k.dir, 'config', 'Kelvaro', 'settings.json'), 'utf8');
  assert.equal(JSON.parse(settings).theme, 'calm');

  // The stored look is applied without being saved again.
  let themeCalls = 0;
  page.on('request', (r) => { if (r.url().endsWith('/api/theme')) themeCalls++; });
  await page.reload();
  await waitHome(page);
  assert.equal(await page.evaluate(() => document.body.classList.contains('calm')), true);
  assert.equal(await page.locator('#themeTxt').textContent(), 'עיצוב צבעוני');
  assert.equal(themeCalls, 0);

  const back = page.waitForResponse((r) => r.url().endsWith('/api/theme'));
  await btn.click();
  await back;
  assert.equal(await page.evaluate(() => document.body.classList.contains('calm')), false);
  await page.context().close();
});

test('at 1000 px the menu shows icons only and the analysis stacks its columns', async () => {
  for (const [width, narrow] of [[1000, true], [1001, false]]) {
    const page = await openPage(browser, k, { width, height: 800 });
    const side = await page.locator('#side').boundingBox();
    assert.equal(Math.round(side.width), narrow ? 72 : 236, `menu width at ${width}`);
    assert.equal(await page.locator('#side .t').first().isVisible(), !narrow);
    assert.equal(await page.locator('#side .sec').first().isVisible(), !narrow);
    assert.equal(await page.locator('#themeTxt').isVisible(), !narrow);
    assert.equal(await page.locator('#side [data-nav=images] .ic').isVisible(), true);

    await page.evaluate((root) => openAna(root), k.root);
    await page.locator('#v-ana .tm').waitFor();
    const map = await page.locator('#v-ana .tmcol').boundingBox();
    const list = await page.locator('#v-ana .alist').boundingBox();
    if (narrow) assert.ok(list.y >= map.y + map.height, 'list under the treemap');
    else {
      assert.ok(Math.abs(list.y - map.y) < 1, 'side by side');
      assert.ok(map.x > list.x, 'treemap column on the right');
    }
    await page.context().close();
  }
});

test('Escape closes the topmost layer only: confirmation, then preview, then about', async () => {
  const page = await openPage(browser, k);
  const file = { path: path.join(k.root, 'docs', 'a.txt'), name: 'a.txt', size: 5, mod: 0, cat: 'docs' };
  await page.evaluate((f) => { preview(f); askDelete([f]); }, file);
  assert.equal(await page.locator('#confirm').isVisible(), true);
  assert.equal(await page.locator('#pv').isVisible(), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#confirm').isHidden(), true);
  assert.equal(await page.locator('#pv').isVisible(), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#pv').isHidden(), true);

  await page.locator('#aboutBtn').click();
  assert.equal(await page.locator('#about').isVisible(), true);
  assert.equal(await page.locator('#aboutX').isVisible(), true);
  assert.equal(await page.locator('#firstRun').isHidden(), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#about').isHidden(), true);

  // Under the about dialog nothing else reacts; with the preview over it, the preview goes first.
  await page.locator('#aboutBtn').click();
  await page.evaluate((f) => preview(f), file);
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#pv').isHidden(), true);
  assert.equal(await page.locator('#about').isVisible(), true);
  await page.locator('#aboutX').click();
  assert.equal(await page.locator('#about').isHidden(), true);
  await page.context().close();
});

test('the frame: menu entries, footer credit, about texts filled by the server', async () => {
  const page = await openPage(browser, k);
  const navs = await page.locator('#side button').evaluateAll((bs) => bs.map((b) => b.dataset.nav));
  assert.deepEqual(navs, ['home', 'ana', 'images', 'video', 'audio', 'docs', 'archives', 'apps', 'downloads',
    'recent', 'large', 'dupes']);
  assert.equal(await page.locator('#side [aria-current=page]').getAttribute('data-nav'), 'home');
  assert.equal(await page.locator('#side .sec').allTextContents().then((t) => t.join('|')), 'הקבצים שלי|פינוי מקום');
  // The two documents were scanned: the menu counts them.
  assert.equal(await page.locator('#side [data-nav=docs] .n').textContent(), '2');
  assert.equal(await page.locator('#side [data-nav=images] .n').textContent(), '');

  const link = page.getByRole('link', { name: 'נבנה על ידי Olmarin. לכל המערכות החינמיות' });
  assert.equal(await link.getAttribute('href'), 'https://olmarin.example/');
  assert.equal(await link.getAttribute('target'), '_blank');
  assert.equal(await link.getAttribute('rel'), 'noopener');

  assert.equal(await page.title(), 'Kelvaro | Olmarin');
  assert.equal((await page.locator('#abT').textContent()).trim(), 'Kelvaro');
  const last = await page.locator('#about .box > p').last().textContent();
  assert.match(last, /1\.1\.0/);
  assert.doesNotMatch(await page.content(), /__(TITLE|TOKEN|SEP|VERSION|EMBLEM|LOGO)__/);
  assert.equal(await page.evaluate(() => SEP), '/');
  assert.deepEqual(page.errors || [], []);
  await page.context().close();
});

test('a failed start-up call shows its message and draws nothing, polls nothing', async () => {
  const context = await browser.newContext({ viewport: { width: 1320, height: 900 } });
  const page = await context.newPage();
  const asked = [];
  page.on('request', (r) => asked.push(new URL(r.url()).pathname));
  await page.route('**/api/state', (r) => r.fulfill({ status: 400, body: 'השרת לא מוכן\n' }));
  await page.goto(k.base);
  await page.locator('#toast').waitFor({ state: 'visible' });
  assert.equal(await page.locator('#toastText').textContent(), 'השרת לא מוכן');
  assert.equal(await page.locator('#v-home').evaluate((h) => h.childElementCount), 0);
  assert.equal(await page.locator('#side button').count(), 12, 'the menu is built before the call');
  await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
  assert.equal(asked.includes('/api/status'), false);
  await context.close();
});

test('a failed save of the look changes nothing on screen and shows nothing', async () => {
  const page = await openPage(browser, k);
  await page.route('**/api/theme', (r) => r.fulfill({ status: 400, body: 'no\n' }));
  const answered = page.waitForResponse((r) => r.url().endsWith('/api/theme'));
  await page.locator('#themeBtn').click();
  await answered;
  await page.evaluate(() => new Promise((r) => setTimeout(r)));
  assert.equal(await page.evaluate(() => document.body.classList.contains('calm')), true);
  assert.equal(await page.locator('#toast').isHidden(), true);
  await page.context().close();
});

test('the ping runs every 10 s from the start of the script and never shows a failure', async () => {
  const context = await browser.newContext();
  // Record the intervals the page sets up, before its script runs.
  await context.addInitScript(() => {
    const real = window.setInterval;
    window.intervals = [];
    window.setInterval = (f, ms, ...rest) => { window.intervals.push({ f, ms }); return real(f, ms, ...rest); };
  });
  const page = await context.newPage();
  await page.goto(k.base);
  await waitHome(page);
  assert.deepEqual(await page.evaluate(() => window.intervals.map((i) => i.ms)), [10000]);
  for (const status of [200, 500]) {
    if (status === 500) await page.route('**/api/ping', (r) => r.fulfill({ status, body: 'down' }));
    const pinged = page.waitForResponse((r) => r.url().endsWith('/api/ping'));
    await page.evaluate(() => window.intervals[0].f());
    assert.equal((await pinged).status(), status);
  }
  await page.evaluate(() => new Promise((r) => setTimeout(r)));
  assert.equal(await page.locator('#toast').isHidden(), true);
  await context.close();
});
