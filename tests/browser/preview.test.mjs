// The preview and the delete confirmation against the real program: the four forms of
// the preview, stepping and its keys, the question and list of the confirmation, and a
// real move to the Trash of the temporary home.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startKelvaro, launchBrowser, openPage } from './harness.mjs';
import { jpegBytes, mp3WithCover, dayAt, catReady, shot } from './fixtures.mjs';

let k, browser;
const LRI = '\u2066', PDI = '\u2069';

before(async () => {
  browser = await launchBrowser();
  const photo = await jpegBytes(browser, { w: 640, h: 480, color: '#2f7de1' });
  const cover = await jpegBytes(browser, { w: 300, h: 300, color: '#8b5cf6' });
  const files = {
    'docs/a.txt': { data: 'x'.repeat(1536), mtime: dayAt(2024, 2, 1) },
    'docs/d1.pdf': { size: 4000, mtime: dayAt(2024, 2, 2) },
    'docs/d2.pdf': { size: 5000, mtime: dayAt(2024, 2, 3) },
    'docs/d3.pdf': { size: 6000, mtime: dayAt(2024, 2, 4) },
    'pics/photo.jpg': { data: photo, mtime: dayAt(2024, 4, 9) },
    'music/song.mp3': { data: mp3WithCover(cover), mtime: dayAt(2024, 4, 10) },
    'other/zz-book.m4b': { size: 9000, mtime: dayAt(2024, 1, 5) },
    'other/zz-shot.heic': { size: 7000, mtime: dayAt(2024, 1, 6) },
  };
  for (let i = 0; i < 120; i++) files[`notes/note${String(i).padStart(3, '0')}.zip`] = { size: 100, mtime: dayAt(2023, 6, 1) };
  k = await startKelvaro({ files });
});

after(async () => {
  await browser?.close();
  await k?.stop();
});

async function openDocs(page) {
  await page.click('#side [data-nav="docs"]');
  await catReady(page, 'docs');
  await page.selectOption('#catSort', 'name');
  await catReady(page, 'docs', { sort: 'name' });
}

const shownName = (page) => page.$eval('#pvName', (n) => n.textContent);

test('stepping wraps around, and the arrows follow the reading order', async () => {
  const page = await openPage(browser, k);
  await openDocs(page);
  // a.txt, d1.pdf, d2.pdf, d3.pdf
  const rows = page.locator('#catBody .frow');
  assert.equal(await rows.count(), 4);
  await rows.nth(3).click();
  assert.equal(await shownName(page), 'd3PDF');
  assert.match(await page.textContent('#pvInfo'), /5\.86 KB.* · 4\.2\.2024 · .*\/docs\/d3\.pdf$/);
  assert.equal(await page.locator('#pvStage .pvnav').count(), 2);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'pvX');

  await page.click('#pvStage .pvnav.next');
  assert.equal(await shownName(page), 'aTXT', 'forward from the last file shows the first');
  const cases = [['ArrowLeft', 'd1PDF'], ['ArrowLeft', 'd2PDF'], ['ArrowRight', 'd1PDF'], ['ArrowRight', 'aTXT'], ['ArrowRight', 'd3PDF']];
  for (const [key, want] of cases) {
    await page.keyboard.press(key);
    assert.equal(await shownName(page), want, key);
  }
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#pv').isHidden());
  await page.context().close();
});

test('the preview forms: photo, song with its cover, heic and m4b as documents', async () => {
  const page = await openPage(browser, k);
  await page.click('#side [data-nav="images"]');
  await catReady(page, 'images');
  await page.click('#catBody .cell');
  const img = page.locator('#pvStage img.pvmedia');
  await img.waitFor();
  await page.waitForFunction(() => document.querySelector('#pvStage img.pvmedia').naturalWidth === 640);
  assert.equal(await img.getAttribute('alt'), 'photo.jpg');
  await shot(page, 'preview-photo');
  // The gallery holds the photo and the heic picture, newest first.
  assert.equal(await page.locator('#pvStage .pvnav').count(), 2);
  await page.keyboard.press('ArrowLeft');
  assert.equal(await shownName(page), 'zz-shotHEIC');
  assert.equal(await page.locator('#pvStage img').count(), 0);
  assert.equal(await page.textContent('#pvStage .pvdoc button'), 'פתיחה בתוכנה');
  await page.click('#pvX');

  await page.click('#side [data-nav="audio"]');
  await catReady(page, 'audio');
  assert.equal(await page.locator('#catBody .frow').count(), 1);
  await page.click('#catBody .frow');
  assert.equal(await page.locator('#pvStage .pvnav').count(), 0, 'one file, no step buttons');
  await page.waitForSelector('#pvStage .pvmusic .disc.cover');
  const disc = await page.$eval('#pvStage .disc', (d) => {
    const r = d.getBoundingClientRect(), i = d.querySelector('img').getBoundingClientRect();
    return { w: r.width, h: r.height, iw: i.width, ih: i.height, nat: d.querySelector('img').naturalWidth };
  });
  assert.deepEqual(disc, { w: 220, h: 220, iw: 220, ih: 220, nat: disc.nat });
  assert.ok(disc.nat > 0 && disc.nat <= 240);
  assert.equal(await page.locator('#pvStage audio[controls]').count(), 1);
  assert.equal(await page.textContent('#pvStage .pvtitle'), 'songMP3');
  await shot(page, 'preview-song');
  await page.click('#pvX');

  await page.fill('#gq', 'zz-');
  await page.press('#gq', 'Enter');
  await catReady(page, 'search', { q: 'zz-' });
  assert.equal(await page.locator('#catBody .frow').count(), 2);
  await page.click('#catBody .frow');
  for (const want of ['zz-shotHEIC', 'zz-bookM4B']) {
    assert.equal(await shownName(page), want);
    assert.equal(await page.locator('#pvStage img, #pvStage video, #pvStage audio').count(), 0);
    assert.equal(await page.textContent('#pvStage .pvdoc p'), 'את הקובץ הזה פותחים בתוכנה המתאימה במחשב.');
    assert.equal(await page.textContent('#pvStage .pvdoc button'), 'פתיחה בתוכנה');
    await page.click('#pvStage .pvnav.next');
  }
  await page.context().close();
});

