// Runs the real executable on a private test tree and drives its page in headless
// Chromium. Every test gets its own temporary HOME, configuration and cache folders, so
// nothing of the user's settings or files is read or written.
//
// The program listens on its fixed port; run.sh gives the test process a network
// namespace of its own when it can, and runs the files one after the other.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const BASE = 'http://127.0.0.1:47824/';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function exe() {
  const p = process.env.KELVARO_EXE;
  if (!p) throw new Error('KELVARO_EXE must name the kelvaro executable');
  return p;
}

// Files of the test tree: "rel/path" -> string | Buffer | {size, mtime, data}; a key
// ending in "/" makes an empty folder. Sizes without data make sparse files.
function writeTree(root, files) {
  fs.mkdirSync(root, { recursive: true });
  for (const [rel, what] of Object.entries(files || {})) {
    const full = path.join(root, rel);
    if (rel.endsWith('/')) {
      fs.mkdirSync(full, { recursive: true });
      continue;
    }
    fs.mkdirSync(path.dirname(full), { recursive: true });
    if (typeof what === 'string' || Buffer.isBuffer(what)) {
      fs.writeFileSync(full, what);
      continue;
    }
    fs.writeFileSync(full, what.data ?? '');
    if (what.size !== undefined) fs.truncateSync(full, what.size);
    if (what.mtime !== undefined) fs.utimesSync(full, what.mtime, what.mtime);
  }
}

function settingsText(accepted, theme) {
  const lines = ['{', `  "accepted": ${accepted ? 'true' : 'false'}${theme ? ',' : ''}`];
  if (theme) lines.push(`  "theme": ${JSON.stringify(theme)}`);
  lines.push('}');
  return lines.join('\n');
}

async function get(url) {
  // The address itself gives the only Host the program answers: 127.0.0.1:47824.
  const r = await fetch(url);
  return { status: r.status, text: await r.text() };
}

async function waitServing(child, limitMs = 20000) {
  const end = Date.now() + limitMs;
  while (Date.now() < end) {
    if (child.exitCode !== null) throw new Error(`kelvaro ended early with status ${child.exitCode}`);
    try {
      const r = await get(BASE);
      if (r.status === 200) return r.text;
    } catch {
      // not listening yet
    }
    await sleep(50);
  }
  throw new Error('kelvaro did not answer on 127.0.0.1:47824');
}

// Polls the status until it satisfies ok; returns the last status.
export async function waitStatus(k, ok, limitMs = 60000) {
  const end = Date.now() + limitMs;
  let s;
  while (Date.now() < end) {
    s = await k.api('/api/status');
    if (ok(s)) return s;
    await sleep(50);
  }
  throw new Error('status never reached the wanted state: ' + JSON.stringify(s));
}

export async function startKelvaro({ files = {}, accepted = true, theme = '', scan = true } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvaro-browser-'));
  const home = path.join(dir, 'home');
  const config = path.join(dir, 'config');
  const cache = path.join(dir, 'cache');
  const bin = path.join(dir, 'bin');
  const root = path.join(dir, 'root');
  for (const d of [home, config, cache, bin]) fs.mkdirSync(d, { recursive: true });
  writeTree(root, files);
  fs.mkdirSync(path.join(config, 'Kelvaro'), { recursive: true });
  fs.writeFileSync(path.join(config, 'Kelvaro', 'settings.json'), settingsText(accepted, theme));
  // The program opens its window with the first browser on PATH: this one opens nothing.
  fs.writeFileSync(path.join(bin, 'chromium'), '#!/bin/sh\nexit 0\n', { mode: 0o755 });

  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: config, XDG_CACHE_HOME: cache,
    PATH: `${bin}:/usr/bin:/bin` };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const child = spawn(exe(), [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });

  const k = { base: BASE, token: '', root, home, dir, process: child };
  k.api = async (p, body) => {
    const r = await fetch(new URL(p, BASE), {
      method: 'POST',
      headers: { 'X-Token': k.token, 'Content-Type': 'application/json' },
      body: JSON.stringify(body ?? {}),
    });
    const text = await r.text();
    if (!r.ok) throw new Error(`${p}: ${r.status} ${text.trim()}`);
    return JSON.parse(text);
  };
  k.stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const ended = new Promise((r) => child.once('exit', r));
      child.kill('SIGKILL');
      await ended;
    }
    fs.rmSync(dir, { recursive: true, force: true });
  };
  k.stderr = () => stderr;

  try {
    const page = await waitServing(child);
    const m = /const TOKEN = "([0-9a-f]{48})"/.exec(page);
    if (!m) throw new Error('no token in the page');
    k.token = m[1];
    if (scan) {
      // An accepted start-up scans every fixed drive: stop that first, then scan the tree.
      await k.api('/api/stop');
      await waitStatus(k, (s) => !s.running);
      await k.api('/api/scan', { roots: [root] });
      await waitStatus(k, (s) => !s.running && s.done && (s.roots || []).includes(root));
    }
  } catch (e) {
    await k.stop();
    throw new Error(`${e.message}\n${stderr}`);
  }
  return k;
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const d of (process.env.PATH || '').split(path.delimiter)) {
    const p = path.join(d, 'chromium');
    try {
      fs.accessSync(p, fs.constants.X_OK);
      return p;
    } catch {
      // keep looking
    }
  }
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

// Headless Chromium that reaches nothing but the program: every host name fails to
// resolve and the browser's own background traffic is off.
export async function launchBrowser() {
  const args = [
    '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-default-apps',
    '--disable-sync',
    '--disable-extensions',
    '--disable-features=Translate,OptimizationHints,MediaRouter',
    '--metrics-recording-only',
    '--no-first-run',
    '--no-default-browser-check',
    '--no-pings',
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

// Waits until the start-up sequence has drawn the home view (its tiles are there).
export async function waitHome(page) {
  await page.waitForFunction(() => {
    const h = document.getElementById('v-home');
    return !h.hidden && h.querySelectorAll('.tile').length === 10;
  }, null, { timeout: 15000 });
}

export async function openPage(browser, k, { width = 1320, height = 900 } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, locale: 'he-IL' });
  const page = await context.newPage();
  page.on('pageerror', (e) => { page.errors = [...(page.errors || []), e]; });
  await page.goto(k.base);
  await waitHome(page);
  return page;
}
