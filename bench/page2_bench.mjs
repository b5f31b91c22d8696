// The category view with a big category, in headless Chromium against the real program:
// how long the first page of a 100,000-file category takes to be drawn, and whether
// scrolling through 1,000 loaded rows stays free of long tasks.
//
// Usage: KELVARO_EXE=build/release/kelvaro node bench/page2_bench.mjs [files]
// The program listens on its fixed port: run it where nothing else holds that port (as
// root, `unshare -n sh -c 'ip link set lo up && node bench/page2_bench.mjs'`).
// Prints figures; asserts nothing.
import { startKelvaro, launchBrowser, openPage } from '../tests/browser/harness.mjs';

const COUNT = Number(process.argv[2] || 100000);
const RUNS = 5;

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

const files = {};
for (let i = 0; i < COUNT; i++) {
  // 100 files a folder; sparse, so the tree costs no disk space.
  files[`docs/f${Math.floor(i / 100)}/n${i}.txt`] = { size: 1 + (i * 7919) % 500000, mtime: 1600000000 + i * 60 };
}

let t = Date.now();
const k = await startKelvaro({ files });
console.log(`tree of ${COUNT} files made and scanned in ${((Date.now() - t) / 1000).toFixed(1)} s`);
const browser = await launchBrowser();
try {
  const page = await openPage(browser, k);

  // Time from opening the category to the first frame after its first page is in place,
  // split into the list request (as the browser's resource timing saw it) and the drawing.
  const firstPage = [], server = [], draw = [];
  for (let i = 0; i < RUNS; i++) {
    const r = await page.evaluate(() => new Promise((resolve) => {
      performance.clearResourceTimings();
      const t0 = performance.now();
      openCat('docs');
      const check = () => {
        if (document.querySelectorAll('#catBody .frow').length >= 300) {
          requestAnimationFrame(() => setTimeout(() => {
            const t1 = performance.now();
            const req = performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/api/list')).pop();
            resolve({ total: t1 - t0, server: req.responseEnd - req.startTime, draw: t1 - req.responseEnd });
          }));
        } else requestAnimationFrame(check);
      };
      check();
    }));
    firstPage.push(r.total);
    server.push(r.server);
    draw.push(r.draw);
  }
  const ms = (xs) => xs.map((x) => x.toFixed(0)).join(', ');
  console.log(`first page of ${COUNT}: median ${median(firstPage).toFixed(1)} ms (runs: ${ms(firstPage)} ms; goal <= 200 ms)`);
  console.log(`  of which the list request: median ${median(server).toFixed(1)} ms (${ms(server)}), ` +
    `drawing to the next frame: median ${median(draw).toFixed(1)} ms (${ms(draw)})`);

  // Load pages until at least 1,000 rows are held.
  await page.evaluate(async () => {
    const main = document.getElementById('main');
    while (document.querySelectorAll('#catBody .frow').length < 1000) {
      main.scrollTo({ top: main.scrollHeight, behavior: 'instant' });
      await new Promise((r) => setTimeout(r, 50));
    }
    main.scrollTo({ top: 0, behavior: 'instant' });
    await new Promise((r) => setTimeout(r, 300));
  });
  const held = await page.$$eval('#catBody .frow', (rs) => rs.length);

  // Scroll step by step down to the 1,000th row, one step a frame, with the browser's
  // long-task timeline watching.
  const scroll = await page.evaluate(() => new Promise((resolve) => {
    const long = [];
    const obs = new PerformanceObserver((list) => { for (const e of list.getEntries()) long.push(e.duration); });
    obs.observe({ type: 'longtask' });
    const main = document.getElementById('main');
    const target = document.querySelectorAll('#catBody .frow')[999];
    // Rows sit in parts that are laid out as they come near, so the target's place is
    // asked again at each step.
    const endOf = () => target.getBoundingClientRect().bottom - main.getBoundingClientRect().top + main.scrollTop;
    let frames = 0, worst = 0, last = performance.now();
    const t0 = last;
    const stepFrame = () => {
      const now = performance.now();
      worst = Math.max(worst, now - last);
      last = now;
      frames++;
      if (main.scrollTop + main.clientHeight < endOf()) {
        main.scrollBy({ top: 240, behavior: 'instant' });
        requestAnimationFrame(stepFrame);
      } else {
        setTimeout(() => {
          obs.disconnect();
          resolve({ long, frames, worst, ms: performance.now() - t0 });
        }, 200);
      }
    };
    requestAnimationFrame(stepFrame);
  }));
  const over = scroll.long.filter((d) => d > 50);
  console.log(`scrolled through ${held} held rows to row 1,000: ${scroll.frames} frames in ${scroll.ms.toFixed(0)} ms, ` +
    `worst frame gap ${scroll.worst.toFixed(1)} ms, long tasks: ${scroll.long.length} ` +
    `(longest ${scroll.long.length ? Math.max(...scroll.long).toFixed(0) : 0} ms), over 50 ms: ${over.length} (goal 0)`);
  await page.context().close();
} finally {
  await browser.close();
  await k.stop();
}
