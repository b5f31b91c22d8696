// The page in headless Chromium against the release executable: the time from the
// start of navigation to a drawn home view, and the time to draw the storage analysis
// of a folder with 3000 entries. Prints figures; asserts nothing.
//
//   KELVARO_EXE=build/release/kelvaro node bench/page_bench.mjs [RUNS]
//
// The tree is made here (sparse files): a wide folder of 2900 files and 100 subfolders,
// beside a few thousand files in category folders, so that the home view's tiles and
// the menu have figures to show.
import { startKelvaro, launchBrowser, waitHome } from '../tests/browser/harness.mjs';

const RUNS = Number(process.argv[2] || process.env.KELVARO_BENCH_RUNS || 15);
const EXT = ['jpg', 'png', 'mp4', 'mp3', 'pdf', 'docx', 'zip', 'exe', 'txt', 'bin'];

function tree() {
  const files = {};
  for (let i = 0; i < 2900; i++) files[`wide/f${i}.${EXT[i % EXT.length]}`] = { size: 1000 + ((i * 7919) % 5000000) };
  for (let d = 0; d < 100; d++) files[`wide/sub${d}/inner.txt`] = { size: 100 + d * 3000 };
  for (let d = 0; d < 40; d++)
    for (let i = 0; i < 100; i++) files[`lib${d}/item${i}.${EXT[(d + i) % EXT.length]}`] = { size: 2048 + i * 17 };
  return files;
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const n = s.length; return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2; };
const fmt = (xs) => `median ${median(xs).toFixed(1)} ms, min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)}`;

const k = await startKelvaro({ files: tree() });
const browser = await launchBrowser();
try {
  const status = await k.api('/api/status');
  console.log(`index: ${status.files} files, ${status.dirs} folders; ${RUNS} runs after one warm-up`);

  // Home: navigation start (performance time 0) to the moment the view's elements are
  // in the document, and to the next frame after it.
  const context = await browser.newContext({ viewport: { width: 1320, height: 900 } });
  await context.addInitScript(() => {
    new MutationObserver((_, o) => {
      const h = document.getElementById('v-home');
      if (!h || h.querySelectorAll('.tile').length !== 10) return;
      o.disconnect();
      window.homeBuilt = performance.now();
      requestAnimationFrame(() => requestAnimationFrame(() => { window.homeFrame = performance.now(); }));
    }).observe(document, { childList: true, subtree: true });
  });
  const page = await context.newPage();
  const built = [], framed = [];
  for (let r = 0; r <= RUNS; r++) {
    await page.goto(k.base);
    await waitHome(page);
    await page.waitForFunction(() => window.homeFrame !== undefined);
    const t = await page.evaluate(() => [window.homeBuilt, window.homeFrame]);
    if (r === 0) continue;
    built.push(t[0]);
    framed.push(t[1]);
  }
  console.log(`home view built:  ${fmt(built)}`);
  console.log(`home view framed: ${fmt(framed)}  (goal <= 300 ms)`);

  // Analysis: the reply is fetched first; then drawAna and the treemap it lays out at
  // the next frame. Also the whole way from a click (request, reply, drawing).
  const wide = `${k.root}/wide`;
  await page.evaluate((p) => openAna(p), wide);
  await page.waitForFunction(() => document.querySelectorAll('#v-ana .frow').length === 3000);
  const draw = [], drawFramed = [], total = [];
  for (let r = 0; r <= RUNS; r++) {
    const t = await page.evaluate(async (p) => {
      const reply = await call('/api/tree', { path: p });
      const t0 = performance.now();
      drawAna(reply);
      document.body.offsetHeight; // style and layout of the new drawing
      const built = performance.now() - t0;
      await new Promise((res) => requestAnimationFrame(res)); // the treemap is laid out here
      const framed = performance.now() - t0;
      const n = document.querySelectorAll('#v-ana .tm .blk').length;
      return { built, framed, n, items: (reply.items || []).length };
    }, wide);
    if (r === 0) { console.log(`analysis folder: ${t.items} entries, ${t.n} treemap blocks`); continue; }
    draw.push(t.built);
    drawFramed.push(t.framed);
  }
  for (let r = 0; r <= RUNS; r++) {
    const ms = await page.evaluate(async (p) => {
      const t0 = performance.now();
      await loadAna(p);
      await new Promise((res) => requestAnimationFrame(res));
      return performance.now() - t0;
    }, wide);
    if (r > 0) total.push(ms);
  }
  console.log(`analysis drawn, laid out:  ${fmt(draw)}  (goal <= 150 ms)`);
  console.log(`analysis to the next frame (treemap laid): ${fmt(drawFramed)}`);
  console.log(`analysis with its /api/tree request: ${fmt(total)}`);
  await context.close();
} finally {
  await browser.close();
  await k.stop();
}
