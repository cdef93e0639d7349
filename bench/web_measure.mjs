// Measures the page (build/web) against its ceiling and the native host:
//   - the size of what a visit downloads besides the datafiles, raw and gzipped
//     (the code: page, scripts, program);
//   - the first picture (the setup screen waiting for a key) over a link of
//     4 Mbit/s (a server here that sends at that rate, all requests sharing
//     it): the bytes sent before it and the time from the navigation's start;
//     and on localhost, fresh browser context each time;
//   - processor time in real time: the show started with Enter and run for
//     --seconds, Chromium (all its processes) showing the page against the
//     ceiling page (bench/web_ceiling: the per-retrace work alone, a worker's
//     OffscreenCanvas 2D and an AudioWorklet), in pairs, with the controls
//     hidden (no input) and shown (the mouse moved every second); and
//     `lumorix --keys Enter` in its window; all on one Xvfb display started
//     here, whose own processor time is counted beside each; with sound (the
//     window's through SDL's disk driver into /dev/null);
//   - the page's audio latency while it runs: samples queued in the worklet plus
//     what the AudioContext reports for the device (baseLatency + outputLatency);
//   - seeks in headless Chromium: from the seek asked to the first frame shown
//     where it lands, to the middle and to the last second of the show;
//   - the whole show in virtual time (?headless&keys=Enter), the page's run in
//     Chromium and in Firefox against `lumorix --headless --keys Enter`, wall
//     time of each.
//
//   xvfb is started here; needs scripts/web --build, build/release, puppeteer-core
//   in build/web-test (scripts/test installs it).
//   node bench/web_measure.mjs [--seconds S] [--loads N] [--pairs N] [--only sizes,first,setup,seeks,virtual,cpu]
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import http from 'node:http';
import { fileURLToPath } from 'node:url';

import { buildDir, launchChromium, launchFirefox, servePage, showFiles, webDir } from '../tests/web/chromium.mjs';

const option = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const seconds = option('seconds', 60);
const loads = option('loads', 5);
const pairs = option('pairs', 3);
// --only NAME[,NAME]: sizes, first, setup, seeks, virtual, cpu.
const onlyAt = process.argv.indexOf('--only');
const only = onlyAt > 0 ? process.argv[onlyAt + 1].split(',') : null;
const wanted = (name) => !only || only.includes(name);
const ceilingDir = path.join(path.dirname(fileURLToPath(import.meta.url)), 'web_ceiling');
const lumorix = path.join(buildDir, 'release', 'src', 'host', 'lumorix');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ticksPerSecond = 100;  // USER_HZ, as /proc/PID/stat counts

// ---- Processor time from /proc ----

function processes() {
  const all = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      all.set(Number(d), { ppid: Number(f[1]), cpu: (Number(f[11]) + Number(f[12])) / ticksPerSecond });
    } catch {}  // gone meanwhile
  }
  return all;
}

// The processor time used so far by `pid` and every process below it, by
// process: a process that ends meanwhile must not take its earlier time away.
function treeCpu(pid) {
  const all = processes();
  const tree = new Map();
  const walk = (p) => {
    if (all.has(p)) tree.set(p, all.get(p).cpu);
    for (const [child, info] of all) if (info.ppid === p) walk(child);
  };
  walk(pid);
  return tree;
}

// Seconds of processor time from `before` to `after` (treeCpu), counting the
// processes there at the end.
function cpuBetween(before, after) {
  let total = 0;
  for (const [p, cpu] of after) total += cpu - (before.get(p) ?? 0);
  return total;
}

// ---- Xvfb ----

