// The page in headless Chromium against the native program.
//
// In virtual time (?headless) the page must do what `lumorix --headless` does
// with the same datafiles, settings and key script: the same frame log line for
// line, the same audio checksum, exit status, screen left and LUMORIX.CFG. Also:
// settings that name host files are refused, the kept LUMORIX.CFG is used and
// can be forgotten, and in real time keys reach the program, a hidden page
// stands still and the screenshot is a 4:3 PNG.
//
//   node --test tests/web/page_test.mjs
// needs build/web (scripts/web --build), build/release and puppeteer-core in
// build/web-test (scripts/test installs it). Where Chromium cannot start, it says
// so in one line and passes.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { buildDir, launchChromium, servePage, showFiles, wavChecksum, webDir } from './chromium.mjs';

const lumorix = process.env.LUMORIX_NATIVE || path.join(buildDir, 'release', 'src', 'host', 'lumorix');
const configKey = 'lumorix:LUMORIX.CFG';
// The largest datafile the program can read (src/formats/datafile_format.h).
const maxDatafileBytes = 40 + 1 + 2 * 200 + 200 * 65535;

let browser;
try {
  browser = await launchChromium();
} catch (e) {
  console.log(`page test skipped: Chromium cannot start here (${String(e.message).split('\n')[0]})`);
  process.exit(0);
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'lumorix-page-test-'));
let server;
before(async () => {
  server = await servePage(webDir);
});
after(async () => {
  await browser.close();
  server?.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// A datafile cut short, as a broken download leaves it.
const damaged = (name) => fs.readFileSync(path.join(webDir, 'show', name)).subarray(0, 100000);
const toBase64 = (bytes) => Buffer.from(bytes).toString('base64');

// The native program in a folder of its own with the page's datafiles, changed
// as the case says; with no environment (the page's DOS has none either).
function runNative(c) {
  const dir = fs.mkdtempSync(path.join(scratch, 'native-'));
  for (const f of showFiles) {
    if (f === c.missing || f === c.oversized) continue;
    fs.writeFileSync(path.join(dir, f), f === c.damaged ? damaged(f) : fs.readFileSync(path.join(webDir, 'show', f)));
  }
  if (c.config) fs.writeFileSync(path.join(dir, 'LUMORIX.CFG'), Buffer.from(c.config));
  const capture = c.screen ? ['--capture', 'capture'] : [];
  const r = spawnSync(lumorix, ['--headless', '--dir', '.', '--frame-log', 'frames.log', '--wav', 'audio.wav', ...capture, ...c.args],
    { cwd: dir, env: {}, encoding: 'utf8' });
  const read = (f) => (fs.existsSync(path.join(dir, f)) ? fs.readFileSync(path.join(dir, f)) : null);
  const lastCapture = c.screen ? fs.readdirSync(path.join(dir, 'capture')).sort().at(-1) : null;
  return {
    // The last capture is the screen as the program left it.
    lastScreen: lastCapture ? read(path.join('capture', lastCapture)) : null,
    status: r.status,
    stdout: r.stdout,
    stderr: r.stderr,
    frameLog: read('frames.log')?.toString() ?? null,
    audio: read('audio.wav') ? wavChecksum(path.join(dir, 'audio.wav')) : null,
    config: read('LUMORIX.CFG') ? toBase64(read('LUMORIX.CFG')) : null,
  };
}

// A page in a browser context of its own (its own storage), with the case's
// datafile missing or damaged on the way and its LUMORIX.CFG kept from before.
async function openPage(c, query) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  if (c.config) {
    await page.goto(`${server.url}page.css`);
    await page.evaluate((k, v) => localStorage.setItem(k, v), configKey, toBase64(c.config));
  }
  if (c.missing || c.damaged || c.oversized || c.program) {
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      const name = path.basename(new URL(request.url()).pathname);
      if (name === c.missing) request.respond({ status: 404, body: 'not here' });
      else if (name === c.damaged) request.respond({ status: 200, contentType: 'application/octet-stream', body: damaged(name) });
      else if (name === c.oversized) {
        request.respond({ status: 200, contentType: 'application/octet-stream', body: Buffer.alloc(maxDatafileBytes + 1) });
      } else if (name === 'lumorix.wasm' && c.program) request.respond(c.program);
      else request.continue();
    });
  }
  await page.goto(`${server.url}?${query}`);
  return { page, context };
}

