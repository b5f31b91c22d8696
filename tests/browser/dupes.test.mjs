// The duplicates view against the real program: a search over real identical files,
// the groups it draws, the automatic choice that keeps the newest copy, and deletes that
// shrink or remove a group.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { startKelvaro, launchBrowser, openPage } from './harness.mjs';
import { shot } from './fixtures.mjs';

let k, browser, page;
const LRI = '\u2066', PDI = '\u2069';
const A = 524288, B = 786432;

before(async () => {
  browser = await launchBrowser();
  const a = crypto.randomBytes(A), b = crypto.randomBytes(B);
  const other = Buffer.from(a);
  other[A / 2] ^= 0xff; // same size, same ends, different middle
  k = await startKelvaro({ files: {
    'dupA/a1.zip': { data: a, mtime: 1_700_000_100 },
    'dupA/a2.zip': { data: a, mtime: 1_700_000_300 },
    'dupA/a3.zip': { data: a, mtime: 1_700_000_200 },
    'dupA/near.zip': { data: other, mtime: 1_700_000_400 },
    'dupB/b1.mp4': { data: b, mtime: 1_700_000_500 },
    'dupB/b2.mp4': { data: b, mtime: 1_700_000_600 },
  } });
  page = await openPage(browser, k);
});

after(async () => {
  await browser?.close();
  await k?.stop();
});

const groups = () => page.$$eval('#v-dupes .dgroup', (gs) => gs.map((g) => ({
  head: g.querySelector('.dhead').textContent,
  files: [...g.querySelectorAll('.frow')].map((r) => ({ name: r.querySelector('.fname').textContent, sel: r.classList.contains('sel') })),
})));
const subtitle = () => page.textContent('#v-dupes .vsub');

test('the search runs from its start button and shows the groups, largest waste first', async () => {
  await page.click('#side [data-nav="dupes"]');
  await page.waitForSelector('#v-dupes .empty');
  assert.equal(await page.textContent('#v-dupes .empty h3'), 'מוצאים קבצים שיש מהם כמה עותקים');
  const start = page.locator('#v-dupes .empty button');
  assert.equal(await start.textContent(), '🔍 חיפוש קבצים כפולים');
  assert.ok(await start.isEnabled());

  await start.click();
  await page.waitForSelector('#v-dupes .dgroup', { timeout: 30000 });
  assert.equal(await subtitle(), `2 קבוצות · אפשר לפנות ${LRI}1.75 MB${PDI}`);
  assert.deepEqual(await groups(), [
    { head: `3 עותקים של a2ZIP${LRI}512 KB${PDI} כל אחד · אפשר לפנות ${LRI}1.00 MB${PDI}`,
      files: [{ name: 'a2ZIP', sel: false }, { name: 'a3ZIP', sel: false }, { name: 'a1ZIP', sel: false }] },
    { head: `2 עותקים של b2MP4${LRI}768 KB${PDI} כל אחד · אפשר לפנות ${LRI}768 KB${PDI}`,
      files: [{ name: 'b2MP4', sel: false }, { name: 'b1MP4', sel: false }] },
  ]);
  await shot(page, 'dupes');

  await page.click('#v-dupes button:has-text("מחיקת הנבחרים")');
  assert.equal(await page.textContent('#toastText'), 'לא נבחר שום קובץ');
  assert.ok(await page.locator('#confirm').isHidden());
});

test('deleting one of three copies shrinks the group and halves its space', async () => {
  const row = page.locator('#v-dupes .dgroup').first().locator('.frow').nth(2); // a1, the oldest
  await row.locator('.tick').click();
  assert.ok(await row.evaluate((r) => r.classList.contains('sel')));
  // With a selection, a click on another row toggles it instead of previewing.
  await page.locator('#v-dupes .dgroup').nth(1).locator('.frow').nth(1).click();
  assert.ok(await page.locator('#pv').isHidden());
  await page.locator('#v-dupes .dgroup').nth(1).locator('.frow').nth(1).locator('.tick').click();

  await page.click('#v-dupes button:has-text("מחיקת הנבחרים")');
  assert.equal(await page.textContent('#cfText'), `להעביר את "a1.zip" לסל המיחזור? (${LRI}512 KB${PDI})`);
  await page.waitForTimeout(400); // let the dialog finish popping in
  await shot(page, 'confirm');
  await page.click('#cfYes');
  await page.waitForFunction(() => document.querySelector('#v-dupes .dhead')?.textContent.startsWith('2 '));
  assert.equal(await subtitle(), `2 קבוצות · אפשר לפנות ${LRI}1.25 MB${PDI}`);
  const g = await groups();
  assert.equal(g[0].head, `2 עותקים של a2ZIP${LRI}512 KB${PDI} כל אחד · אפשר לפנות ${LRI}512 KB${PDI}`);
  assert.deepEqual(g[0].files.map((f) => f.name), ['a2ZIP', 'a3ZIP']);
  assert.ok(fs.existsSync(path.join(k.home, '.local/share/Trash/files/a1.zip')));
  assert.ok(!fs.existsSync(path.join(k.root, 'dupA/a1.zip')));
});

test('the automatic choice keeps the newest of each group; deleting it removes the groups', async () => {
  await page.click('#v-dupes button:has-text("בחירה אוטומטית: להשאיר את החדש מכל קבוצה")');
  assert.deepEqual((await groups()).map((g) => g.files), [
    [{ name: 'a2ZIP', sel: false }, { name: 'a3ZIP', sel: true }],
    [{ name: 'b2MP4', sel: false }, { name: 'b1MP4', sel: true }],
  ]);
  await page.click('#v-dupes button:has-text("מחיקת הנבחרים")');
  assert.deepEqual(await page.$$eval('#cfList li', (li) => li.map((x) => x.textContent)),
    [path.join(k.root, 'dupA/a3.zip'), path.join(k.root, 'dupB/b1.mp4')]);
  await page.click('#cfYes');
  await page.waitForSelector('#v-dupes .dnone');
  assert.equal(await page.textContent('#v-dupes .dnone'), 'לא נמצאו קבצים כפולים 🎉');
  assert.equal(await subtitle(), `0 קבוצות · אפשר לפנות ${LRI}0 B${PDI}`);
  for (const kept of ['dupA/a2.zip', 'dupA/near.zip', 'dupB/b2.mp4']) assert.ok(fs.existsSync(path.join(k.root, kept)), kept);
  // The server keeps its groups until the next search; the page leaves the deleted out.
  const reply = await k.api('/api/dupes');
  assert.equal(reply.groups.length, 2);
  assert.equal(await page.locator('#v-dupes button:has-text("חיפוש מחדש")').count(), 1);
});

test('a running search shows its progress bar, at 3% while nothing is counted yet', async () => {
  const width = await page.evaluate(async () => {
    drawDupes({ running: true, done: false, read: 0, total: 0, groups: null, waste: 0 });
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return document.querySelector('#v-dupes .dprog i').style.width;
  });
  assert.equal(width, '3%');
  assert.equal(await subtitle(), `בודקים... ${LRI}0 B${PDI} מתוך ${LRI}0 B${PDI}`);
  // The next progress step asks the server, which has finished: the groups come back.
  await page.waitForSelector('#v-dupes .dgroup, #v-dupes .dnone');
});
