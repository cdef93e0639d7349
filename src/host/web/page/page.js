// The Lumorix page: fetches the show's datafiles into the program's folder,
// runs the program (lumorix.js, the browser host of src/host/web) and presents
// it: the picture in a canvas, the sound through Web Audio, the keyboard.
//
// Settings come from the URL query with the names of lumorix's options
// (?keys=Enter&cpu=286&sb=none); ?headless runs in virtual time and hands back,
// in window.lumorix.done, what a headless run writes: the frame log, the audio
// checksum, the exit status and the screen left.
import { AudioChecksum } from './audio-checksum.js';
import { isModifierCode, pcUsageFor, usageForCode } from './keys.js';

const showFiles = ['lumorix.dat', 'CT-VOICE.DRV'];
for (let n = 1; n <= 8; ++n) showFiles.push(`lumorix${n}.dat`);
const showDir = '/show';
const configPath = `${showDir}/LUMORIX.CFG`;
const configKey = 'lumorix:LUMORIX.CFG';
const configMaxBytes = 4096;
const frameLogPath = '/out/frame-log.txt';
// What waits between the program and the speakers (see audio-worklet.js), in
// seconds of sound.
const audioTargetS = 0.025, audioSlackS = 0.093, audioDriftS = 0.0044;

const $ = (id) => document.getElementById(id);
const stage = $('stage'), canvas = $('screen'), messageBox = $('message'), messageText = $('message-text');
const progressBar = $('progress'), statusText = $('status'), soundNote = $('sound-note');
const screen2d = canvas.getContext('2d');

let mod = null;
let running = false, ended = false, virtualTime = false, integerScaling = false, audioRateHz = 44100;
const stdout = [], stderr = [], notes = [];
const checksum = new AudioChecksum();
let setupReadyMs = null, runStartMs = null, runMs = null;
let savedConfig = null, forgetConfig = false;

// ---- The page's clock and pausing ----

const pauseReasons = new Set();
let pausedSince = null, pausedTotalMs = 0;
let resumeWaiters = [];
const clockMs = () => (pausedSince ?? performance.now()) - pausedTotalMs;

function setPause(reason, on) {
  const before = pauseReasons.size > 0;
  if (on) pauseReasons.add(reason);
  else pauseReasons.delete(reason);
  const now = pauseReasons.size > 0;
  if (!before && now) {
    pausedSince = performance.now();
    audio?.ctx.suspend();
  } else if (before && !now) {
    pausedTotalMs += performance.now() - pausedSince;
    pausedSince = null;
    audio?.ctx.resume();
    const waiters = resumeWaiters;
    resumeWaiters = [];
    waiters.forEach((w) => w());
  }
  if (reason === 'key') showMessage(on ? 'Paused: press a key' : null);
}

// A turn of the browser's event loop without a timer's delay.
const turnChannel = new MessageChannel();
const turnQueue = [];
turnChannel.port1.onmessage = () => turnQueue.shift()();
const nextTurn = (fn) => {
  turnQueue.push(fn);
  turnChannel.port2.postMessage(0);
};

function waitUntil(ms) {
  flushAudio();
  return new Promise((resolve) => {
    const step = (first) => {
      if (pauseReasons.size) {
        resumeWaiters.push(() => step(false));
        return;
      }
      const left = ms - clockMs();
      if (left > 1) setTimeout(() => step(false), left);
      else if (first) nextTurn(resolve);
      else resolve();
    };
    step(true);
  });
}

// ---- Sound ----

let audio = null;  // {ctx, node, level, dry}
let pendingAudio = [];
let gestured = false;

function takeAudio(ptr, count) {
  const samples = mod.HEAP16.subarray(ptr >> 1, (ptr >> 1) + count);
  if (virtualTime) checksum.add(samples);
  else if (audio?.node) pendingAudio.push(samples.slice());
}

function flushAudio() {
  if (!pendingAudio.length) return;
  const all = new Int16Array(pendingAudio.reduce((n, a) => n + a.length, 0));
  let at = 0;
  for (const a of pendingAudio) {
    all.set(a, at);
    at += a.length;
  }
  pendingAudio = [];
  audio.node.port.postMessage(all, [all.buffer]);
}

