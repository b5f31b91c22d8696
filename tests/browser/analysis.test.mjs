// The storage analysis: crumbs, the drive chooser, the treemap and the list.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startKelvaro, launchBrowser, openPage } from './harness.mjs';

const files = { 'empty/': null, 'zeros/z1.txt': '', 'zeros/z2.txt': '', 'zeros/z3.log': '', 'deep/a/b/c.txt': 'abc' };
for (let i = 0; i < 100; i++) files[`big/f${String(i).padStart(3, '0')}.bin`] = { size: (i + 1) * 1000 };

let k, browser;
before(async () => {
  k = await startKelvaro({ files });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await k?.stop();
});

const strip = (t) => t.replace(/[\u2066\u2069]/g, '');

async function openFolder(page, rel) {
  const p = rel ? path.join(k.root, rel) : k.root;
  await page.evaluate((x) => openAna(x), p);
  await page.waitForFunction((x) => {
    const last = document.querySelector('#v-ana .crumb.last');
    return last && current.path === x && !document.querySelector('#v-ana .loading');
  }, p);
  // The treemap is laid out at the next frame.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r))));
  return p;
}

const blocks = (page) => page.locator('#v-ana .tm .blk').evaluateAll((bs) => bs.map((b) => ({
  left: parseFloat(b.style.left), top: parseFloat(b.style.top), width: parseFloat(b.style.width),
  height: parseFloat(b.style.height), title: b.title, label: b.querySelector('.b1')?.textContent ?? null,
  line2: b.querySelector('.b2')?.textContent ?? null, agg: b.classList.contains('agg'), bg: b.style.background,
})));

test('a folder of 100 entries: 60 blocks and "עוד 40", tiling the box from its right edge', async () => {
  const page = await openPage(browser, k);
  await openFolder(page, 'big');
  assert.equal(strip(await page.locator('#v-ana .vsub').textContent()), '4.82 MB · 100 קבצים');
  assert.equal(await page.locator('#v-ana .alist .frow').count(), 100);

  const bs = await blocks(page);
  assert.equal(bs.length, 61);
  const agg = bs.filter((b) => b.agg);
  assert.equal(agg.length, 1);
  assert.match(strip(agg[0].title), /^עוד 40 · /);
  // The rest is the 40 smallest files: 1000 + ... + 40000 bytes.
  assert.equal(strip(agg[0].title), 'עוד 40 · 801 KB');

  const box = await page.locator('#v-ana .tm').evaluate((b) => ({ W: b.clientWidth, H: b.clientHeight }));
  const area = bs.reduce((t, b) => t + b.width * b.height, 0);
  assert.ok(Math.abs(area - box.W * box.H) / (box.W * box.H) < 0.001, 'the blocks fill the box');
  for (const b of bs) {
    assert.ok(b.left >= 0 && b.top >= -0.01 && b.left + b.width <= box.W + 0.5 && b.top + b.height <= box.H + 0.5,
      `inside the box: ${JSON.stringify(b)}`);
    assert.equal(b.label !== null, b.width > 60 && b.height > 34, `label rule: ${JSON.stringify(b)}`);
  }
  // The biggest file comes first, at the top right corner.
  const first = bs[0];
  assert.equal(strip(first.title), 'f099.bin · 97.7 KB');
  assert.ok(Math.abs(first.left + first.width - box.W) < 0.5 && first.top === 0);
  assert.equal(first.label, 'f099.bin');
  assert.equal(strip(first.line2), '97.7 KB · 2%');
  // Files without a category are drawn grey, the aggregate slate.
  assert.match(first.bg, /rgb\(71, 85, 105\)/);
  assert.match(agg[0].bg, /rgb\(51, 65, 85\)/);
  assert.equal(await page.locator('#v-ana .legend span').count(), 8);
  await page.context().close();
});

test('rows show each entry\'s share; zero-size entries get the thinnest bar and no block', async () => {
  const page = await openPage(browser, k);
  await openFolder(page, 'zeros');
  const rows = page.locator('#v-ana .alist .frow');
  assert.equal(await rows.count(), 3);
  const bars = await page.locator('#v-ana .alist .fshare i').evaluateAll((is) => is.map((i) => i.style.width));
  assert.deepEqual(bars, ['0.5%', '0.5%', '0.5%']);
  assert.equal(await page.locator('#v-ana .tm .blk').count(), 0);
  await page.context().close();
});

