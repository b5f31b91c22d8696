// Binary fixtures made on the spot: JPEG pictures drawn on a canvas of the test browser,
// and MP3 files that carry one of them as cover art.

// A JPEG of w × h pixels: a coloured field with a white square in the middle.
export async function jpegBytes(browser, {w = 64, h = 48, color = "#c0392b"} = {}) {
  const page = await browser.newPage();
  try {
    const b64 = await page.evaluate(({w, h, color}) => {
      const c = document.createElement("canvas");
      c.width = w;
      c.height = h;
      const g = c.getContext("2d");
      g.fillStyle = color;
      g.fillRect(0, 0, w, h);
      g.fillStyle = "#fff";
      g.fillRect(w / 4, h / 4, w / 2, h / 2);
      return c.toDataURL("image/jpeg", 0.9).split(",")[1];
    }, {w, h, color});
    return Buffer.from(b64, "base64");
  } finally {
    await page.close();
  }
}

function syncsafe(n) {
  return Buffer.from([(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f]);
}

// An ID3v2.3 tag with one front-cover APIC frame, followed by `frames` silent MPEG-1
// Layer III frames (128 kbit/s, 44.1 kHz, mono): a short but well-formed song.
export function mp3WithCover(jpeg, frames = 40) {
  const body = Buffer.concat([
    Buffer.from([0]),                      // text encoding: Latin-1
    Buffer.from("image/jpeg\0", "latin1"), // MIME type
    Buffer.from([3]),                      // picture type: front cover
    Buffer.from([0]),                      // empty description
    jpeg,
  ]);
  const frameHead = Buffer.alloc(10);
  frameHead.write("APIC", 0, "latin1");
  frameHead.writeUInt32BE(body.length, 4);
  const frame = Buffer.concat([frameHead, body]);
  const tagHead = Buffer.concat([Buffer.from("ID3", "latin1"), Buffer.from([3, 0, 0]), syncsafe(frame.length)]);
  const audio = Buffer.alloc(417 * frames);
  for (let i = 0; i < frames; i++) audio.set([0xff, 0xfb, 0x90, 0xc0], i * 417);
  return Buffer.concat([tagHead, frame, audio]);
}

// Unix seconds of a local calendar day at noon.
export function dayAt(year, month, day) {
  return Math.floor(new Date(year, month - 1, day, 12).getTime() / 1000);
}

// Waits until the category view shows `id` with the given filter text and order and no
// list request of it is pending, so that what is drawn belongs to that list.
export async function catReady(page, id, { q = '', sort } = {}) {
  await page.waitForFunction(([id, q, sort]) => {
    const c = typeof cat === 'undefined' ? null : cat;
    return c && c.id === id && c.q === q && (sort === undefined || c.sort === sort) && !c.loading &&
      document.getElementById('catBody')?.childElementCount > 0;
  }, [id, q, sort]);
}

// Screenshots for looking at the views by eye: taken only when KELVARO_SHOTS names a folder.
export async function shot(page, name) {
  const dir = process.env.KELVARO_SHOTS;
  if (dir) await page.screenshot({ path: `${dir}/${name}.png` });
}