async function startAudio() {
  if (audio || virtualTime || !running) return;
  audio = { ctx: null, node: null, level: 0, dry: 0 };
  try {
    const ctx = new AudioContext({ sampleRate: audioRateHz, latencyHint: 'interactive' });
    audio.ctx = ctx;
    await ctx.audioWorklet.addModule('audio-worklet.js');
    const node = new AudioWorkletNode(ctx, 'lumorix-audio', {
      numberOfInputs: 0,
      numberOfOutputs: 1,
      outputChannelCount: [1],
      processorOptions: {
        targetSamples: Math.round(audioRateHz * audioTargetS),
        slackSamples: Math.round(audioRateHz * audioSlackS),
        driftSamples: Math.round(audioRateHz * audioDriftS),
      },
    });
    node.port.onmessage = (e) => Object.assign(audio, e.data);
    node.connect(ctx.destination);
    audio.node = node;
    if (pauseReasons.size) await ctx.suspend();
    else await ctx.resume();
    soundNote.hidden = true;
  } catch (e) {
    soundNote.textContent = `No sound: ${e.message || e}`;
  }
}

// Browsers let a page make sound only after a click or a key.
function gesture() {
  gestured = true;
  startAudio();
}

// ---- The picture ----

const int32s = (ptr, n) => mod.HEAP32.subarray(ptr >> 2, (ptr >> 2) + n);

function layout() {
  if (!mod) return;
  const dpr = window.devicePixelRatio || 1;
  const w = Math.round(stage.clientWidth * dpr), h = Math.round(stage.clientHeight * dpr);
  const [x, y, rw, rh] = int32s(mod._lumorixPictureRect(w, h, canvas.width, canvas.height, integerScaling ? 1 : 0), 4);
  Object.assign(canvas.style, { left: `${x / dpr}px`, top: `${y / dpr}px`, width: `${rw / dpr}px`, height: `${rh / dpr}px` });
}

function drawPicture() {
  const [changed, w, h, pixels] = int32s(mod._lumorixPicture(), 4);
  if (!changed) return;
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
    layout();
  }
  screen2d.putImageData(new ImageData(new Uint8ClampedArray(mod.HEAPU8.buffer, pixels, w * h * 4), w, h), 0, 0);
}

function onAnimationFrame() {
  drawPicture();
  saveConfig();
  if (!ended) requestAnimationFrame(onAnimationFrame);
}

function screenshot() {
  const ptr = mod?._lumorixScreenshot();
  if (!ptr) return;
  const [retrace, w, h, pixels] = int32s(ptr, 4);
  const shot = document.createElement('canvas');
  shot.width = w;
  shot.height = h;
  shot.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(mod.HEAPU8.buffer, pixels, w * h * 4), w, h), 0, 0);
  shot.toBlob((blob) => {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = `lumorix-${String(retrace).padStart(8, '0')}.png`;
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }, 'image/png');
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else stage.requestFullscreen?.().catch(() => {});
}

function showMessage(text) {
  messageBox.hidden = !text;
  if (text) messageText.textContent = text;
}

// ---- LUMORIX.CFG across visits ----

const toBase64 = (bytes) => btoa(String.fromCharCode(...bytes));
const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

function restoreConfig() {
  try {
    savedConfig = localStorage.getItem(configKey);
    if (savedConfig !== null) mod.FS.writeFile(configPath, fromBase64(savedConfig));
  } catch {
    savedConfig = null;  // no storage, or what it held was not ours
  }
}

function saveConfig() {
  if (forgetConfig || !mod) return;
  let bytes;
  try {
    if (mod.FS.stat(configPath).size > configMaxBytes) return;
    bytes = mod.FS.readFile(configPath);
  } catch {
    return;  // not written yet
  }
  const text = toBase64(bytes);
  if (text === savedConfig) return;
  try {
    localStorage.setItem(configKey, text);
    savedConfig = text;
  } catch {
    // storage switched off or full: the settings last for this visit only
  }
}

function resetConfig() {
  forgetConfig = true;
  try {
    localStorage.removeItem(configKey);
  } catch {}
  location.reload();
}

// ---- Keys ----

function onKeyDown(e) {
  gesture();
  if (e.code === 'F11') {
    e.preventDefault();
    if (!e.repeat) toggleFullscreen();
    return;
  }
  if (!running || virtualTime) return;
  if (e.code === 'Pause') {
    // Pause stops the show and its sound; Ctrl+Pause is Ctrl-Break.
    e.preventDefault();
    if (e.ctrlKey) {
      if (!pauseReasons.size) mod._lumorixCtrlBreak();
    } else if (!e.repeat) {
      setPause('key', !pauseReasons.has('key'));
    }
    return;
  }
  const usage = usageForCode(e.code);
  if (pauseReasons.has('key')) {
    // As on a PC, a key ends the pause and goes no further.
    e.preventDefault();
    if (isModifierCode(e.code)) mod._lumorixKey(usage, usage, 1, e.repeat ? 1 : 0);
    else if (!e.repeat) setPause('key', false);
    return;
  }
  if (usage === undefined) return;
  mod._lumorixKey(usage, pcUsageFor(e, usage), 1, e.repeat ? 1 : 0);
  // The browser keeps its own shortcuts (with Ctrl or the system key, F5, F12).
  if (!e.ctrlKey && !e.metaKey && e.code !== 'F5' && e.code !== 'F12') e.preventDefault();
}