test('an empty folder shows "התיקייה ריקה" and an empty treemap box', async () => {
  const page = await openPage(browser, k);
  await openFolder(page, 'empty');
  assert.equal(await page.locator('#v-ana .alist').textContent(), 'התיקייה ריקה');
  assert.equal(await page.locator('#v-ana .tm').evaluate((b) => b.childElementCount), 0);
  assert.equal(strip(await page.locator('#v-ana .vsub').textContent()), '0 B · 0 קבצים');
  await page.context().close();
});

test('crumbs lead back up; folder blocks and rows lead down', async () => {
  const page = await openPage(browser, k);
  await openFolder(page, 'deep/a/b');
  const crumbs = await page.locator('#v-ana .crumb').allTextContents();
  assert.deepEqual(crumbs, [k.root, 'deep', 'a', 'b']);
  assert.equal(await page.locator('#v-ana .crumbs .cs').count(), 3);
  await page.locator('#v-ana .crumb').nth(1).click();
  await page.waitForFunction(() => document.querySelector('#v-ana .crumb.last').textContent === 'deep');
  assert.equal(await page.evaluate(() => current.path), path.join(k.root, 'deep'));
  // The one subfolder fills the treemap: a click on it goes down.
  const blk = page.locator('#v-ana .tm .blk');
  await blk.waitFor();
  assert.equal(await blk.locator('.b1').textContent(), '📁 a');
  await blk.click();
  await page.waitForFunction(() => document.querySelector('#v-ana .crumb.last').textContent === 'a');
  await page.locator('#v-ana .alist .frow').first().click();
  await page.waitForFunction(() => document.querySelector('#v-ana .crumb.last').textContent === 'b');
  await page.context().close();
});

test('a late reply is not drawn over the folder asked for after it', async () => {
  const page = await openPage(browser, k);
  await openFolder(page, '');
  const slow = path.join(k.root, 'big');
  let release;
  const gate = new Promise((r) => { release = r; });
  await page.route('**/api/tree', async (r) => {
    if (JSON.parse(r.request().postData()).path === slow) await gate;
    await r.continue();
  });
  const slowDone = page.waitForResponse((r) => r.url().endsWith('/api/tree') && JSON.parse(r.request().postData()).path === slow);
  await page.evaluate((p) => goFolder(p), slow);
  await page.evaluate((p) => goFolder(p), path.join(k.root, 'zeros'));
  await page.waitForFunction(() => document.querySelector('#v-ana .crumb.last').textContent === 'zeros');
  release();
  await slowDone;
  await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
  assert.equal(await page.locator('#v-ana .crumb.last').textContent(), 'zeros');
  assert.equal(await page.locator('#v-ana .alist .frow').count(), 3);

  // The same for a reply that comes after the user left the view.
  const gate2 = new Promise((r) => { release = r; });
  await page.unroute('**/api/tree');
  await page.route('**/api/tree', async (r) => { await gate2; await r.continue(); });
  const late = page.waitForResponse((r) => r.url().endsWith('/api/tree'));
  await page.evaluate((p) => goFolder(p), slow);
  await page.locator('#side [data-nav=home]').click();
  release();
  await late;
  await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
  assert.equal(await page.locator('#v-ana').isHidden(), true);
  assert.equal(await page.locator('#v-ana .crumb.last').textContent(), 'zeros');
  await page.context().close();
});

test('redrawing keeps the scroll position; opening goes back to the top', async () => {
  const page = await openPage(browser, k, { width: 1320, height: 600 });
  await openFolder(page, 'big');
  await page.evaluate(() => $('main').scrollTo({ top: 700, behavior: 'instant' }));
  await page.evaluate(() => loadAna(current.path, true));
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r))));
  assert.equal(await page.evaluate(() => $('main').scrollTop), 700);
  await openFolder(page, 'big');
  assert.equal(await page.evaluate(() => $('main').scrollTop), 0);
  await page.context().close();
});

