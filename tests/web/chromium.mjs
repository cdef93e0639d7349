// What the page's test and its measuring script share: finding Chromium and
// Firefox and starting them the way this project runs them, serving the page,
// reading a native run's outputs.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { AudioChecksum } from './audio-checksum.js';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const buildDir = path.join(root, 'build');
// npm packages live in the build tree (scripts/test installs them there).
export const nodeModulesDir = process.env.LUMORIX_WEB_TEST_DIR || path.join(buildDir, 'web-test');
export const webDir = process.env.LUMORIX_WEB_DIR || path.join(buildDir, 'web');
export const showFiles = ['lumorix.dat', 'CT-VOICE.DRV', ...[1, 2, 3, 4, 5, 6, 7, 8].map((n) => `lumorix${n}.dat`)];

const require = createRequire(path.join(nodeModulesDir, 'package.json'));
const puppeteer = require('puppeteer-core');

const isExecutable = (p) => {
  try {
    fs.accessSync(p, fs.constants.X_OK);
    return fs.statSync(p).isFile();
  } catch {
    return false;
  }
};

// LUMORIX_CHROMIUM names the browser; otherwise the first Chromium or Chrome on PATH.
export function findChromium() {
  if (process.env.LUMORIX_CHROMIUM) return process.env.LUMORIX_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']) {
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
      if (dir && isExecutable(path.join(dir, name))) return path.join(dir, name);
    }
  }
  return null;
}

// A fresh Chromium with a profile of its own, removed when it closes.
export async function launchChromium({ headless = true, args = [] } = {}) {
  const executablePath = findChromium();
  if (!executablePath) throw new Error('no Chromium on PATH; LUMORIX_CHROMIUM may name one');
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'lumorix-chromium-'));
  const flags = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', ...args];
  // Chromium's sandbox does not start for root.
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  let browser;
  try {
    browser = await puppeteer.launch({ executablePath, headless, args: flags, userDataDir, timeout: 60000 });
  } catch (e) {
    fs.rmSync(userDataDir, { recursive: true, force: true });
    throw e;
  }
  // Once the browser has gone; until then it may still be writing there.
  browser.process().once('exit', () => fs.rmSync(userDataDir, { recursive: true, force: true, maxRetries: 3 }));
  return browser;
}

// LUMORIX_FIREFOX names Firefox; otherwise the first Firefox ESR or Firefox on PATH.
export function findFirefox() {
  if (process.env.LUMORIX_FIREFOX) return process.env.LUMORIX_FIREFOX;
  for (const name of ['firefox-esr', 'firefox']) {
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
      if (dir && isExecutable(path.join(dir, name))) return path.join(dir, name);
    }
  }
  return null;
}

// A fresh headless Firefox, driven through WebDriver BiDi, with a profile of
// its own (puppeteer makes and removes it).
export async function launchFirefox({ headless = true } = {}) {
  const executablePath = findFirefox();
  if (!executablePath) throw new Error('no Firefox on PATH; LUMORIX_FIREFOX may name one');
  return puppeteer.launch({
    browser: 'firefox', executablePath, headless, timeout: 60000,
    // No updates, telemetry or first-run pages on a machine without a network.
    extraPrefsFirefox: { 'app.update.enabled': false, 'browser.shell.checkDefaultBrowser': false,
      'datareporting.policy.dataSubmissionEnabled': false, 'toolkit.telemetry.enabled': false,
      'media.autoplay.default': 0 },
  });
}

// The browsers the page's tests run in, by name, with what starts each.
export const browsers = [
  { name: 'Chromium', launch: launchChromium },
  { name: 'Firefox', launch: launchFirefox },
];

// Serves `dir` with scripts/serve_page.py on a free port: {url, close}.
export function servePage(dir = webDir) {
  const child = spawn('python3', [path.join(root, 'scripts', 'serve_page.py'), dir, '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const m = text.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (m) resolve({ url: m[0], close: () => child.kill() });
    });
    child.once('exit', (code) => reject(new Error(`the page's server ended (${code}): ${text}`)));
  });
}

// The audio checksum of a WAV file that lumorix --wav wrote (a 44-byte header,
// mono 16-bit samples).
export function wavChecksum(file) {
  const bytes = fs.readFileSync(file);
  const samples = new Int16Array(bytes.buffer.slice(bytes.byteOffset + 44, bytes.byteOffset + bytes.length));
  const c = new AudioChecksum();
  c.add(samples);
  return { samples: c.samples, hash: c.hex() };
}