// Where the page's canvas differs from a PNG image (null: nowhere); the
// browser decodes the PNG.
function canvasDiffers(page, png) {
  return page.evaluate(async (data) => {
    const img = new Image();
    img.src = `data:image/png;base64,${data}`;
    await img.decode();
    const want = new OffscreenCanvas(img.width, img.height).getContext('2d');
    want.drawImage(img, 0, 0);
    const screen = document.getElementById('screen');
    if (screen.width !== img.width || screen.height !== img.height) {
      return `the canvas is ${screen.width}x${screen.height}, the screen ${img.width}x${img.height}`;
    }
    const a = want.getImageData(0, 0, img.width, img.height).data;
    const b = screen.getContext('2d').getImageData(0, 0, img.width, img.height).data;
    const i = a.findIndex((v, k) => v !== b[k]);
    return i < 0 ? null : `pixel (${(i >> 2) % img.width}, ${Math.floor((i >> 2) / img.width)}) differs`;
  }, png.toString('base64'));
}

async function runPage(c, query = `headless&${c.query}`, want = null) {
  const { page, context } = await openPage(c, query);
  const result = await page.evaluate(() => window.lumorix.done);
  if (want?.lastScreen) {
    await page.evaluate(() => new Promise(requestAnimationFrame));
    result.screenDiffers = await canvasDiffers(page, want.lastScreen);
  }
  await context.close();
  return result;
}

// The first line where two frame logs part, for a message that can be acted on.
function firstDifference(want, got) {
  const a = want.split('\n'), b = got.split('\n');
  for (let i = 0; i < Math.max(a.length, b.length); ++i) {
    if (a[i] !== b[i]) return `line ${i + 1}: native "${a[i] ?? '(end)'}", page "${b[i] ?? '(end)'}"`;
  }
  return null;
}

describe('in virtual time the page runs as lumorix --headless does', () => {
  const cases = [
    { name: 'the whole show, key script Enter', query: 'keys=Enter', args: ['--keys', 'Enter'] },
    { name: 'machine settings from the query', query: 'keys=Enter,Space&cpu=286&sb=none',
      args: ['--keys', 'Enter,Space', '--cpu', '286', '--sb', 'none'] },
    // These end on a text screen, which the page must show as the program left it.
    { name: 'no extended memory', query: 'xms-kb=0&keys=Space', args: ['--xms-kb', '0', '--keys', 'Space'],
      screen: true },
    { name: 'an animation datafile missing', query: 'keys=Enter,Space', args: ['--keys', 'Enter,Space'],
      missing: 'lumorix3.dat', screen: true },
    { name: 'the main datafile damaged', query: 'keys=Enter,Space,Enter', args: ['--keys', 'Enter,Space,Enter'],
      damaged: 'lumorix.dat', screen: true },
    // Refused before it is fetched whole: the program finds it missing.
    { name: 'an animation datafile larger than the program can read', query: 'keys=Enter,Space',
      args: ['--keys', 'Enter,Space'], oversized: 'lumorix3.dat', screen: true },
    { name: 'a time limit', query: 'keys=Enter&max-seconds=40', args: ['--keys', 'Enter', '--max-seconds', '40'] },
    // Anim speed 20, music off, port 240h, IRQ 5: the setup screen shows them.
    { name: 'a LUMORIX.CFG kept from an earlier visit', query: 'keys=CtrlBreak', args: ['--keys', 'CtrlBreak'],
      config: [20, 0, 0, 0x40, 0x02, 5, 0] },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const want = runNative(c);
      const got = await runPage(c, undefined, want);
      assert.ok(want.frameLog, 'the native run wrote no frame log');
      assert.equal(firstDifference(want.frameLog, got.frameLog ?? ''), null, 'the frame logs differ');
      assert.deepEqual(got.audio, want.audio, 'the audio differs');
      assert.equal(got.status, want.status, 'exit status');
      assert.equal(got.stdout, want.stdout, 'the screen left');
      assert.equal(got.stderr, want.stderr, 'the message');
      assert.equal(got.config, want.config, 'LUMORIX.CFG afterwards');
      if (c.screen) assert.equal(got.screenDiffers, null, 'the screen on the page');
      if (c.missing) assert.deepEqual(got.notes, [`show/${c.missing} could not be loaded (HTTP 404)`]);
      if (c.oversized) {
        assert.deepEqual(got.notes, [
          `show/${c.oversized} could not be loaded (larger than the ${maxDatafileBytes} bytes the program can read)`]);
      }
    });
  }
});

