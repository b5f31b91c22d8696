// File rows and their pictures: the thumbnail addresses, the share column, folder rows,
// pictures that replace the badge (or don't), and the keys of a focused row.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKelvaro, launchBrowser, openPage } from './harness.mjs';
import { jpegBytes, dayAt, catReady } from './fixtures.mjs';

let k, browser, page;
const LRI = '\u2066', PDI = '\u2069';

before(async () => {
  browser = await launchBrowser();
  const jpeg = await jpegBytes(browser);
  k = await startKelvaro({ files: {
    'pics/good.jpg': { data: jpeg, mtime: dayAt(2024, 3, 2) },
    'pics/broken.jpg': { data: 'not a picture at all', mtime: dayAt(2024, 3, 1) },
    'docs/one.txt': { data: 'one', mtime: dayAt(2024, 1, 1) },
    'docs/two.txt': { data: 'two!', mtime: dayAt(2024, 1, 2) },
  } });
  page = await openPage(browser, k);
});

after(async () => {
  await browser?.close();
  await k?.stop();
});

test('thumbnail addresses by name and size', async () => {
  const cases = [
    [{ name: 'photo.JPG', path: '/a b/photo.JPG', size: 10, mod: 1700000000 }, '/thumb?k=T&m=1700000000&p=%2Fa%20b%2Fphoto.JPG'],
    [{ name: 'x.jfif', path: '/x.jfif', size: 10, mod: 5 }, '/thumb?k=T&m=5&p=%2Fx.jfif'],
    [{ name: 'song.flac', path: '/m/song.flac', size: 10, mod: 7 }, '/thumb?k=T&m=7&p=%2Fm%2Fsong.flac'],
    [{ name: 'book.m4b', path: '/m/book.m4b', size: 10, mod: 7 }, '/thumb?k=T&m=7&p=%2Fm%2Fbook.m4b'],
    [{ name: 'pic.webp', path: '/p/pic.webp', size: 9000000, mod: 1 }, ''],
    [{ name: 'pic.webp', path: '/p/pic.webp', size: 2000000, mod: 1 }, '/raw?k=T&p=%2Fp%2Fpic.webp'],
    [{ name: 'logo.SVG', path: '/p/logo.SVG', size: 7999999, mod: 1 }, '/raw?k=T&p=%2Fp%2Flogo.SVG'],
    [{ name: 'big.bmp', path: '/p/big.bmp', size: 8000000, mod: 1 }, ''],
    [{ name: 'shot.heic', path: '/p/shot.heic', size: 10, mod: 1 }, ''],
    [{ name: 'jpg.txt', path: '/p/jpg.txt', size: 10, mod: 1 }, ''],
  ];
  const got = await page.evaluate((cs) => cs.map(([r]) => thumbSrc(r).replace(TOKEN, 'T')), cases);
  assert.deepEqual(got, cases.map((c) => c[1]));
});

test('the share column and its bar', async () => {
  const cases = [[0.05, '<0.1', '0.5%'], [0.46, '0.5', '0.5%'], [1.4, '1', '1.4%'], [37.6, '38', '37.6%'], [0, '<0.1', '0.5%']];
  const got = await page.evaluate((cs) => cs.map(([pct]) => {
    const r = row({ path: '/d/f.bin', name: 'f.bin', size: 2048, mod: 0 }, { pct });
    return [r.querySelector('.fsize').textContent, r.querySelector('.fshare i').style.width];
  }), cases);
  assert.deepEqual(got, cases.map(([, share, bar]) => [`${LRI}2.00 KB${PDI} · ${LRI}${share}%${PDI}`, bar]));
});

