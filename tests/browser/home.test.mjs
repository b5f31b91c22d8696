// The home view: the scan bar in its three forms, drive cards and the tiles.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKelvaro, launchBrowser, openPage } from './harness.mjs';

let k, browser;
before(async () => {
  k = await startKelvaro({ files: { 'pics/a.jpg': { size: 3000 }, 'pics/b.png': { size: 1000 }, 'notes.txt': 'x' } });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await k?.stop();
});

const strip = (t) => t.replace(/[\u2066\u2069]/g, '');
const GB = 2 ** 30;

// Answers every status poll with the status the test sets last (null: a failed call).
async function fakeStatus(page) {
  const box = { next: null };
  await page.route('**/api/status', (r) => (box.next === null
    ? r.fulfill({ status: 500, body: '' })
    : r.fulfill({ contentType: 'application/json', body: JSON.stringify(box.next) })));
  return box;
}

const tileLines = (page) => page.locator('#v-home .tile .cl').allTextContents().then((ls) => ls.map(strip));

test('after a scan of the tree the bar shows the finished form and the tiles their figures', async () => {
  const page = await openPage(browser, k);
  assert.equal(await page.locator('#v-home .vtitle').evaluate((h) => h.firstChild.textContent), 'שלום! 👋');
  assert.equal(await page.locator('#v-home .vsub').textContent(), 'הנה המחשב שלכם במבט אחד');
  const s1 = strip(await page.locator('.scan .s1').textContent());
  assert.match(s1, /^הסריקה הסתיימה: 3 קבצים בתוך 2 תיקיות, 3\.91 KB \(\d+ שניות\)$/);
  assert.equal(await page.locator('.scan .okmark').count(), 1);
  assert.equal(await page.locator('.scan button').textContent(), '↻ סריקה מחדש');
  assert.deepEqual(await tileLines(page), [
    '2 קבצים · 3.91 KB', '—', '—', '1 קבצים · 1 B', '—', '—',
    'התיקייה "הורדות"', 'ששונו בחודש האחרון', 'הקבצים הכי גדולים במחשב', 'אותו קובץ כמה פעמים',
  ]);
  const names = await page.locator('#v-home .tile .tn').allTextContents();
  assert.deepEqual(names, ['תמונות', 'וידאו', 'שמע', 'מסמכים', 'קבצים דחוסים', 'תוכנות והתקנות', 'הורדות',
    'אחרונים (30 יום)', 'קבצים גדולים', 'קבצים כפולים']);
  await page.context().close();
});

