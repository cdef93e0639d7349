// The page in headless Chromium and Firefox against the native program.
//
// In virtual time (?headless) the page must do what `lumorix --headless` does
// with the same datafiles, settings and key script, in both browsers: the same
// frame log line for line, the same audio checksum, exit status, screen left and
// LUMORIX.CFG. Also: settings that name host files are refused, the kept
// LUMORIX.CFG is used and can be forgotten. In real time (Chromium) the page is
// a video player: the play control and the seek bar on a phone's touch screen,
// a link to a moment against a native --start-at, the window's keys with their
// message over the picture, a hidden page standing still, screenshots, the
// replay at the end, and a second visit with the network cut.
//
//   node --test tests/web/page_test.mjs
// needs build/web (scripts/web --build), build/release and puppeteer-core in
// build/web-test (scripts/test installs it). Where a browser cannot start, one
// line says so and that browser's cases are skipped.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { browsers, buildDir, servePage, showFiles, wavChecksum, webDir } from './chromium.mjs';

const lumorix = process.env.LUMORIX_NATIVE || path.join(buildDir, 'release', 'src', 'host', 'lumorix');
const configKey = 'lumorix:LUMORIX.CFG';
// The largest datafile the program can read (src/formats/datafile_format.h).
const maxDatafileBytes = 40 + 1 + 2 * 200 + 200 * 65535;

// Each browser that starts here; one line for each that cannot, whose cases
// are then skipped.
const started = [];
for (const b of browsers) {
  try {
    started.push({ ...b, browser: await b.launch() });
  } catch (e) {
    console.log(`page test: ${b.name} cannot start here, its cases are skipped (${String(e.message).split('\n')[0]})`);
  }
}
const chromium = started.find((b) => b.name === 'Chromium')?.browser;

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'lumorix-page-test-'));
let server;
before(async () => {
  server = await servePage(webDir);
});
after(async () => {
  for (const b of started) await b.browser.close();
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
async function openPage(browser, c, query) {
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
    const screen = await window.lumorix.pixels();
    if (screen.width !== img.width || screen.height !== img.height) {
      return `the canvas is ${screen.width}x${screen.height}, the screen ${img.width}x${img.height}`;
    }
    const a = want.getImageData(0, 0, img.width, img.height).data;
    const b = screen.data;
    const i = a.findIndex((v, k) => v !== b[k]);
    return i < 0 ? null : `pixel (${(i >> 2) % img.width}, ${Math.floor((i >> 2) / img.width)}) differs`;
  }, png.toString('base64'));
}