async function startXvfb() {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    child.stdio[3].once('data', (d) => resolve(`:${String(d).trim()}`));
    child.once('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
  return { display, pid: child.pid, stop: () => child.kill() };
}

// ---- Figures ----

function sizes() {
  const rows = [];
  for (const f of fs.readdirSync(webDir).sort()) {
    const p = path.join(webDir, f);
    if (!fs.statSync(p).isFile()) continue;
    const bytes = fs.readFileSync(p);
    rows.push({ f, raw: bytes.length, gz: zlib.gzipSync(bytes, { level: 9 }).length });
  }
  const show = showFiles.reduce((n, f) => n + fs.statSync(path.join(webDir, 'show', f)).size, 0);
  return { rows, show };
}

// ---- A link of a given rate ----

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.png': 'image/png', '.webmanifest': 'application/manifest+json' };

// Serves `dir` with every response sharing `bitsPerSecond`, the code gzipped
// when `gzip` (as static hosts compress scripts and WebAssembly): {url, sent(),
// close}.
function serveThrottled(dir, bitsPerSecond, gzip) {
  let sent = 0, free = performance.now();
  const bytesPerMs = bitsPerSecond / 8 / 1000;
  const server = http.createServer(async (req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(dir, name.endsWith('/') ? `${name}index.html` : name);
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    const type = types[path.extname(file)];
    const packed = gzip && type && /gzip/.test(req.headers['accept-encoding'] || '');
    const bytes = packed ? zlib.gzipSync(fs.readFileSync(file), { level: 9 }) : fs.readFileSync(file);
    res.writeHead(200, { 'Content-Type': type || 'application/octet-stream', 'Content-Length': bytes.length,
      'Cache-Control': 'no-store', ...(packed ? { 'Content-Encoding': 'gzip' } : {}) });
    for (let at = 0; at < bytes.length; at += 16384) {
      const piece = bytes.subarray(at, at + 16384);
      // The link takes one piece after another, whoever asked.
      free = Math.max(free, performance.now()) + piece.length / bytesPerMs;
      await sleep(Math.max(0, free - performance.now()));
      res.write(piece);
      sent += piece.length;
    }
    res.end();
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () =>
    resolve({ url: `http://127.0.0.1:${server.address().port}/`, sent: () => sent, close: () => server.close() })));
}

// The first picture over a 4 Mbit/s link: bytes sent before it and its time.
async function firstPictureThrottled(browser, gzip) {
  const link = await serveThrottled(webDir, 4e6, gzip);
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(link.url, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.lumorix?.stats().setupReadyMs !== null, { timeout: 120000, polling: 20 });
  const bytes = link.sent();
  const ms = await page.evaluate(() => window.lumorix.stats().setupReadyMs);
  await context.close();
  link.close();
  return { bytes, ms };
}

async function timeToSetup(browser, url) {
  const times = [];
  for (let i = 0; i < loads; ++i) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.lumorix.stats().setupReadyMs !== null, { timeout: 60000 });
    times.push(await page.evaluate(() => window.lumorix.stats().setupReadyMs));
    await context.close();
  }
  return times.sort((a, b) => a - b);
}

// Wall time of the page's whole show in virtual time (from the run's start to
// its end, the fetching and compiling before it left out).
async function virtualShowPage(browser, url) {
  const times = [];
  for (let i = 0; i < loads; ++i) {
    const context = await browser.createBrowserContext();
    const tab = await context.newPage();
    await tab.goto(`${url}?headless&keys=Enter`);
    const done = await tab.evaluate(() => window.lumorix.done);
    if (done.status !== 0) throw new Error(`the page's show ended with status ${done.status}`);
    times.push(done.runMs);
    await context.close();
  }
  return times.sort((a, b) => a - b);
}

// A folder of its own with the page's datafiles, for a native run (removed by
// the caller).
function nativeShowDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lumorix-measure-'));
  for (const f of showFiles) fs.copyFileSync(path.join(webDir, 'show', f), path.join(dir, f));
  return dir;
}

function virtualShowNative() {
  const times = [];
  const dir = nativeShowDir();
  for (let i = 0; i < loads; ++i) {
    const t0 = performance.now();
    const r = spawnSync(lumorix, ['--headless', '--dir', '.', '--keys', 'Enter'], { cwd: dir, env: {}, stdio: 'ignore' });
    times.push(performance.now() - t0);
    if (r.status !== 0) throw new Error(`lumorix --headless ended with status ${r.status}`);
  }
  fs.rmSync(dir, { recursive: true, force: true });
  return times.sort((a, b) => a - b);
}

// Seeks in real time: from the seek asked to the first frame where it lands.
async function seeks(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.lumorix.stats().status?.setup === true, { timeout: 60000 });
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.lumorix.stats().status?.chapters, { timeout: 60000 });
  const results = [];
  for (const [what, fraction] of [['the middle', 0.5], ['the last second', null], ['the start', 0.01], ['the last second', null]]) {
    const t = await page.evaluate((f) => {
      const s = window.lumorix.stats().status;
      return f === null ? s.endMs - 1000 : s.endMs * f;
    }, fraction);
    const retrace = Math.floor((t * 1e6 * 1007) / 14368000000);
    const ms = await page.evaluate((r) => new Promise((resolve) => {
      const t0 = performance.now();
      window.lumorix.seek(r);
      const look = () => (window.lumorix.stats().status?.first.startsWith(`${r} `) ? resolve(performance.now() - t0) : setTimeout(look, 2));
      look();
    }), retrace);
    results.push({ what, ms });
  }
  await context.close();
  return results;
}