test('the drive chooser appears with more than one drive and follows the folder shown', async () => {
  const page = await openPage(browser, k);
  for (const [drives, want] of [
    [[{ root: k.root, label: '', total: 10, free: 5 }], null],
    [[{ root: '/', label: '', total: 10, free: 5 }, { root: k.root, label: '', total: 10, free: 5 }], k.root],
    [[{ root: '/', label: '', total: 10, free: 5 }, { root: '/mnt/x', label: '', total: 10, free: 5 }], ''],
  ]) {
    await page.evaluate((d) => { state = { ...state, drives: d }; }, drives);
    await openFolder(page, 'deep');
    const sel = page.getByRole('combobox', { name: 'כונן' });
    if (want === null) { assert.equal(await sel.count(), 0); continue; }
    assert.deepEqual(await sel.locator('option').allTextContents(), drives.map((d) => 'כונן ' + d.root));
    assert.equal(await sel.inputValue(), want);
  }
  // Choosing a drive opens the analysis at its root (here one the scan never reached).
  await page.evaluate((r) => { state = { ...state, drives: [{ root: '/', total: 1, free: 1 }, { root: r, total: 1, free: 1 }] }; }, k.root);
  await openFolder(page, 'deep');
  await page.getByRole('combobox', { name: 'כונן' }).selectOption('/');
  await page.locator('#v-ana .empty h3').waitFor();
  assert.equal(await page.evaluate(() => current.path), '/');
  await page.context().close();
});

test('without anything to show: a failure toast; an unscanned folder: the empty state', async () => {
  const page = await openPage(browser, k);
  await page.evaluate(() => { state = { ...state, drives: null }; status = { ...status, roots: null }; openAna(); });
  await page.locator('#toast').waitFor({ state: 'visible' });
  assert.equal(await page.locator('#toastText').textContent(), 'עוד אין מה להציג. מחכים לסריקה.');
  assert.equal(await page.evaluate(() => current.view), 'home');

  await page.evaluate(() => openAna('/no/such/folder'));
  await page.locator('#v-ana .empty h3').waitFor();
  assert.equal(await page.locator('#v-ana .empty h3').textContent(), 'התיקייה הזו עוד לא נסרקה');
  assert.equal(await page.locator('#v-ana .empty p').textContent(), 'אפשר להתחיל סריקה בדף הבית.');
  await page.locator('#v-ana .empty button').click();
  assert.equal(await page.evaluate(() => current.view), 'home');
  // The menu entry returns to the folder last asked for.
  await page.locator('#side [data-nav=ana]').click();
  assert.equal(await page.evaluate(() => current.path), '/no/such/folder');
  await page.context().close();
});

test('folder colours come from a stable hash of the name', async () => {
  const page = await openPage(browser, k);
  const cases = [['', 0], ['a', 97], ['ab', 3105], ['hello', 99162322], ['Hello World', 3432422020], ['תמונות', null]];
  const got = await page.evaluate((cs) => cs.map(([t]) => hash(t)), cases);
  for (const [i, [, want]] of cases.entries()) if (want !== null) assert.equal(got[i], want);
  assert.ok(got[5] >= 0 && got[5] < 2 ** 32 && Number.isInteger(got[5]));
  assert.equal(await page.evaluate(() => shade('#2b6cb0')), '#2b6cb0aa');
  await page.context().close();
});

test('the treemap lays rows from the right edge: columns when wide, bands when tall', async () => {
  const page = await openPage(browser, k);
  const items = [
    { name: 'a.jpg', path: '/x/a.jpg', size: 300, cat: 'images' },
    { name: 'hello', path: '/x/hello', size: 100, dir: true, files: 1 },
  ];
  const layout = (w, h) => page.evaluate(({ items, w, h }) => {
    const box = document.createElement('div');
    box.style.cssText = `position:fixed;top:0;left:0;width:${w}px;height:${h}px`;
    document.body.append(box);
    treemap(box, items, 400);
    const out = [...box.children].map((b) => [b.style.left, b.style.top, b.style.width, b.style.height, b.style.background]);
    box.remove();
    return out;
  }, { items, w, h });

  const wide = await layout(400, 200);
  assert.deepEqual(wide.map((b) => b.slice(0, 4)), [['100px', '0px', '300px', '200px'], ['0px', '0px', '100px', '200px']]);
  const tall = await layout(200, 400);
  assert.deepEqual(tall.map((b) => b.slice(0, 4)), [['0px', '0px', '200px', '300px'], ['0px', '300px', '200px', '100px']]);
  // A picture in its category colour; the folder "hello" hashes to 99162322, colour 2 of 10.
  assert.match(wide[0][4], /rgb\(47, 125, 225\)/);
  assert.match(wide[1][4], /rgb\(47, 133, 90\)/);
  await page.context().close();
});