test('the scan bar follows a scan from running to finished and the tiles are redrawn once', async () => {
  const page = await openPage(browser, k);
  const st = await fakeStatus(page);
  const base = { done: false, errors: 0, roots: [k.root], seconds: 1 };
  st.next = { ...base, running: true, files: 1234, dirs: 10, bytes: 2048, current: '/srv/photos/2024', cats: {} };
  await page.evaluate(() => poll());
  await page.locator('.scan .srun').waitFor();
  assert.equal(strip(await page.locator('.scan .s1').textContent()), 'סורקים את המחשב... 1,234 קבצים, 2.00 KB');
  assert.equal(await page.locator('.scan .s2').textContent(), '/srv/photos/2024');
  assert.equal(await page.locator('.scan button').textContent(), 'עצירה');
  // A poll while running only rewrites tiles that have figures; drawn afresh, the view
  // tells the scanned categories that have none yet as being scanned.
  assert.deepEqual((await tileLines(page)).slice(0, 2), ['2 קבצים · 3.91 KB', '—']);
  await page.evaluate(() => show('home'));
  assert.deepEqual((await tileLines(page)).slice(0, 7), [...Array(6).fill('סורקים...'), 'התיקייה "הורדות"']);

  // Figures arrive while running: the tiles keep their elements and only change their lines.
  await page.evaluate(() => { window.tilesBefore = [...document.querySelectorAll('#v-home .tile')]; });
  st.next = { ...st.next, files: 1500, cats: { images: { count: 5, bytes: 5000 } } };
  await page.evaluate(() => poll());
  await page.waitForFunction(() => document.querySelector('.scan .s1').textContent.includes('1,500'));
  assert.deepEqual((await tileLines(page)).slice(0, 2), ['5 קבצים · 4.88 KB', 'סורקים...']);
  assert.equal(await page.evaluate(() => window.tilesBefore.every((t) => t.isConnected)), true);
  assert.equal(await page.locator('#side [data-nav=images] .n').textContent(), '5');

  // The poll that reports the end redraws the whole view once.
  st.next = { ...base, running: false, done: true, files: 2000, dirs: 20, bytes: 3 * GB, current: '', seconds: 1234567,
    cats: { images: { count: 7, bytes: 7000 }, video: { count: 1, bytes: GB } } };
  await page.evaluate(() => poll());
  await page.locator('.scan .okmark').waitFor();
  assert.equal(strip(await page.locator('.scan .s1').textContent()),
    'הסריקה הסתיימה: 2,000 קבצים בתוך 20 תיקיות, 3.00 GB (1234567 שניות)');
  assert.equal(await page.locator('.scan .s2').textContent(), 'התוכנה סורקת מחדש בכל פתיחה');
  assert.equal(await page.evaluate(() => window.tilesBefore.some((t) => t.isConnected)), false);
  assert.deepEqual((await tileLines(page)).slice(0, 3), ['7 קבצים · 6.84 KB', '1 קבצים · 1.00 GB', '—']);

  await page.evaluate(() => { window.tilesAfter = [...document.querySelectorAll('#v-home .tile')]; });
  await page.evaluate(() => poll());
  await page.evaluate(() => poll());
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.tilesAfter.every((t) => t.isConnected)), true);

  // Never scanned: the third form with the gold start button.
  st.next = { ...base, running: false, done: false, files: 0, dirs: 0, bytes: 0, roots: null, cats: {} };
  await page.evaluate(() => poll());
  await page.waitForFunction(() => document.querySelector('.scan .s1').textContent === 'עוד לא נסרק');
  assert.equal(await page.locator('.scan button.gold').textContent(), 'התחלת סריקה');
  assert.equal(await page.locator('.scan .s2').count(), 0);
  await page.context().close();
});

test('the poll keeps its rhythm: 1 s while running, 10 s otherwise, 3 s after a failure', async () => {
  const page = await openPage(browser, k);
  const st = await fakeStatus(page);
  // Record the delay of every poll the page schedules.
  await page.evaluate(() => {
    const real = window.setTimeout;
    window.pollDelays = [];
    window.setTimeout = (f, ms, ...rest) => {
      if (f === poll) window.pollDelays.push(ms);
      return real(f, ms, ...rest);
    };
  });
  const cases = [
    [{ running: true, done: false, files: 1, dirs: 1, bytes: 1, current: '', seconds: 0, cats: {} }, 1000],
    [null, 3000],
    [{ running: false, done: true, files: 1, dirs: 1, bytes: 1, current: '', seconds: 0, cats: {} }, 10000],
  ];
  for (const [reply, delay] of cases) {
    st.next = reply;
    const n = await page.evaluate(() => window.pollDelays.length);
    await page.evaluate(() => poll());
    await page.waitForFunction((m) => window.pollDelays.length > m, n);
    assert.equal(await page.evaluate(() => window.pollDelays.at(-1)), delay);
  }
  assert.equal(await page.locator('#toast').isHidden(), true, 'a failed poll shows nothing');
  await page.context().close();
});