async function realTime(browser, url, xvfb, { input = false, start = true } = {}) {
  const page = await browser.newPage();
  await page.setViewport(null);
  await page.goto(url);
  if (start) {
    await page.waitForFunction(() => window.lumorix.stats().setupReadyMs !== null, { timeout: 60000 });
  } else {
    await sleep(500);
  }
  await page.mouse.click(300, 300);  // the click that lets the page make sound
  if (start) await page.keyboard.press('Enter');
  await sleep(2000);  // the show under way
  const pid = browser.process().pid;
  const [cpu0, x0, t0] = [treeCpu(pid), treeCpu(xvfb.pid), performance.now()];
  const latency = [];
  for (let s = 0; s < seconds; ++s) {
    if (input) await page.mouse.move(200 + (s % 2) * 40, 300);
    await sleep(1000);
    if (start) {
      const st = await page.evaluate(() => window.lumorix.stats());
      if (st.audioLatencyMs !== null) latency.push(st);
    }
  }
  const wall = (performance.now() - t0) / 1000;
  const shown = start ? await page.evaluate(() => window.lumorix.stats().controlsShown) : null;
  const result = { cpu: cpuBetween(cpu0, treeCpu(pid)) / wall, xvfb: cpuBetween(x0, treeCpu(xvfb.pid)) / wall, latency, shown };
  await page.close();
  return result;
}

