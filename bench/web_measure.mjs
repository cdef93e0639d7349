// Measures the page (build/web) and, for comparison, the native window host:
//   - the size of what a visit downloads besides the datafiles, raw and gzipped;
//   - the time from opening the page on localhost to the setup screen waiting
//     for a key (from the navigation's start, fresh browser context each time);
//   - processor time in real time: the show started with Enter and run for
//     --seconds, Chromium (all its processes) showing the page against
//     `lumorix --keys Enter` in its window, both on one Xvfb display started
//     here, whose own processor time is counted beside each; both with sound
//     (the window's through SDL's disk driver into /dev/null);
//   - the page's audio latency while it runs: samples queued in the worklet plus
//     what the AudioContext reports for the device (baseLatency + outputLatency);
//   - the whole show in virtual time (?headless&keys=Enter), the page's run
//     against `lumorix --headless --keys Enter`, wall time of each.
//
//   xvfb is started here; needs scripts/web --build, build/release, puppeteer-core
//   in build/web-test (scripts/test installs it).
//   node bench/web_measure.mjs [--seconds S] [--loads N]
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { buildDir, launchChromium, servePage, showFiles, webDir } from '../tests/web/chromium.mjs';

const option = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const seconds = option('seconds', 60);
const loads = option('loads', 5);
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

// Seconds of processor time used so far by `pid` and every process below it.
function treeCpu(pid) {
  const all = processes();
  let total = 0;
  const walk = (p) => {
    total += all.get(p)?.cpu ?? 0;
    for (const [child, info] of all) if (info.ppid === p) walk(child);
  };
  walk(pid);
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

// Wall time of the whole show in virtual time: the page's run (from its start to
// its end, the fetching and compiling before it left out) and lumorix's.
async function virtualShow(browser, url) {
  const page = [], native = [];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lumorix-measure-'));
  for (const f of showFiles) fs.copyFileSync(path.join(webDir, 'show', f), path.join(dir, f));
  for (let i = 0; i < loads; ++i) {
    const context = await browser.createBrowserContext();
    const tab = await context.newPage();
    await tab.goto(`${url}?headless&keys=Enter`);
    const done = await tab.evaluate(() => window.lumorix.done);
    if (done.status !== 0) throw new Error(`the page's show ended with status ${done.status}`);
    page.push(await tab.evaluate(() => window.lumorix.stats().runMs));
    await context.close();
    const t0 = performance.now();
    const r = spawnSync(lumorix, ['--headless', '--dir', '.', '--keys', 'Enter'], { cwd: dir, env: {}, stdio: 'ignore' });
    native.push(performance.now() - t0);
    if (r.status !== 0) throw new Error(`lumorix --headless ended with status ${r.status}`);
  }
  fs.rmSync(dir, { recursive: true, force: true });
  return { page: page.sort((a, b) => a - b), native: native.sort((a, b) => a - b) };
}

async function pageInRealTime(browser, url, xvfb) {
  const page = await browser.newPage();
  await page.setViewport(null);
  await page.goto(url);
  await page.waitForFunction(() => window.lumorix.stats().setupReadyMs !== null, { timeout: 60000 });
  await page.click('#stage');  // the click that lets the page make sound
  await page.keyboard.press('Enter');
  const pid = browser.process().pid;
  const [cpu0, x0, t0] = [treeCpu(pid), treeCpu(xvfb.pid), performance.now()];
  const latency = [];
  for (let s = 0; s < seconds; ++s) {
    await sleep(1000);
    const st = await page.evaluate(() => window.lumorix.stats());
    if (st.audioLatencyMs !== null) latency.push(st);
  }
  const wall = (performance.now() - t0) / 1000;
  const result = { cpu: (treeCpu(pid) - cpu0) / wall, xvfb: (treeCpu(xvfb.pid) - x0) / wall, latency };
  await page.close();
  return result;
}

async function nativeInRealTime(xvfb) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lumorix-measure-'));
  for (const f of showFiles) fs.copyFileSync(path.join(webDir, 'show', f), path.join(dir, f));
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
  const result = { cpu: (treeCpu(child.pid) - cpu0) / wall, xvfb: (treeCpu(xvfb.pid) - x0) / wall, stderr };
  child.kill();
  fs.rmSync(dir, { recursive: true, force: true });
  return result;
}

const pct = (x) => `${(x * 100).toFixed(1)} %`;
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;

const { rows, show } = sizes();
console.log('What a visit downloads besides the datafiles:');
for (const r of rows) console.log(`  ${r.f.padEnd(18)} ${kb(r.raw).padStart(10)}  gzip -9 ${kb(r.gz).padStart(9)}`);
const total = rows.reduce((a, r) => ({ raw: a.raw + r.raw, gz: a.gz + r.gz }), { raw: 0, gz: 0 });
console.log(`  ${'together'.padEnd(18)} ${kb(total.raw).padStart(10)}  gzip -9 ${kb(total.gz).padStart(9)}`);
console.log(`  the datafiles: ${kb(show)}`);

const server = await servePage(webDir);
const headless = await launchChromium();
const setup = await timeToSetup(headless, server.url);
const virtual = await virtualShow(headless, server.url);
await headless.close();
console.log(`Opening the page to the setup screen waiting for a key (headless Chromium, localhost, ${loads} loads):`);
console.log(`  median ${setup[Math.floor(setup.length / 2)].toFixed(0)} ms, fastest ${setup[0].toFixed(0)} ms, slowest ${setup.at(-1).toFixed(0)} ms`);

const median = (xs) => xs[Math.floor(xs.length / 2)];
console.log(`The whole show in virtual time (${loads} runs each), wall time:`);
console.log(`  the page (headless Chromium) median ${(median(virtual.page) / 1000).toFixed(2)} s ` +
  `(${(virtual.page[0] / 1000).toFixed(2)} to ${(virtual.page.at(-1) / 1000).toFixed(2)}), ` +
  `lumorix --headless median ${(median(virtual.native) / 1000).toFixed(2)} s`);

const xvfb = await startXvfb();
process.env.DISPLAY = xvfb.display;
const headful = await launchChromium({ headless: false, args: ['--window-size=1024,820'] });
const web = await pageInRealTime(headful, server.url, xvfb);
await headful.close();
const native = await nativeInRealTime(xvfb);
xvfb.stop();
server.close();

console.log(`Processor time in real time over ${seconds} s of the show (share of one core; Xvfb 1280x1024):`);
console.log(`  Chromium 1024x820 window, the page: ${pct(web.cpu)}   Xvfb meanwhile: ${pct(web.xvfb)}`);
console.log(`  lumorix window host:                ${pct(native.cpu)}   Xvfb meanwhile: ${pct(native.xvfb)}`);
for (const line of native.stderr.split('\n').filter((l) => l.startsWith('lumorix:'))) console.log(`  (${line})`);
if (web.latency.length) {
  const l = web.latency.map((s) => s.audioLatencyMs).sort((a, b) => a - b);
  const last = web.latency.at(-1);
  console.log(`Audio latency of the page, sampled each second: median ${l[Math.floor(l.length / 2)].toFixed(1)} ms, ` +
    `highest ${l.at(-1).toFixed(1)} ms (device ${last.audioDeviceMs.toFixed(1)} ms); ran dry ${last.audioDry} times`);
} else {
  console.log('The page made no sound here.');
}