test('drive cards: used share, names, free of total, and the keyboard opens the analysis', async () => {
  const page = await openPage(browser, k);
  await page.evaluate(({ root, GB }) => {
    state = { ...state, drives: [
      { root: '/', label: '', total: 100 * GB, free: 25 * GB, removable: false },
      { root: '/media/usb/', label: 'Data', total: 8 * GB, free: 8 * GB, removable: true },
      { root, label: 'בדיקה', total: 3 * GB, free: GB, removable: false },
    ] };
    show('home');
  }, { root: k.root, GB });
  const cards = page.locator('#v-home .drive');
  assert.equal(await cards.count(), 3);
  const read = (i) => cards.nth(i).evaluate((c) => ({
    ring: c.querySelector('.ring').textContent,
    bar: c.querySelector('.ubar i').style.width,
    name: c.querySelector('.dn').textContent,
    free: c.querySelector('.df').textContent.replace(/[\u2066\u2069]/g, ''),
    role: c.getAttribute('role'),
    tab: c.tabIndex,
  }));
  assert.deepEqual(await read(0), { ring: '75%', bar: '75%', name: '(/)', free: 'פנויים 25.0 GB מתוך 100 GB', role: 'button', tab: 0 });
  assert.deepEqual(await read(1), { ring: '0%', bar: '0%', name: 'Data (/media/usb) · נייד', free: 'פנויים 8.00 GB מתוך 8.00 GB', role: 'button', tab: 0 });
  assert.equal((await read(2)).ring, '67%');
  assert.equal((await read(2)).name, `בדיקה (${k.root})`);
  assert.equal(await cards.nth(0).locator('.go').textContent(), 'לניתוח: מה תופס את המקום ←');

  await cards.nth(2).focus();
  await page.keyboard.press('Space');
  await page.locator('#v-ana .crumb.last').waitFor();
  assert.equal(await page.evaluate(() => current.view), 'ana');
  assert.equal(await page.evaluate(() => current.path), k.root);
  assert.equal(await page.locator('#side [aria-current=page]').getAttribute('data-nav'), 'ana');

  // Without a drive list the rest of the view is still drawn.
  await page.evaluate(() => { state = { ...state, drives: null }; show('home'); });
  assert.equal(await page.locator('#v-home .drive').count(), 0);
  assert.equal(await page.locator('#v-home .tile').count(), 10);
  await page.context().close();
});

test('tiles open their category or the duplicates view', async () => {
  const page = await openPage(browser, k);
  await page.locator('#v-home .tile').nth(0).click();
  await page.waitForFunction(() => current.view === 'cat');
  assert.equal(await page.locator('#side [aria-current=page]').getAttribute('data-nav'), 'images');
  await page.locator('#side [data-nav=home]').click();
  await page.locator('#v-home .tile').nth(9).click();
  await page.waitForFunction(() => current.view === 'dupes');
  assert.equal(await page.locator('#v-dupes').isVisible(), true);
  assert.equal(await page.locator('#v-home').isHidden(), true);
  await page.context().close();
});

test('rescan asks for a scan of the default drives, polls 300 ms later, and reports a refusal', async () => {
  const page = await openPage(browser, k);
  const bodies = [];
  let answer = { status: 200, body: 'true' };
  await page.route('**/api/scan', (r) => { bodies.push(r.request().postData()); r.fulfill({ ...answer, contentType: 'application/json' }); });
  await page.evaluate(() => {
    const real = window.setTimeout;
    window.pollDelays = [];
    window.setTimeout = (f, ms, ...rest) => { if (f === poll) window.pollDelays.push(ms); return real(f, ms, ...rest); };
  });
  await page.locator('.scan button').click();
  await page.waitForFunction(() => window.pollDelays.includes(300));
  assert.deepEqual(bodies, ['{}']);

  answer = { status: 400, body: 'כבר רצה סריקה\n' };
  await page.locator('.scan button').click();
  await page.locator('#toast').waitFor({ state: 'visible' });
  assert.equal(await page.locator('#toastText').textContent(), 'כבר רצה סריקה');
  assert.equal(await page.evaluate(() => window.pollDelays.filter((d) => d === 300).length), 1);
  await page.context().close();
});