async function nativeInRealTime(xvfb) {
  const dir = nativeShowDir();
  // Sound through SDL's disk driver into /dev/null, in real time: the window host
  // does its sound work as the page does (Chromium plays into a device of its
  // own where there is none).
  const env = { ...process.env, DISPLAY: xvfb.display, SDL_AUDIODRIVER: 'disk', SDL_DISKAUDIOFILE: '/dev/null' };
  const child = spawn(lumorix, ['--keys', 'Enter'], { cwd: dir, env,
    stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  await sleep(2000);  // the window opens, the show starts
  const [cpu0, x0, t0] = [treeCpu(child.pid), treeCpu(xvfb.pid), performance.now()];
  await sleep(seconds * 1000);
  const wall = (performance.now() - t0) / 1000;
  const result = { cpu: cpuBetween(cpu0, treeCpu(child.pid)) / wall, xvfb: cpuBetween(x0, treeCpu(xvfb.pid)) / wall, stderr };
  child.kill();
  fs.rmSync(dir, { recursive: true, force: true });
  return result;
}

const pct = (x) => `${(x * 100).toFixed(1)} %`;
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const { rows, show } = sizes();
if (wanted('sizes')) {
console.log('What a visit downloads besides the datafiles:');
for (const r of rows) console.log(`  ${r.f.padEnd(20)} ${kb(r.raw).padStart(10)}  gzip -9 ${kb(r.gz).padStart(9)}`);
const total = rows.reduce((a, r) => ({ raw: a.raw + r.raw, gz: a.gz + r.gz }), { raw: 0, gz: 0 });
console.log(`  ${'together'.padEnd(20)} ${kb(total.raw).padStart(10)}  gzip -9 ${kb(total.gz).padStart(9)}`);
const code = rows.filter((r) => /\.(js|wasm|html|css)$/.test(r.f)).reduce((n, r) => n + r.gz, 0);
console.log(`  the code (HTML, CSS, scripts, program) gzipped: ${kb(code)}; the datafiles: ${kb(show)}`);
}

const server = await servePage(webDir);
const headless = await launchChromium();
if (wanted('first')) {
  for (const gzip of [false, true]) {
    const first = await firstPictureThrottled(headless, gzip);
    console.log(`The first picture over 4 Mbit/s (headless Chromium, ${gzip ? 'code gzipped' : 'uncompressed'}): ` +
      `${kb(first.bytes)} sent before it, ${(first.ms / 1000).toFixed(2)} s after the navigation began`);
  }
}
if (wanted('setup')) {
  const setup = await timeToSetup(headless, server.url);
  console.log(`Opening the page to the setup screen waiting for a key (headless Chromium, localhost, ${loads} loads):`);
  console.log(`  median ${median(setup).toFixed(0)} ms, fastest ${setup[0].toFixed(0)} ms, slowest ${setup.at(-1).toFixed(0)} ms`);
}
if (wanted('seeks')) {
  const seekTimes = await seeks(headless, server.url);
  console.log('Seeks in real time (headless Chromium), asked to the first frame where they land:');
  for (const s of seekTimes) console.log(`  to ${s.what}: ${s.ms.toFixed(0)} ms`);
}
if (wanted('virtual')) {
  const virtual = { chromium: await virtualShowPage(headless, server.url) };
  try {
    const firefox = await launchFirefox();
    virtual.firefox = await virtualShowPage(firefox, server.url);
    await firefox.close();
  } catch (e) {
    console.log(`  (Firefox cannot start here: ${String(e.message).split('\n')[0]})`);
  }
  virtual.native = virtualShowNative();
  console.log(`The whole show in virtual time (${loads} runs each), wall time, median (fastest to slowest):`);
  for (const [name, xs] of Object.entries(virtual)) {
    console.log(`  ${name.padEnd(9)} ${(median(xs) / 1000).toFixed(3)} s (${(xs[0] / 1000).toFixed(3)} to ${(xs.at(-1) / 1000).toFixed(3)})`);
  }
}
await headless.close();
if (!wanted('cpu')) {
  server.close();
  process.exit(0);
}

const xvfb = await startXvfb();
process.env.DISPLAY = xvfb.display;
const ceiling = await servePage(ceilingDir);
const headful = await launchChromium({ headless: false, args: ['--window-size=1024,820', '--autoplay-policy=no-user-gesture-required'] });
const runs = { hidden: [], shown: [], ceiling: [], ceilingInput: [] };
let latency = [];
for (let i = 0; i < pairs; ++i) {
  const h = await realTime(headful, server.url, xvfb);
  runs.hidden.push(h);
  latency = latency.concat(h.latency);
  runs.ceiling.push(await realTime(headful, ceiling.url, xvfb, { start: false }));
  runs.shown.push(await realTime(headful, server.url, xvfb, { input: true }));
  runs.ceilingInput.push(await realTime(headful, ceiling.url, xvfb, { start: false, input: true }));
}
await headful.close();
ceiling.close();
const native = await nativeInRealTime(xvfb);
xvfb.stop();
server.close();

const cpuOf = (xs) => median(xs.map((r) => r.cpu));
console.log(`Processor time in real time, ${pairs} pairs of ${seconds} s (share of one core; Chromium 1024x820 on Xvfb 1280x1024):`);
console.log(`  the ceiling page:                ${pct(cpuOf(runs.ceiling))}   with the mouse moving: ${pct(cpuOf(runs.ceilingInput))}`);
console.log(`  the page, controls hidden:       ${pct(cpuOf(runs.hidden))}   ${(cpuOf(runs.hidden) / cpuOf(runs.ceiling)).toFixed(2)}x the ceiling` +
  ` (pairs: ${runs.hidden.map((r, i) => (r.cpu / runs.ceiling[i].cpu).toFixed(2)).join(', ')}; shown at the end: ${runs.hidden.map((r) => r.shown).join(', ')})`);
console.log(`  the page, controls shown:        ${pct(cpuOf(runs.shown))}   ${(cpuOf(runs.shown) / cpuOf(runs.ceilingInput)).toFixed(2)}x the ceiling with the mouse moving` +
  ` (pairs: ${runs.shown.map((r, i) => (r.cpu / runs.ceilingInput[i].cpu).toFixed(2)).join(', ')})`);
console.log(`  lumorix window host:             ${pct(native.cpu)}   Xvfb meanwhile: ${pct(native.xvfb)}`);
for (const line of native.stderr.split('\n').filter((l) => l.startsWith('lumorix:'))) console.log(`  (${line})`);
if (latency.length) {
  const l = latency.map((s) => s.audioLatencyMs).sort((a, b) => a - b);
  const last = latency.at(-1);
  console.log(`Audio latency of the page, sampled each second: median ${median(l).toFixed(1)} ms, ` +
    `highest ${l.at(-1).toFixed(1)} ms (device ${last.audioDeviceMs.toFixed(1)} ms); ran dry ${last.audioDry} times`);
} else {
  console.log('The page made no sound here.');
}