test('Delete in the preview asks above it; Escape closes only the confirmation', async () => {
  const page = await openPage(browser, k);
  await openDocs(page);
  await page.locator('#catBody .frow').nth(1).click();
  await page.keyboard.press('Delete');
  assert.ok(await page.locator('#confirm').isVisible());
  assert.equal(await page.textContent('#cfText'), `להעביר את "d1.pdf" לסל המיחזור? (${LRI}3.91 KB${PDI})`);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'cfYes');
  // The confirmation is drawn over the preview.
  const top = await page.evaluate(() => {
    const r = document.getElementById('cfYes').getBoundingClientRect();
    return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)?.id;
  });
  assert.equal(top, 'cfYes');
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#confirm').isHidden());
  assert.ok(await page.locator('#pv').isVisible());
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#pv').isHidden());
  assert.ok(fs.existsSync(path.join(k.root, 'docs/d1.pdf')), 'nothing was deleted');
  await page.context().close();
});

test('120 records list 50 paths and the rest as a count', async () => {
  const page = await openPage(browser, k);
  await page.click('#side [data-nav="archives"]');
  await catReady(page, 'archives');
  await page.fill('.cfilter', 'note');
  await catReady(page, 'archives', { q: 'note' });
  assert.equal(await page.locator('#catBody .frow').count(), 120);
  await page.locator('#catBody .frow .tick').first().click();
  await page.click('#selbar button:has-text("בחירת כל המוצגים")');
  await page.click('#selbar button:has-text("מחיקה לסל המיחזור")');
  const items = await page.$$eval('#cfList li', (li) => li.map((x) => x.textContent));
  assert.equal(items.length, 51);
  assert.ok(items.slice(0, 50).every((t) => t.startsWith(k.root + '/notes/note')));
  assert.equal(items[50], 'ועוד 70...');
  assert.equal(await page.textContent('#cfText'), `להעביר 120 פריטים לסל המיחזור? (${LRI}11.7 KB${PDI})`);
  assert.equal(await page.textContent('#confirm .cfnote'),
    'אפשר לשחזר הכול מסל המיחזור (האשפה של שולחן העבודה). מה שלא יכול להיכנס לסל נשאר במקומו ולא נמחק.');
  await page.click('#confirm button:has-text("ביטול")');
  assert.ok(await page.locator('#confirm').isHidden());
  assert.equal(await page.locator('#catBody .frow.sel').count(), 120, 'cancelling keeps the selection');
  await page.context().close();
});

test('deleting a.txt moves it to the Trash and updates the list and the counts', async () => {
  const page = await openPage(browser, k);
  await openDocs(page);
  const before = await page.locator('#catBody .frow').count();
  const row = page.locator('#catBody .frow').first();
  await row.hover();
  await row.locator('button[aria-label="מחיקה לסל המיחזור: a.txt"]').click();
  assert.equal(await page.textContent('#cfText'), `להעביר את "a.txt" לסל המיחזור? (${LRI}1.50 KB${PDI})`);
  assert.deepEqual(await page.$$eval('#cfList li', (li) => li.map((x) => x.textContent)), [path.join(k.root, 'docs/a.txt')]);
  await page.click('#cfYes');
  await page.waitForFunction(() => !document.querySelector('#toast').hidden && document.getElementById('toastText').textContent.startsWith('הועברו'));
  assert.equal(await page.textContent('#toastText'), `הועברו לסל המיחזור 1 פריטים, ופונו ${LRI}1.50 KB${PDI} ✓`);

  assert.ok(!fs.existsSync(path.join(k.root, 'docs/a.txt')));
  const trashed = path.join(k.home, '.local/share/Trash/files/a.txt');
  assert.equal(fs.readFileSync(trashed, 'utf8'), 'x'.repeat(1536));

  assert.equal(await page.locator('#catBody .frow').count(), before - 1);
  assert.equal(await page.locator('#catBody .fname:text-is("aTXT")').count(), 0);
  assert.equal(await page.$eval('#catTitle .vsub', (s) => s.textContent), `${before - 1} קבצים`);
  // The state is asked again and the menu count follows the index.
  await page.waitForFunction((n) => document.querySelector('#side [data-nav="docs"]').textContent.includes(String(n)), before - 1);
  const st = await k.api('/api/status');
  assert.equal(st.cats.docs.count, before - 1);
  await page.context().close();
});