function onKeyUp(e) {
  const usage = usageForCode(e.code);
  if (!running || virtualTime || usage === undefined) return;
  mod._lumorixKey(usage, usage, 0, 0);
}

// ---- What the host calls (Module.lumorixPage) ----

let resolveDone;
const done = new Promise((resolve) => (resolveDone = resolve));

const hooks = {
  clockMs,
  waitUntil,
  audio: takeAudio,
  started(rateHz, virtual, integer) {
    running = true;
    audioRateHz = rateHz;
    virtualTime = virtual;
    integerScaling = integer;
    layout();
    if (virtualTime) {
      soundNote.hidden = true;
      statusText.textContent = [...notes, 'Virtual time: as fast as this browser computes, silent.'].join('\n');
    } else if (gestured) {
      startAudio();
    }
  },
  waitingForKey() {
    if (setupReadyMs !== null) return;
    setupReadyMs = performance.now();
    performance.mark('lumorix-waits-for-key');
  },
  ended(status) {
    runMs = performance.now() - runStartMs;
    running = false;
    ended = true;
    flushAudio();
    drawPicture();
    saveConfig();
    statusText.textContent = [...notes, `The program ended with exit status ${status}.`, ...stderr].join('\n');
    soundNote.hidden = true;
    let frameLog = null;
    try {
      if (virtualTime) frameLog = mod.FS.readFile(frameLogPath, { encoding: 'utf8' });
    } catch {}
    let config = null;
    try {
      config = toBase64(mod.FS.readFile(configPath));
    } catch {}
    resolveDone({
      status,
      stdout: stdout.map((l) => `${l}\n`).join(''),
      stderr: stderr.map((l) => `${l}\n`).join(''),
      frameLog,
      audio: virtualTime ? { samples: checksum.samples, hash: checksum.hex() } : null,
      config,
      notes,
    });
  },
};

// ---- Start ----

// The show's files, fetched while the program compiles. A file larger than the
// program can read (its datafile limit, which the program gives) is refused as
// soon as its size is known, before it is downloaded whole.
async function fetchShow(limit) {
  let total = 0, received = 0;
  const progress = () => {
    progressBar.value = total ? Math.min(received / total, 1) : 0;
  };
  const tooLarge = (max) => `larger than the ${max} bytes the program can read`;
  return Promise.all(showFiles.map(async (name) => {
    try {
      const response = await fetch(`show/${name}`, { cache: 'no-cache' });
      if (!response.ok) return { name, error: `HTTP ${response.status}` };
      const max = await limit;
      const length = Number(response.headers.get('Content-Length')) || 0;
      if (length > max) {
        response.body.cancel();
        return { name, error: tooLarge(max) };
      }
      total += length;
      const reader = response.body.getReader();
      const chunks = [];
      let size = 0;
      for (;;) {
        const { done: end, value } = await reader.read();
        if (end) break;
        size += value.length;
        if (size > max) {
          reader.cancel();
          return { name, error: tooLarge(max) };
        }
        chunks.push(value);
        received += value.length;
        progress();
      }
      const bytes = new Uint8Array(size);
      let at = 0;
      for (const c of chunks) {
        bytes.set(c, at);
        at += c.length;
      }
      return { name, bytes };
    } catch (e) {
      return { name, error: String(e.message || e) };
    }
  }));
}

// The program's own files (lumorix.js and lumorix.wasm), said plainly when one
// is missing or is not the program: a server that answers a missing file with
// a page of its own sends HTML where the program should be.
class ProgramFileError extends Error {}
const programFile = 'lumorix.wasm';