test('settings the page does not take end the run as a bad option does', async () => {
  const cases = [
    // Options that name host files or folders are not settings of the page.
    { query: 'keys=Enter&dir=/etc', stderr: 'lumorix: option --dir cannot come from a query\n' },
    { query: 'frame-log=/tmp/x', stderr: 'lumorix: option --frame-log cannot come from a query\n' },
    { query: 'keys-file=/etc/passwd', stderr: 'lumorix: option --keys-file cannot come from a query\n' },
    { query: 'bogus=1', stderr: 'lumorix: unknown option --bogus\n' },
    { query: 'headless=yes', stderr: 'lumorix: bad value for --headless: yes (1, 0 or nothing)\n' },
    // Values go through lumorix's own option parser, with its messages.
    { query: 'cpu=9', args: ['--cpu', '9'] },
    { query: 'keys=Enter,Flop', args: ['--keys', 'Enter,Flop'] },
  ];
  for (const c of cases) {
    const got = await runPage(c, c.query);
    const stderr = c.stderr ?? runNative(c).stderr;
    assert.equal(got.status, 2, c.query);
    assert.equal(got.stderr, stderr, c.query);
  }
});

test('a missing or broken program file is named in one plain sentence', async () => {
  const cases = [
    { what: 'missing', program: { status: 404, contentType: 'text/html', body: '<html>Not Found</html>' },
      says: 'The program file lumorix.wasm is missing on the server (HTTP 404).' },
    { what: 'a web page in its place', program: { status: 200, contentType: 'text/html', body: '<!doctype html><p>Hi' },
      says: 'The program file lumorix.wasm on the server is not a WebAssembly program (perhaps a web page in its place).' },
    { what: 'cut short', program: { status: 200, contentType: 'application/wasm',
      body: fs.readFileSync(path.join(webDir, 'lumorix.wasm')).subarray(0, 1000) },
      says: /^The program file lumorix\.wasm is damaged \(.+\)\.$/ },
  ];
  for (const c of cases) {
    const { page, context } = await openPage(c, 'headless&keys=Enter');
    const got = await page.evaluate(() => window.lumorix.done);
    const shown = await page.evaluate(() => document.getElementById('message-text').textContent);
    if (c.says instanceof RegExp) assert.match(got.error, c.says, c.what);
    else assert.equal(got.error, c.says, c.what);
    assert.equal(shown, got.error, c.what);
    assert.equal(got.status, null, c.what);
    await context.close();
  }
});

test('Reset settings forgets the kept LUMORIX.CFG', async () => {
  const c = { query: 'keys=CtrlBreak', args: ['--keys', 'CtrlBreak'], config: [20, 0, 0, 0x40, 0x02, 5, 0] };
  const { page, context } = await openPage(c, `headless&${c.query}`);
  const kept = await page.evaluate(() => window.lumorix.done);
  assert.match(kept.stdout, /Anim Speed\s+: 20/);
  await Promise.all([page.waitForNavigation(), page.click('#reset')]);
  const fresh = await page.evaluate(() => window.lumorix.done);
  const firstRun = runNative({ ...c, config: null });
  assert.equal(fresh.stdout, firstRun.stdout);
  assert.equal(fresh.config, firstRun.config);
  assert.equal(await page.evaluate((k) => localStorage.getItem(k), configKey), firstRun.config);
  await context.close();
});

test('in real time keys reach the program, a hidden page stands still, screenshots are 4:3', async () => {
  const downloads = fs.mkdtempSync(path.join(scratch, 'downloads-'));
  const context = await browser.createBrowserContext({ downloadBehavior: { policy: 'allow', downloadPath: downloads } });
  const page = await context.newPage();
  await page.goto(server.url);
  const stats = () => page.evaluate(() => window.lumorix.stats());
  await page.waitForFunction(() => window.lumorix.stats().setupReadyMs !== null, { timeout: 30000 });
  assert.deepEqual((await stats()).picture, [720, 400], 'the setup screen in text mode');

  // Enter on "Run Demo" starts the show, which switches to mode 13h.
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.lumorix.stats().picture[0] === 320, { timeout: 30000 });

  // Another tab in front hides the page: its clock, and with it the show, stops.
  const other = await context.newPage();
  await other.bringToFront();
  await page.waitForFunction(() => document.hidden);
  const hiddenAt = (await stats()).clockMs;
  await new Promise((r) => setTimeout(r, 500));
  assert.deepEqual((await stats()).paused, ['hidden']);
  assert.equal((await stats()).clockMs, hiddenAt);
  await page.bringToFront();
  await page.waitForFunction((t) => window.lumorix.stats().clockMs > t + 100, {}, hiddenAt);

  await page.click('#screenshot');
  let shot;
  for (let i = 0; i < 100 && !shot; ++i) {
    shot = fs.readdirSync(downloads).find((f) => /^lumorix-\d{8}\.png$/.test(f));
    if (!shot) await new Promise((r) => setTimeout(r, 100));
  }
  assert.ok(shot, 'no screenshot was saved');
  const png = fs.readFileSync(path.join(downloads, shot));
  assert.equal(png.toString('latin1', 1, 4), 'PNG');
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1600, 1200]);
  await context.close();
});