test('folder rows, file rows and rows of selected paths', async () => {
  const got = await page.evaluate(() => {
    const folder = row({ path: '/d/photos.jpg', name: 'photos.jpg', size: 4096, mod: 0, dir: true, files: 1234 }, {});
    selected.set('/d/b.txt', { path: '/d/b.txt' });
    const sel = row({ path: '/d/b.txt', name: 'b.txt', size: 1, mod: 0, cat: 'docs' }, { select: true });
    const plain = row({ path: '/d/c.txt', name: 'c.txt', size: 1, mod: 1709640000, cat: 'docs' }, {});
    selected.clear();
    const labels = (r) => [...r.querySelectorAll('.facts button')].map((b) => b.getAttribute('aria-label'));
    return {
      folderSub: folder.querySelector('.fsub').textContent,
      folderActs: labels(folder),
      folderPicture: !!folder.querySelector('img'),
      fileActs: labels(plain),
      fileTitles: [...plain.querySelectorAll('.facts button')].map((b) => b.title),
      ticks: [folder, sel, plain].map((r) => !!r.querySelector('.tick')),
      selClass: [folder, sel, plain].map((r) => r.classList.contains('sel')),
    };
  });
  assert.deepEqual(got, {
    folderSub: '1,234 קבצים',
    folderActs: ['הצגה בתיקייה: photos.jpg', 'מחיקה לסל המיחזור: photos.jpg'],
    folderPicture: false,
    fileActs: ['פתיחה: c.txt', 'הצגה בתיקייה: c.txt', 'מחיקה לסל המיחזור: c.txt'],
    fileTitles: ['פתיחה', 'הצגה בתיקייה', 'מחיקה לסל המיחזור'],
    ticks: [false, true, false],
    selClass: [false, true, false],
  });
});

test('a loaded picture takes the badge\'s place; a broken one leaves the badge', async () => {
  await page.click('#side [data-nav="images"]');
  await catReady(page, 'images');
  await page.click('.cswitch button:has-text("רשימה")');
  await page.waitForSelector('#catBody .frow > img.rthumb');
  await page.waitForTimeout(300);
  const rows = await page.$$eval('#catBody .frow', (rs) => rs.map((r) => ({
    name: r.querySelector('.fname').textContent,
    picture: !!r.querySelector(':scope > img.rthumb'),
    sub: r.querySelector('.fsub').textContent,
  })));
  assert.deepEqual(rows.map((r) => [r.name, r.picture]), [['goodJPG', true], ['brokenJPG', false]]);
  assert.equal(rows[0].sub, `2.3.2024 · ${k.root}/pics/good.jpg`);
});

test('keys of a focused row: Enter previews, Delete asks; a focused button acts alone', async () => {
  const opened = [];
  await page.route('**/api/open', (route) => {
    opened.push(JSON.parse(route.request().postData()));
    route.fulfill({ status: 200, contentType: 'application/json', body: 'true' });
  });
  await page.click('#side [data-nav="docs"]');
  await catReady(page, 'docs');
  assert.equal((await page.$$eval('#catBody .frow .fname', (ns) => ns.map((n) => n.textContent))).join(), 'twoTXT,oneTXT');
  const first = page.locator('#catBody .frow').first(); // two.txt, the newer
  await first.focus();
  await page.keyboard.press('Enter');
  assert.ok(await page.locator('#pv').isVisible());
  assert.equal(await page.textContent('#pvName'), 'twoTXT');
  await page.click('#pvX');

  await first.focus();
  await page.keyboard.press('Delete');
  assert.ok(await page.locator('#confirm').isVisible());
  assert.match(await page.textContent('#cfText'), /^להעביר את "two.txt" /);
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#confirm').isHidden());

  // From the focused row, Tab reaches its first action.
  await first.focus();
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'פתיחה: two.txt');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Delete');
  await page.waitForTimeout(200);
  assert.deepEqual(opened, [{ path: `${k.root}/docs/two.txt` }]);
  assert.ok(await page.locator('#pv').isHidden());
  assert.ok(await page.locator('#confirm').isHidden());

  await first.hover();
  await first.locator('button[aria-label="הצגה בתיקייה: two.txt"]').click();
  await page.waitForTimeout(200);
  assert.deepEqual(opened[1], { path: `${k.root}/docs/two.txt`, reveal: true });
  assert.ok(await page.locator('#pv').isHidden(), 'an action does not reach the row');
});