async function instantiateProgram(imports) {
  let response;
  try {
    response = await fetch(new URL(programFile, document.baseURI));
  } catch (e) {
    throw new ProgramFileError(`The program file ${programFile} could not be loaded (${e.message || e}).`);
  }
  if (!response.ok) {
    throw new ProgramFileError(`The program file ${programFile} is missing on the server (HTTP ${response.status}).`);
  }
  const damaged = (e) => new ProgramFileError(`The program file ${programFile} is damaged (${e.message || e}).`);
  // Served as WebAssembly, it compiles while it loads.
  if ((response.headers.get('Content-Type') || '').startsWith('application/wasm')) {
    try {
      return await WebAssembly.instantiateStreaming(response, imports);
    } catch (e) {
      throw damaged(e);
    }
  }
  const bytes = new Uint8Array(await response.arrayBuffer());
  if (bytes.length < 4 || bytes[0] !== 0 || bytes[1] !== 0x61 || bytes[2] !== 0x73 || bytes[3] !== 0x6d) {
    throw new ProgramFileError(
      `The program file ${programFile} on the server is not a WebAssembly program (perhaps a web page in its place).`);
  }
  try {
    return await WebAssembly.instantiate(bytes, imports);
  } catch (e) {
    throw damaged(e);
  }
}

async function main() {
  if (typeof createLumorix !== 'function') {
    throw new ProgramFileError('The program file lumorix.js could not be loaded from the server.');
  }
  let programFailed;
  const programFailure = new Promise((_, reject) => {
    programFailed = reject;
  });
  const modulePromise = createLumorix({
    lumorixPage: hooks,
    print: (line) => {
      stdout.push(line);
      console.log(line);
    },
    printErr: (line) => {
      stderr.push(line);
      console.warn(line);
    },
    instantiateWasm: (imports, receive) => {
      instantiateProgram(imports).then(({ instance, module }) => receive(instance, module), programFailed);
      return {};
    },
  });
  const loaded = Promise.race([modulePromise, programFailure]);
  const filesPromise = fetchShow(loaded.then((m) => m._lumorixMaxDatafileBytes()));
  mod = await loaded;
  const files = await filesPromise;
  mod.FS.mkdir(showDir);
  // What could not be fetched is not there: the program finds it missing, as it
  // would on a disk.
  for (const f of files) {
    if (f.bytes) mod.FS.writeFile(`${showDir}/${f.name}`, f.bytes);
    else notes.push(`show/${f.name} could not be loaded (${f.error})`);
  }
  restoreConfig();
  for (const [name, value] of new URLSearchParams(location.search)) {
    mod.ccall('lumorixAddSetting', null, ['string', 'string'], [name, value]);
  }
  showMessage(null);
  progressBar.hidden = true;
  statusText.textContent = notes.join('\n');
  requestAnimationFrame(onAnimationFrame);
  runStartMs = performance.now();
  await mod.ccall('lumorixRun', 'number', [], [], { async: true });
}

window.lumorix = {
  done,
  // Figures for the measuring scripts.
  stats: () => ({
    setupReadyMs,
    runMs,
    clockMs: clockMs(),
    paused: [...pauseReasons],
    picture: running || ended ? [canvas.width, canvas.height] : null,
    audioLatencyMs: audio?.ctx
      ? (audio.level / audioRateHz + audio.ctx.baseLatency + (audio.ctx.outputLatency || 0)) * 1000
      : null,
    audioQueuedMs: audio ? (audio.level / audioRateHz) * 1000 : null,
    audioLowMs: audio ? (audio.low / audioRateHz) * 1000 : null,
    audioDeviceMs: audio?.ctx ? (audio.ctx.baseLatency + (audio.ctx.outputLatency || 0)) * 1000 : null,
    audioDry: audio ? audio.dry : null,
    audioState: audio?.ctx?.state ?? null,
  }),
};

addEventListener('keydown', onKeyDown);
addEventListener('keyup', onKeyUp);
addEventListener('pointerdown', gesture);
addEventListener('blur', () => running && mod._lumorixReleaseKeys());
addEventListener('resize', layout);
document.addEventListener('fullscreenchange', layout);
document.addEventListener('visibilitychange', () => {
  if (document.hidden) saveConfig();
  if (running && !virtualTime) {
    if (document.hidden) mod._lumorixReleaseKeys();
    setPause('hidden', document.hidden);
  }
});
stage.addEventListener('dblclick', toggleFullscreen);
$('fullscreen').addEventListener('click', toggleFullscreen);
$('screenshot').addEventListener('click', screenshot);
$('reset').addEventListener('click', resetConfig);

main().catch((e) => {
  const text = e instanceof ProgramFileError ? e.message : `The show could not start: ${e.message || e}`;
  progressBar.hidden = true;
  showMessage(text);
  resolveDone({ status: null, error: text, notes });
});
