// The category and search view against the real program: the gallery with its month
// headings, lazy thumbnails, paging by 300 with the "load more" marker, the selection
// bar, empty states, and replies that arrive after another list was opened.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKelvaro, launchBrowser, openPage } from './harness.mjs';
import { jpegBytes, dayAt, catReady, shot } from './fixtures.mjs';

let k, browser;
const PHOTOS = 200;
const BULK = 301;
// Three months, newest first as the server orders by date.
const MONTHS = [[2024, 5, 'מאי 2024'], [2024, 3, 'מרץ 2024'], [2023, 11, 'נובמבר 2023']];

before(async () => {
  browser = await launchBrowser();
  const jpeg = await jpegBytes(browser);
  const files = {};
  for (let i = 0; i < PHOTOS; i++) {
    const [y, m] = MONTHS[i % 3];
    files[`photos/p${String(i).padStart(3, '0')}.jpg`] = { data: jpeg, mtime: dayAt(y, m, 1 + (i % 27)) };
  }
  for (let i = 0; i < BULK; i++) files[`bulk/bulk${String(i).padStart(3, '0')}.csv`] = { size: 1000 + i, mtime: dayAt(2024, 1, 2) };
  k = await startKelvaro({ files });
});

after(async () => {
  await browser?.close();
  await k?.stop();
});

async function fresh() {
  return openPage(browser, k);
}

async function openImages(page) {
  await page.click('#side [data-nav="images"]');
  await catReady(page, 'images');
}

test('images open as a gallery grouped by month; size order drops the headings', async () => {
  const page = await fresh();
  await openImages(page);
  const heads = await page.$$eval('#catBody .cmonth', (hs) => hs.map((h) => h.textContent));
  assert.deepEqual(heads, MONTHS.map((m) => m[2]));
  assert.equal(await page.$eval('#catSort', (s) => s.value), 'date');
  assert.match(await page.textContent('#catTitle'), new RegExp(`תמונות.*${PHOTOS} קבצים · `));
  // Every cell sits under the heading of its month.
  const perGrid = await page.$$eval('#catBody .cgrid', (gs) => gs.map((g) => g.children.length));
  assert.deepEqual(perGrid, [67, 67, 66]);

  await page.selectOption('#catSort', 'size');
  await catReady(page, 'images', { sort: 'size' });
  assert.equal(await page.locator('#catBody .cmonth').count(), 0);
  assert.equal(await page.locator('#catBody .cgrid').count(), 1);
  assert.equal(await page.locator('#catBody .cell').count(), PHOTOS);

  await page.click('.cswitch button:has-text("רשימה")');
  assert.equal(await page.locator('#catBody .frow').count(), PHOTOS);
  assert.equal(await page.locator('#catBody .cell').count(), 0);
  assert.equal(await page.getAttribute('.cswitch button:has-text("רשימה")', 'aria-pressed'), 'true');
  assert.equal(await page.getAttribute('.cswitch button:has-text("גלריה")', 'aria-pressed'), 'false');
  await page.context().close();
});

test('thumbnails are asked for only near the view, each once', async () => {
  const page = await fresh();
  const asked = [];
  page.on('request', (r) => { if (r.url().includes('/thumb?')) asked.push(r.url()); });
  await openImages(page);
  await page.waitForFunction(() => document.querySelectorAll('#catBody .cimg.on').length > 0);
  await page.waitForTimeout(300);
  const first = asked.length;
  await shot(page, 'gallery');
  assert.ok(first > 0 && first < PHOTOS / 2, `asked ${first} of ${PHOTOS} at the top`);
  const lastSrc = await page.$eval('#catBody .cgrid:last-child .cell:last-child img', (i) => i.dataset.src);

  // Scroll down in steps so every part of the gallery passes the view once.
  for (let i = 0; i < 40; i++) {
    await page.$eval('#main', (m) => m.scrollBy({ top: 500, behavior: 'instant' }));
    await page.waitForTimeout(40);
  }
  await page.waitForFunction(() => {
    const m = document.getElementById('main');
    return m.scrollTop + m.clientHeight >= m.scrollHeight - 2;
  });
  await page.waitForTimeout(300);
  await page.$eval('#main', (m) => m.scrollTo({ top: 0, behavior: 'instant' }));
  await page.waitForTimeout(300);
  assert.ok(asked.length > first, 'scrolling asks for the pictures further down');
  assert.ok(asked.length <= PHOTOS);
  assert.equal(new Set(asked).size, asked.length, 'no picture is asked for twice');
  assert.ok(asked.some((u) => u.endsWith(lastSrc)), 'the last cell was loaded');
  await page.context().close();
});

