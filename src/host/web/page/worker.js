// The page's worker: runs the program (lumorix.js, the browser host of
// src/host/web) off the page's thread. It draws the picture into the canvas the
// page handed over, posts the sound straight to the page's audio worklet, takes
// the datafiles as the page fetches them, and tells the page where the run is.
//
// Messages from the page: {init}, {file}, {allFiles}, {key}, {releaseKeys},
// {command}, {seek}, {seekChapter}, {say}, {hidden}, {audioPort}, {stage},
// {replay}, {readPicture}. To the page: {commands} (with {datafileLimit}),
// {started}, {picture}, {rect}, {overlay}, {status}, {need}, {needAll},
// {config}, {screenshot}, {waitingForKey}, {ended}, {pixels}, {failed}.
// The program's own files (lumorix.js and lumorix.wasm), said plainly when one
// is missing or is not the program: a server that answers a missing file with
// a page of its own sends HTML where the program should be.
const programFile = 'lumorix.wasm';
let scriptMissing = false;
try {
  importScripts('lumorix.js');
} catch {
  scriptMissing = true;
}
class ProgramFileError extends Error {}

async function instantiateProgram(imports) {
  let response;
  try {
    response = await fetch(new URL(programFile, self.location));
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

const showDir = '/show';
const configPath = `${showDir}/LUMORIX.CFG`;
const configMaxBytes = 4096;
const frameLogPath = '/out/frame-log.txt';

let mod = null;
// The page's canvas, at the picture's size on the page in device pixels, and
// the frame at the VGA's size, drawn into it nearest-neighbour.
let canvas = null, screen2d = null, frame = null, audioPort = null;
let virtualTime = false, integerScaling = false, settings = [], startedOnce = false;
let stageSize = null;
let stdout = [], stderr = [];
let runStartMs = null, sawKeyWait = false, lastConfig = null;

// ---- Waiting: until a time, or until the page says something ----

let wake = null;
function wait(ms) {
  return new Promise((resolve) => {
    const left = ms - performance.now();
    const timer = setTimeout(done, Math.max(0, left));
    function done() {
      clearTimeout(timer);
      if (wake === done) wake = null;
      resolve();
    }
    wake = done;
  });
}

// ---- The datafiles, as they come ----

// By lower-case name: {state: 'coming' | 'in' | 'missing', waiters: []}.
const files = new Map();

function fileSettled(name) {
  const f = files.get(name.toLowerCase());
  return !f || f.state !== 'coming' ? 1 : 0;
}

function fileWait(name) {
  const f = files.get(name.toLowerCase());
  if (!f || f.state !== 'coming') return Promise.resolve();
  postMessage({ need: name.toLowerCase() });
  return new Promise((resolve) => f.waiters.push(resolve));
}

function allFilesWait() {
  const coming = [...files.values()].filter((f) => f.state === 'coming');
  if (!coming.length) return Promise.resolve();
  postMessage({ needAll: true });
  return Promise.all(coming.map((f) => new Promise((resolve) => f.waiters.push(resolve))));
}

function fileArrived({ file, bytes }) {
  const f = files.get(file);
  if (!f) return;
  // What could not be fetched is not there: the program finds it missing, as
  // it would on a disk.
  if (bytes) mod.FS.writeFile(`${showDir}/${file}`, new Uint8Array(bytes));
  f.state = bytes ? 'in' : 'missing';
  f.waiters.splice(0).forEach((w) => w());
}

// ---- LUMORIX.CFG, kept by the page across visits ----

const toBase64 = (bytes) => {
  let text = '';
  for (const b of bytes) text += String.fromCharCode(b);
  return btoa(text);
};

function checkConfig() {
  let text;
  try {
    if (mod.FS.stat(configPath).size > configMaxBytes) return;
    text = toBase64(mod.FS.readFile(configPath));
  } catch {
    return;  // not written yet
  }
  if (text === lastConfig) return;
  lastConfig = text;
  postMessage({ config: text });
}

// ---- What the host calls (Module.lumorixPage) ----

const copy = (ptr, bytes) => mod.HEAPU8.slice(ptr, ptr + bytes);

const hooks = {
  wait,
  fileSettled,
  fileWait,
  allFilesWait,
  audio(ptr, count) {
    if (!audioPort) return;
    const samples = mod.HEAP16.slice(ptr >> 1, (ptr >> 1) + count);
    audioPort.postMessage(samples, [samples.buffer]);
  },
  sound(what, value) {
    audioPort?.postMessage({ [what]: value });
  },
  draw(ptr, width, height) {
    if (frame.canvas.width !== width || frame.canvas.height !== height) {
      frame.canvas.width = width;
      frame.canvas.height = height;
      postMessage({ picture: [width, height] });
      placePicture();
    }
    frame.putImageData(new ImageData(new Uint8ClampedArray(mod.HEAPU8.buffer, ptr, width * height * 4), width, height), 0, 0);
    drawFrame();
  },
  overlay(x, y, width, height, ptr) {
    const data = width && height ? copy(ptr, width * height * 4) : null;
    postMessage({ overlay: { x, y, width, height, data } }, data ? [data.buffer] : []);
  },
  status(json) {
    if (!sawKeyWait && json.includes('"setup":true')) {
      sawKeyWait = true;
      postMessage({ waitingForKey: performance.now() });
    }
    postMessage({ status: json });
    checkConfig();
  },
  screenshot(ptr, width, height, name) {
    const data = copy(ptr, width * height * 4);
    postMessage({ screenshot: { width, height, data, name } }, [data.buffer]);
  },
  started(rateHz, virtual, integer) {
    virtualTime = virtual;
    integerScaling = integer;
    placePicture();
    postMessage({ started: { rateHz, virtual, integer } });
  },
  ended(status, audioHash, audioSamples) {
    checkConfig();
    let frameLog = null;
    try {
      if (virtualTime) frameLog = mod.FS.readFile(frameLogPath, { encoding: 'utf8' });
    } catch {}
    let config = null;
    try {
      config = toBase64(mod.FS.readFile(configPath));
    } catch {}
    postMessage({
      ended: {
        status,
        stdout: stdout.map((l) => `${l}\n`).join(''),
        stderr: stderr.map((l) => `${l}\n`).join(''),
        frameLog,
        audio: virtualTime ? { samples: audioSamples, hash: audioHash } : null,
        config,
        runMs: performance.now() - runStartMs,
        firstFrame: mod.UTF8ToString(mod._lumorixFirstFrame()),
      },
    });
  },
};

// The picture's place on the page's stage, by the program's rule.
function placePicture() {
  if (!stageSize || !mod) return;
  const p = mod._lumorixPictureRect(stageSize[0], stageSize[1], frame.canvas.width, frame.canvas.height, integerScaling ? 1 : 0);
  const rect = [...mod.HEAP32.subarray(p >> 2, (p >> 2) + 4)];
  mod._lumorixLayout(...rect);
  if (canvas.width !== rect[2] || canvas.height !== rect[3]) {
    canvas.width = Math.max(1, rect[2]);
    canvas.height = Math.max(1, rect[3]);
    screen2d.imageSmoothingEnabled = false;
    drawFrame();
  }
  postMessage({ rect });
}

function drawFrame() {
  screen2d.drawImage(frame.canvas, 0, 0, canvas.width, canvas.height);
}

// ---- The run ----

async function run(typeAtSetup) {
  stdout = [];
  stderr = [];
  runStartMs = performance.now();
  await mod.ccall('lumorixRun', 'number', ['number'], [typeAtSetup ? 1 : 0], { async: true });
}

async function init(m) {
  canvas = m.canvas;
  screen2d = canvas.getContext('2d', { alpha: false });
  frame = new OffscreenCanvas(720, 400).getContext('2d', { alpha: false });
  settings = m.settings;
  for (const name of m.files) files.set(name, { state: 'coming', waiters: [] });
  if (scriptMissing || typeof createLumorix !== 'function') {
    throw new ProgramFileError('The program file lumorix.js could not be loaded from the server.');
  }
  let programFailed;
  const programFailure = new Promise((_, reject) => {
    programFailed = reject;
  });
  mod = await Promise.race([createLumorix({
    lumorixPage: hooks,
    print: (line) => stdout.push(line),
    printErr: (line) => stderr.push(line),
    instantiateWasm: (imports, receive) => {
      instantiateProgram(imports).then(({ instance, module }) => receive(instance, module), programFailed);
      return {};
    },
  }), programFailure]);
  mod.FS.mkdir(showDir);
  if (m.config) {
    try {
      mod.FS.writeFile(configPath, Uint8Array.from(atob(m.config), (c) => c.charCodeAt(0)));
      lastConfig = m.config;
    } catch {}
  }
  for (const [name, value] of settings) mod.ccall('lumorixAddSetting', null, ['string', 'string'], [name, value]);
  postMessage({ commands: mod.UTF8ToString(mod._lumorixViewerCommands()), datafileLimit: mod._lumorixMaxDatafileBytes() });
  for (const pending of early.splice(0)) handle(pending);
  startedOnce = true;
  await run(m.typeAtSetup);
}

const early = [];
function handle(d) {
  if (d.init) {
    init(d.init).catch((e) => postMessage({ failed: String(e.message || e), plain: e instanceof ProgramFileError }));
    return;
  }
  if (d.file) {
    // A file may come before the module is there: kept until it is.
    if (!mod) early.push(d);
    else fileArrived(d);
    return;
  }
  if (!mod) {
    early.push(d);
    return;
  }
  if (d.key) mod._lumorixKey(...d.key);
  else if (d.releaseKeys) mod._lumorixReleaseKeys();
  else if (d.command) mod.ccall('lumorixCommand', 'number', ['string', 'number'], [d.command, d.down ? 1 : 0]);
  else if (d.seek !== undefined) mod._lumorixSeek(d.seek);
  else if (d.seekChapter !== undefined) mod._lumorixSeekChapter(d.seekChapter);
  else if (d.say) mod.ccall('lumorixSay', null, ['string'], [d.say]);
  else if (d.hidden !== undefined) mod._lumorixHidden(d.hidden ? 1 : 0);
  else if (d.allFiles) mod._lumorixAllFiles();
  else if (d.stage) {
    stageSize = d.stage;
    placePicture();
  }
  else if (d.audioPort) {
    audioPort = d.audioPort;
    mod._lumorixSoundOn(1);
  } else if (d.replay) {
    if (startedOnce) run(true);
  } else if (d.readPicture) {
    mod._lumorixDrawNow();
    const { width, height } = frame.canvas;
    const data = frame.getImageData(0, 0, width, height).data;
    postMessage({ pixels: { width, height, data } }, [data.buffer]);
  }
}

onmessage = (e) => {
  handle(e.data);
  // Whatever the page said, the program's wait ends early to look at it.
  if (wake) wake();
};