async function runPage(browser, c, query = `headless&${c.query}`, want = null) {
  const { page, context } = await openPage(browser, c, query);
  const result = await page.evaluate(() => window.lumorix.done);
  if (want?.lastScreen) {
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

for (const { name: browserName, browser } of started) {
describe(`in virtual time the page in ${browserName} runs as lumorix --headless does`, () => {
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
      const got = await runPage(browser, c, undefined, want);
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

test(`in ${browserName}, settings the page does not take end the run as a bad option does`, async () => {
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
    const got = await runPage(browser, c, c.query);
    const stderr = c.stderr ?? runNative(c).stderr;
    assert.equal(got.status, 2, c.query);
    assert.equal(got.stderr, stderr, c.query);
  }
});
}

test('a missing or broken program file is named in one plain sentence', { skip: !chromium }, async () => {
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
    const { page, context } = await openPage(chromium, c, 'headless&keys=Enter');
    const got = await page.evaluate(() => window.lumorix.done);
    const shown = await page.evaluate(() => document.getElementById('message-text').textContent);
    if (c.says instanceof RegExp) assert.match(got.error, c.says, c.what);
    else assert.equal(got.error, c.says, c.what);
    assert.equal(shown, got.error, c.what);
    assert.equal(got.status, null, c.what);
    await context.close();
  }
});

test('Reset settings forgets the kept LUMORIX.CFG', { skip: !chromium }, async () => {
  const c = { query: 'keys=CtrlBreak', args: ['--keys', 'CtrlBreak'], config: [20, 0, 0, 0x40, 0x02, 5, 0] };
  const { page, context } = await openPage(chromium, c, `headless&${c.query}`);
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

// ---- In real time, as a visitor sees it (Chromium) ----

const phone = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const desktop = { width: 1280, height: 720 };
const until = (page, fn, arg, timeout = 30000) => page.waitForFunction(fn, { timeout, polling: 50 }, arg);
const statusOf = (page) => page.evaluate(() => window.lumorix.stats().status);

// A page in real time in a context of its own, on a screen of the given size.
async function openLive(viewport, hashOrQuery = '', options = {}, browser = chromium) {
  const context = await browser.createBrowserContext(options);
  const page = await context.newPage();
  await page.setViewport(viewport);
  await page.goto(`${server.url}${hashOrQuery}`);
  return { page, context };
}

// The first line of a native run's frame log with these options.
function nativeFirstLine(args) {
  return runNative({ args: ['--keys', 'Enter', ...args] }).frameLog.split('\n')[0];
}

describe('in real time the page is a video player', { skip: !chromium }, () => {
  test('on a phone: play starts the show, the seek bar seeks where it is tapped', async () => {
    const { page, context } = await openLive(phone);
    await until(page, () => window.lumorix.stats().status?.setup === true);
    assert.deepEqual((await page.evaluate(() => window.lumorix.stats())).picture, [720, 400], 'the setup screen');
    assert.equal(await page.$eval('#play', (b) => b.hidden), false, 'a play control over the setup screen');
    assert.equal(await page.$eval('#keypad', (k) => k.hidden), false, "the setup screen's keys for touch");
    // The play control types Enter on "Run Demo": the show starts, and runs
    // into scene 1 (14 s in).
    await page.tap('#play');
    await until(page, () => window.lumorix.stats().status?.graphics === true);
    assert.equal(await page.$eval('#keypad', (k) => k.hidden), true);
    await until(page, () => window.lumorix.stats().status?.chapter === 1, undefined, 45000);
    // A tap on the picture shows the controls; with them shown it is a skip key.
    await until(page, () => !window.lumorix.stats().controlsShown, undefined, 10000);
    const typed = () => page.evaluate(() => window.lumorix.stats().keysTyped);
    const before = await typed();
    await page.touchscreen.tap(195, 300);
    assert.equal(await page.evaluate(() => window.lumorix.stats().controlsShown), true);
    assert.equal(await typed(), before, 'the tap that shows the controls types nothing');
    await page.touchscreen.tap(195, 300);
    assert.equal(await typed(), before + 1, 'a tap with the controls shown is Space');
    // Once the datafiles are in, the seek bar knows the chapters; a tap at 80 %
    // goes on from the retrace of that moment.
    await until(page, () => window.lumorix.stats().status?.chapters !== null);
    await page.tap('#stage');  // the controls show (they may have hidden)
    const bar = await page.$eval('#seek', (e) => {
      const r = e.getBoundingClientRect();
      return { x: r.left, y: r.top + r.height / 2, width: r.width };
    });
    await page.touchscreen.tap(bar.x + bar.width * 0.8, bar.y);
    const asked = await page.evaluate(() => window.lumorix.stats().lastSeek);
    assert.ok(asked, 'the tap asked for no seek');
    const { total: shifted, endMs } = await statusOf(page);
    const total = shifted ?? endMs;
    assert.ok(Math.abs(asked.retrace * 14368 / 1007 - total * 0.8) < total * 0.01, 'the seek is to 80 % of the show');
    await until(page, (r) => window.lumorix.stats().status?.first.startsWith(`${r} `), asked.retrace);
    const landed = await statusOf(page);
    await until(page, (t) => window.lumorix.stats().status.timeMs > t + 500, landed.timeMs);
    assert.ok(landed.timeMs >= Math.floor(asked.retrace * 14368 / 1007) - 1, 'it plays on from there');
    await context.close();
  });

  test('keys are the window\'s, their message is drawn over the picture, a hidden page stands still', async () => {
    const downloads = fs.mkdtempSync(path.join(scratch, 'downloads-'));
    const { page, context } = await openLive(desktop, '?volume=50', { downloadBehavior: { policy: 'allow', downloadPath: downloads } });
    await until(page, () => window.lumorix.stats().status?.setup === true);
    assert.equal((await statusOf(page)).volume, 50, 'the volume of the link');
    // Enter on "Run Demo" starts the show, which switches to mode 13h.
    await page.keyboard.press('Enter');
    await until(page, () => window.lumorix.stats().picture[0] === 320);
    // Whether anything is drawn on the on-screen display (run in the page).
    const osdLit = () => {
      const c = document.getElementById('osd');
      return c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some((v, i) => i % 4 === 3 && v);
    };
    // Alt+M mutes, and the player says so over the picture.
    await page.keyboard.down('Alt');
    await page.keyboard.press('KeyM');
    await page.keyboard.up('Alt');
    await until(page, () => window.lumorix.stats().status.muted === true);
    await until(page, osdLit);
    // Alt+N: the next chapter, scene 1.
    await page.keyboard.down('Alt');
    await page.keyboard.press('KeyN');
    await page.keyboard.up('Alt');
    await until(page, () => window.lumorix.stats().status.chapter === 1);
    // Another tab in front hides the page: the show stands still.
    const other = await context.newPage();
    await other.bringToFront();
    await page.waitForFunction(() => document.hidden);
    await until(page, () => window.lumorix.stats().status.paused === true);
    const hiddenAt = (await statusOf(page)).timeMs;
    await new Promise((r) => setTimeout(r, 500));
    assert.equal((await statusOf(page)).timeMs, hiddenAt);
    await page.bringToFront();
    await until(page, (t) => window.lumorix.stats().status.timeMs > t + 100, hiddenAt);
    // The message goes after its time; the controls hide without input.
    await until(page, () => !window.lumorix.stats().controlsShown, undefined, 10000);
    assert.equal(await page.evaluate(osdLit), false);

    await page.mouse.move(600, 300);
    await page.click('[data-command="screenshot"]');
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

  test('the end shows a replay control, which plays the show again', async () => {
    const { page, context } = await openLive(desktop, '?keys=Enter&end-at=2');
    await until(page, () => !document.getElementById('end').hidden);
    assert.match(await page.$eval('#end-text', (e) => e.textContent), /The end/);
    await page.click('#replay');
    await until(page, () => document.getElementById('end').hidden);
    await until(page, () => !document.getElementById('end').hidden);
    await context.close();
  });

  test('?embed works inside another site\'s frame, with compact controls', async () => {
    const context = await chromium.createBrowserContext();
    const page = await context.newPage();
    await page.setContent(`<iframe src="${server.url}?embed&headless&keys=Enter&end-at=20" width="640" height="480"
      allow="fullscreen"></iframe>`);
    const frame = await (await page.$('iframe')).contentFrame();
    await frame.waitForFunction(() => window.lumorix, { timeout: 30000 });
    const got = await frame.evaluate(() => window.lumorix.done);
    assert.equal(got.status, 0);
    assert.equal(got.frameLog, runNative({ args: ['--keys', 'Enter', '--end-at', '20'] }).frameLog);
    const shown = await frame.evaluate(() => ['bar', 'chapters', 'copy-link', 'seek']
      .map((id) => getComputedStyle(document.getElementById(id)).display !== 'none'));
    assert.deepEqual(shown, [false, false, false, true]);
    await context.close();
  });

  test('after the first visit the page plays with the network cut', async () => {
    const own = await servePage(webDir);
    const context = await chromium.createBrowserContext();
    const page = await context.newPage();
    await page.goto(`${own.url}?headless&keys=Enter`);
    const first = await page.evaluate(() => window.lumorix.done);
    assert.equal(first.status, 0);
    // The service worker has kept the page, the program and every datafile.
    await page.waitForFunction(async (n) => {
      const names = await caches.keys();
      if (!names.length) return false;
      const kept = await (await caches.open(names[0])).keys();
      return kept.filter((r) => r.url.includes('/show/')).length === n;
    }, { timeout: 30000, polling: 200 }, showFiles.length);
    own.close();
    await new Promise((r) => setTimeout(r, 200));
    await page.reload();
    const again = await page.evaluate(() => window.lumorix.done);
    // The second visit finds the LUMORIX.CFG the first one made, as a second
    // run of lumorix in the same folder does.
    const native = runNative({ args: ['--keys', 'Enter'], config: Buffer.from(first.config, 'base64') });
    assert.equal(again.status, 0);
    assert.equal(firstDifference(native.frameLog, again.frameLog ?? ''), null, 'the frame logs differ');
    assert.deepEqual(again.audio, native.audio);
    await context.close();
  });
});

for (const { name: browserName, browser } of started) {
  describe(`in real time in ${browserName}`, () => {
    test(`in ${browserName}, a link to a moment starts where a native run started there does`, async () => {
      const links = [
        ['#chapter=scene:3', ['--start-at', 'scene:3', '--end-at', 'scene:4']],
        ['#t=2:41', ['--start-at', '2:41', '--end-at', '2:42']],
      ];
      let page, context, first;
      for (const [hash, args] of links) {
        await context?.close();
        ({ page, context } = await openLive(desktop, hash, {}, browser));
        await until(page, () => window.lumorix.stats().status?.graphics === true && window.lumorix.stats().status.first !== '');
        first = (await statusOf(page)).first;
        assert.equal(first, nativeFirstLine(args), hash);
      }
      // "Copy link at this moment" names the time shown.
      const entries = await page.evaluate(() => history.length);
      await page.click('#stage');
      await page.click('#copy-link');
      const link = await page.evaluate(() => window.lumorix.stats().copiedLink);
      assert.match(link, /#t=2:4\d$/);
      // A seek puts nothing in the address or the history.
      await page.keyboard.down('Alt');
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.up('Alt');
      await until(page, (f) => window.lumorix.stats().status.first !== f, first);
      assert.deepEqual(await page.evaluate(() => [history.length, location.hash]), [entries, '#t=2:41']);
      await context.close();
    });
  });
}