test('301 matches: 300 rows and the marker; scrolling loads the last one', async () => {
  const page = await fresh();
  await page.fill('#gq', '  bulk ');
  await page.press('#gq', 'Enter');
  await catReady(page, 'search', { q: 'bulk' });
  assert.equal(await page.locator('#catBody .frow').count(), 300);
  assert.equal(await page.textContent('#catBody .cmore'), 'טוען עוד...');
  assert.ok((await page.textContent('#catTitle')).startsWith('חיפוש: "bulk"'));
  assert.equal(await page.locator('.cfilter').count(), 0, 'a search has no filter field');
  assert.equal(await page.inputValue('#gq'), '  bulk ', 'the header field keeps its text');

  // Select one, then everything shown: only the 300 loaded records.
  await page.click('#catBody .frow:first-child .tick');
  assert.match(await page.textContent('#selbar'), /נבחרו 1 · /);
  await page.click('#selbar button:has-text("בחירת כל המוצגים")');
  assert.match(await page.textContent('#selbar'), /נבחרו 300 · /);
  assert.equal(await page.locator('#catBody .frow.sel').count(), 300);

  await page.$eval('#main', (m) => m.scrollTo({ top: m.scrollHeight, behavior: 'instant' }));
  await page.waitForFunction(() => document.querySelectorAll('#catBody .frow').length === 301);
  assert.equal(await page.locator('#catBody .cmore').count(), 0);
  assert.equal(await page.locator('#catBody .frow.sel').count(), 300, 'the row loaded later is not selected');

  await page.click('#selbar button:has-text("ביטול הבחירה")');
  assert.equal(await page.locator('#catBody .frow.sel').count(), 0);
  assert.ok(await page.locator('#selbar').isHidden());
  await page.context().close();
});

test('with a selection, clicks toggle instead of previewing', async () => {
  const page = await fresh();
  await openImages(page);
  const cells = page.locator('#catBody .cell');
  await cells.nth(0).click();
  assert.ok(await page.locator('#pv').isVisible(), 'a click without selection previews');
  await page.click('#pvX');
  assert.ok(await page.locator('#pv').isHidden());

  await cells.nth(1).hover();
  await cells.nth(1).locator('.tick').click();
  assert.ok(await page.locator('#pv').isHidden(), 'the tick does not preview');
  assert.equal(await page.getAttribute('#catBody', 'class').then((c) => c.includes('selecting')), true);
  await cells.nth(2).click();
  await cells.nth(1).click();
  assert.ok(await page.locator('#pv').isHidden());
  const sel = await page.$$eval('#catBody .cell', (cs) => cs.map((c, i) => (c.classList.contains('sel') ? i : -1)).filter((i) => i >= 0));
  assert.deepEqual(sel, [2]);
  assert.match(await page.textContent('#selbar'), /נבחרו 1 · /);
  await page.context().close();
});

test('empty results and the filter', async () => {
  const page = await fresh();
  await page.fill('#gq', 'no-such-name');
  await page.press('#gq', 'Enter');
  await catReady(page, 'search', { q: 'no-such-name' });
  assert.equal(await page.textContent('#catBody .empty h3'), 'לא נמצאו קבצים');
  assert.equal(await page.textContent('#catBody .empty p'), 'נסו לחפש מילה אחרת.');

  await page.click('#side [data-nav="docs"]');
  await catReady(page, 'docs');
  await page.fill('.cfilter', 'bulk30');
  await catReady(page, 'docs', { q: 'bulk30' });
  assert.equal(await page.locator('#catBody .frow').count(), 1);
  assert.match(await page.textContent('#catTitle'), /1 קבצים · /);
  await page.fill('.cfilter', 'zzz');
  await catReady(page, 'docs', { q: 'zzz' });
  assert.equal(await page.textContent('#catBody .empty p'), 'נסו לחפש מילה אחרת.');
  await page.context().close();
});

test('a reply for a list no longer shown is not drawn over the new one', async () => {
  const page = await fresh();
  let release;
  const gate = new Promise((r) => { release = r; });
  let held = 0;
  await page.route('**/api/list', async (route) => {
    if (JSON.parse(route.request().postData() || '{}').q === 'bulk') {
      held++;
      await gate;
    }
    await route.continue();
  });
  await page.fill('#gq', 'bulk');
  await page.press('#gq', 'Enter');
  await page.waitForFunction(() => document.getElementById('catTitle'));
  await openImages(page);
  assert.equal(held, 1);
  const late = page.waitForResponse((r) => r.url().endsWith('/api/list') && JSON.parse(r.request().postData()).q === 'bulk');
  release();
  await late;
  await page.waitForTimeout(200);
  assert.match(await page.textContent('#catTitle'), /^תמונות/);
  assert.equal(await page.locator('#catBody .cell').count(), PHOTOS);
  assert.equal(await page.locator('#catBody .frow').count(), 0);
  await page.context().close();
});
