// The Lumorix page: runs the program in a worker (worker.js, with lumorix.js,
// the browser host of src/host/web), hands it the canvas, the sound's way to
// the audio worklet and the datafiles as they come, and presents it as a video
// player: a play control, the setup screen's keys for touch, a seek bar with
// the chapters, chapter buttons and menu, volume, fullscreen, help, a link to
// the moment shown, the replay control at the end. The keys and the buttons
// are the player's viewer commands (the program's table, which the worker hands
// over); what they did is said by the player's on-screen display, drawn by the
// program and put over the picture here.
//
// Settings come from the URL query with the names of lumorix's options
// (?keys=Enter&cpu=286&sb=none); #t=1:26 and #chapter=scene:3 start there;
// ?embed gives compact controls for an iframe. ?headless runs in virtual time
// and hands back, in window.lumorix.done, what a headless run writes: the
// frame log, the audio checksum, the exit status and the screen left.
import { pcUsageFor, usageForCode } from './keys.js';

// The show's files in the order the program opens them: what the setup screen
// and the opening need first, then the scenes.
const showFiles = ['lumorix.dat', 'ct-voice.drv'];
for (let n = 1; n <= 8; ++n) showFiles.push(`lumorix${n}.dat`);
// Where the server has one (the driver under its DOS name).
const serverPath = (name) => `show/${name === 'ct-voice.drv' ? 'CT-VOICE.DRV' : name}`;
const configKey = 'lumorix:LUMORIX.CFG';
// What waits between the program and the speakers (see audio-worklet.js), in
// seconds of sound.
const audioTargetS = 0.025, audioSlackS = 0.093, audioDriftS = 0.0044;
// The controls hide after this long without input while the show plays.
const controlsIdleMs = 3000;
// A retrace of the VGA, in nanoseconds as a fraction (see pc::Vga).
const retraceNsNum = 14368000000, retraceNsDen = 1007;
const retraceAt = (ms) => Math.floor((ms * 1e6 * retraceNsDen) / retraceNsNum);

const $ = (id) => document.getElementById(id);
const stage = $('stage'), canvas = $('screen'), osd = $('osd');
const messageBox = $('message'), messageText = $('message-text'), progressBar = $('progress');
const statusText = $('status'), soundNote = $('sound-note');
const playButton = $('play'), endBox = $('end'), keypad = $('keypad'), helpBox = $('help');
const controls = $('controls'), seekBar = $('seek'), seekDone = $('seek-done'), seekMarks = $('seek-marks');
const seekTip = $('seek-tip'), timeText = $('time'), chapterMenu = $('chapters'), volumeSlider = $('volume');
const osd2d = osd.getContext('2d');

const query = new URLSearchParams(location.search);
const embedded = query.has('embed');
const touchFirst = matchMedia('(pointer: coarse)').matches;

const worker = new Worker('worker.js');
const post = (m, transfer = []) => worker.postMessage(m, transfer);

let running = false, ended = false, virtualTime = false, audioRateHz = 44100;
let commands = [], status = null, picture = [720, 400];
let keyTyped = false, playWanted = false, setupReadyMs = null, runMs = null;
const notes = [];
const stats = { lastSeek: null, firstFrame: null, keysTyped: 0 };

// ---- What the run is shown with: settings, and where a link points ----

// A link's moment: #t=1:26 (or 86, 1:02:03) and #chapter=scene:3 (opening,
// credits), as lumorix's --start-at takes them.
function hashPoint(hash = location.hash) {
  const h = new URLSearchParams(hash.replace(/^#/, ''));
  const t = h.get('t'), c = h.get('chapter');
  if (t && /^\d+(:\d{1,2}){0,2}(\.\d+)?s?$/.test(t)) return t.replace(/s$/, '');
  if (c && /^(opening|credits|scene:\d)$/.test(c)) return c;
  return null;
}

function runSettings() {
  const s = [];
  for (const [name, value] of query) if (name !== 'embed') s.push([name, value]);
  const point = hashPoint();
  if (point && !query.has('start-at')) s.push(['start-at', point]);
  return s;
}

// ---- Fetching the datafiles: one at a time, in the order needed ----

const fetchState = new Map(showFiles.map((f) => [f, 'waiting']));
let fetching = null, received = 0, expected = 0, settled = 0;

// The largest datafile the program can read (it says so once it is in).
let datafileLimit = Infinity;
const tooLarge = () => ({ error: `larger than the ${datafileLimit} bytes the program can read` });

// Fetches one datafile whole: its bytes, or an error to name. A file larger
// than the program can read is refused as soon as its size is known, before it
// is downloaded whole.
async function fetchFile(name) {
  const response = await fetch(serverPath(name));
  if (!response.ok) return { error: `HTTP ${response.status}` };
  const announced = Number(response.headers.get('Content-Length')) || 0;
  if (announced > datafileLimit) {
    response.body.cancel();
    return tooLarge();
  }
  expected += announced;
  const reader = response.body.getReader();
  const chunks = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    length += value.length;
    if (length > datafileLimit) {
      reader.cancel();
      return tooLarge();
    }
    chunks.push(value);
    received += value.length;
    progress();
  }
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const c of chunks) {
    bytes.set(c, at);
    at += c.length;
  }
  return { bytes };
}

function progress() {
  if (running) return;
  progressBar.value = expected ? Math.min(received / expected, 1) : 0;
}

async function fetchNext(first) {
  if (fetching) return;
  const name = first ?? showFiles.find((f) => fetchState.get(f) === 'waiting');
  if (!name) return;
  fetchState.set(name, 'fetching');
  fetching = name;
  let got;
  try {
    got = await fetchFile(name);
  } catch (e) {
    got = { error: String(e.message || e) };
  }
  fetchState.set(name, 'done');
  fetching = null;
  if (got.error) {
    notes.push(`${serverPath(name)} could not be loaded (${got.error})`);
    showNotes();
  }
  post({ file: name, bytes: got.bytes?.buffer ?? null }, got.bytes ? [got.bytes.buffer] : []);
  if (++settled === showFiles.length) {
    post({ allFiles: true });
    keepForOffline();
  }
  fetchNext(needed.shift());
}
const needed = [];

// The page and the datafiles kept for visits without a network, once they are
// all in (see sw.js).
function keepForOffline() {
  if (!('serviceWorker' in navigator) || location.protocol === 'file:') return;
  navigator.serviceWorker.register('sw.js').catch((e) => {
    notes.push(`Not kept for offline use: ${e.message || e}`);
    showNotes();
  });
}

// ---- Sound ----

let audio = null;  // {ctx, node, level, low, dry}

async function startAudio() {
  if (audio || virtualTime || !running) return;
  audio = { ctx: null, node: null, level: 0, low: 0, dry: 0 };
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
    // The worker posts the sound to the worklet itself.
    const channel = new MessageChannel();
    node.port.postMessage({ port: channel.port1 }, [channel.port1]);
    post({ audioPort: channel.port2 }, [channel.port2]);
    await ctx.resume();
    soundNote.hidden = true;
  } catch (e) {
    soundNote.textContent = `No sound: ${e.message || e}`;
  }
}

// Browsers let a page make sound only after a click, a tap or a key.
let gestured = false;
function gesture() {
  gestured = true;
  startAudio();
}

// ---- The picture and the on-screen display ----

// The stage's size goes to the worker, which places the picture in it by the
// program's rule (4:3, whole steps with integer scaling) and says where.
function layout() {
  const dpr = window.devicePixelRatio || 1;
  const w = Math.round(stage.clientWidth * dpr), h = Math.round(stage.clientHeight * dpr);
  if (osd.width !== w || osd.height !== h) {
    osd.width = w;
    osd.height = h;
  }
  post({ stage: [w, h] });
}

function placePicture([x, y, w, h]) {
  const dpr = window.devicePixelRatio || 1;
  Object.assign(canvas.style, { left: `${x / dpr}px`, top: `${y / dpr}px`, width: `${w / dpr}px`, height: `${h / dpr}px` });
}

function drawOverlay(o) {
  osd2d.clearRect(0, 0, osd.width, osd.height);
  if (!o.data) return;
  osd2d.putImageData(new ImageData(new Uint8ClampedArray(o.data.buffer), o.width, o.height), o.x, o.y);
}

function saveScreenshot({ width, height, data, name }) {
  const shot = document.createElement('canvas');
  shot.width = width;
  shot.height = height;
  shot.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(data.buffer), width, height), 0, 0);
  shot.toBlob((blob) => {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }, 'image/png');
}

function showMessage(text) {
  messageBox.hidden = !text;
  if (text) messageText.textContent = text;
}

function showNotes(extra = []) {
  statusText.textContent = [...notes, ...extra].join('\n');
}

// ---- Fullscreen (landscape on a phone where the browser lets it) ----

function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
    return;
  }
  stage.requestFullscreen?.()
    .then(() => (touchFirst ? screen.orientation?.lock?.('landscape') : null))
    .catch(() => {});
}

// ---- The viewer's commands: keys, buttons, help ----

function commandFor(usage, alt, ctrl) {
  const find = (m) => commands.find((c) => c.usages.some(([u, mod]) => u === usage && mod === m));
  if (alt) return find('alt');
  if (ctrl) {
    const c = find('ctrl');
    if (c) return c;
  }
  return find('');
}
const named = (name) => commands.find((c) => c.name === name);

// What the page does itself; the rest goes to the player in the worker.
function command(name, down = true) {
  if (name === 'fullscreen') {
    if (down) toggleFullscreen();
    return;
  }
  if (name === 'help') {
    if (down) helpBox.hidden = !helpBox.hidden;
    return;
  }
  if (name === 'quit') return;  // a page is closed by its browser
  if (!running || virtualTime) return;
  post({ command: name, down });
  if (name === 'pause' && down) poke();
}

// The controls' pictures, drawn the same in every browser (no font needed).
const iconPaths = {
  play: 'M8 5v14l11-7z',
  pause: 'M6 5h4v14H6zM14 5h4v14h-4z',
  'previous-chapter': 'M6 6h2v12H6zM9.5 12 18 18V6z',
  'next-chapter': 'M16 6h2v12h-2zM6 18l8.5-6L6 6z',
  mute: 'M3 9v6h4l5 5V4L7 9zm13.5 3A4.5 4.5 0 0 0 14 8v8a4.5 4.5 0 0 0 2.5-4zM14 3.2v2.1a7 7 0 0 1 0 13.4v2.1a9 9 0 0 0 0-17.6z',
  muted: 'M3 9v6h4l5 5V4L7 9zm13.6 3 2.7-2.7-1.4-1.4-2.7 2.7-2.7-2.7-1.4 1.4 2.7 2.7-2.7 2.7 1.4 1.4 2.7-2.7 2.7 2.7 1.4-1.4z',
  link: 'M10.6 13.4a1 1 0 0 1 0-1.4l3.5-3.5a1 1 0 1 1 1.4 1.4L12 13.4a1 1 0 0 1-1.4 0zM8.1 19.1a4 4 0 0 1-2.8-6.8l2.1-2.1 1.4 1.4-2.1 2.1a2 2 0 0 0 2.8 2.8l2.1-2.1 1.4 1.4-2.1 2.1a4 4 0 0 1-2.8 1.2zm8.5-4.7-1.4-1.4 2.1-2.1a2 2 0 0 0-2.8-2.8l-2.1 2.1-1.4-1.4 2.1-2.1a4 4 0 0 1 5.7 5.7z',
  screenshot: 'M9 3 7.2 5H4a2 2 0 0 0-2 2v11a2 2 0 0 0 2 2h16a2 2 0 0 0 2-2V7a2 2 0 0 0-2-2h-3.2L15 3zm3 14a4.5 4.5 0 1 1 0-9 4.5 4.5 0 0 1 0 9z',
  help: 'M11 18h2v-2h-2zm1-16a10 10 0 1 0 0 20 10 10 0 0 0 0-20zm0 18a8 8 0 1 1 0-16 8 8 0 0 1 0 16zm0-14a4 4 0 0 0-4 4h2a2 2 0 1 1 4 0c0 2-3 1.75-3 5h2c0-2.25 3-2.5 3-5a4 4 0 0 0-4-4z',
  fullscreen: 'M4 4h6v2H6v4H4zm10 0h6v6h-2V6h-4zM4 14h2v4h4v2H4zm14 0h2v6h-6v-2h4z',
  replay: 'M12 5V1L7 6l5 5V7a6 6 0 1 1-6 6H4a8 8 0 1 0 8-8z',
};
const icon = (name) => `<svg viewBox="0 0 24 24" width="22" height="22" aria-hidden="true"><path fill="currentColor" d="${iconPaths[name]}"/></svg>`;
function setIcon(el, name) {
  if (el.dataset.icon === name) return;
  el.dataset.icon = name;
  el.innerHTML = icon(name);
}

function buildControls() {
  for (const b of document.querySelectorAll('button.icon')) setIcon(b, b.dataset.command ?? b.id.replace('copy-', ''));
  setIcon(playButton, 'play');
  setIcon($('replay'), 'replay');
  for (const b of document.querySelectorAll('[data-command]')) {
    const c = named(b.dataset.command);
    if (!c) {
      b.hidden = true;
      continue;
    }
    b.title = c.keys ? `${c.help} (${c.keys})` : c.help;
    b.setAttribute('aria-label', c.help);
    b.addEventListener('click', (e) => {
      e.stopPropagation();
      gesture();
      command(c.name);
    });
  }
  const rows = commands.filter((c) => c.keys && c.name !== 'quit');
  $('help-keys').replaceChildren(...rows.map((c) => {
    const tr = document.createElement('tr');
    const k = document.createElement('th');
    const w = document.createElement('td');
    k.textContent = c.keys;
    w.textContent = c.help;
    tr.append(k, w);
    return tr;
  }));
  // The setup screen's keys, for a screen without a keyboard.
  const pad = [['Up', 'ArrowUp', '\u2191'], ['Down', 'ArrowDown', '\u2193'], ['Enter', 'Enter', 'Enter'],
    ['Esc', 'Escape', 'Esc'], ['Backspace', 'Backspace', '\u232B']];
  for (let d = 0; d <= 9; ++d) pad.push([String(d), `Digit${d}`, String(d)]);
  keypad.replaceChildren(...pad.map(([label, code, text]) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = text;
    b.setAttribute('aria-label', label);
    b.addEventListener('click', (e) => {
      e.stopPropagation();
      gesture();
      typeKey(code);
    });
    return b;
  }));
}

// A key pressed and let go, as the keyboard would send it.
function typeKey(code) {
  const usage = usageForCode(code);
  keyTyped = true;
  ++stats.keysTyped;
  playButton.hidden = true;
  post({ key: [usage, usage, 1, 0] });
  post({ key: [usage, usage, 0, 0] });
}

let fastKeyHeld = false;
function onKeyDown(e) {
  gesture();
  poke();
  if (e.code === 'F11') {
    e.preventDefault();
    if (!e.repeat) toggleFullscreen();
    return;
  }
  if (!running || virtualTime) return;
  const usage = usageForCode(e.code);
  // Alt is the player's: neither Alt nor a key pressed with it reaches the PC.
  if (e.code === 'AltLeft' || e.code === 'AltRight') {
    e.preventDefault();
    return;
  }
  const c = e.code === 'Pause' ? commandFor(72, e.altKey, e.ctrlKey) : usage !== undefined && commandFor(usage, e.altKey, e.ctrlKey);
  if (c) {
    e.preventDefault();
    if (!e.repeat || c.repeats) {
      if (c.name === 'fast-forward') fastKeyHeld = true;
      command(c.name);
    }
    return;
  }
  if (e.altKey || usage === undefined) return;
  keyTyped = true;
  playButton.hidden = true;
  post({ key: [usage, pcUsageFor(e, usage), 1, e.repeat ? 1 : 0] });
  // The browser keeps its own shortcuts (with Ctrl or the system key, F5).
  if (!e.ctrlKey && !e.metaKey && e.code !== 'F5') e.preventDefault();
}

function onKeyUp(e) {
  if (fastKeyHeld && (e.code === 'KeyF' || e.code === 'AltLeft' || e.code === 'AltRight')) {
    fastKeyHeld = false;
    command('fast-forward', false);
  }
  const usage = usageForCode(e.code);
  if (!running || virtualTime || usage === undefined) return;
  post({ key: [usage, usage, 0, 0] });
}

// ---- Controls that come and go ----

let idleTimer = null;
function controlsShown() {
  return !stage.classList.contains('idle');
}
// Input: the controls show, and hide again after a while of none while the
// show plays.
function poke() {
  stage.classList.remove('idle');
  clearTimeout(idleTimer);
  idleTimer = setTimeout(() => {
    if (status && !status.paused && status.graphics && !ended && helpBox.hidden && !seeking) {
      stage.classList.add('idle');
    }
  }, controlsIdleMs);
  if (status) updateControls(true);
}

// ---- Where the run is: the seek bar, the time, the chapters ----

const clock = (ms) => {
  const s = Math.max(0, Math.floor(ms / 1000));
  const two = (n) => String(n).padStart(2, '0');
  return s >= 3600 ? `${Math.floor(s / 3600)}:${two(Math.floor(s / 60) % 60)}:${two(s % 60)}` : `${Math.floor(s / 60)}:${two(s % 60)}`;
};
let marksFor = null, shownText = '', shownDone = '';

function totalMs() {
  return status?.total ?? status?.endMs ?? null;
}

function updateControls(force = false) {
  if (!status || (!force && !controlsShown())) return;  // hidden: nothing drawn
  const total = totalMs();
  const text = status.text;
  if (text !== shownText) {
    shownText = text;
    timeText.textContent = text;
  }
  const done = total ? `${Math.min(100, (status.timeMs / total) * 100).toFixed(2)}%` : '0%';
  if (done !== shownDone && !seeking) {
    shownDone = done;
    seekDone.style.width = done;
  }
  seekBar.classList.toggle('unknown', !status.chapters);
  // Its place is kept meanwhile, so that nothing under a finger moves.
  chapterMenu.style.visibility = status.chapters ? '' : 'hidden';
  setIcon(document.querySelector('[data-command="pause"]'), status.paused || ended ? 'play' : 'pause');
  setIcon(document.querySelector('[data-command="mute"]'), status.muted ? 'muted' : 'mute');
  if (Number(volumeSlider.value) !== status.volume && document.activeElement !== volumeSlider) volumeSlider.value = status.volume;
  const marks = status.chapters && `${status.endMs} ${total}`;
  if (marks && marksFor !== marks) {
    marksFor = marks;
    // The survey's chapters, moved by as much as this run is longer or shorter
    // (the setup screen left sooner or later than the survey's Enter).
    const shift = total - status.endMs;
    seekMarks.replaceChildren(...status.chapters.slice(1).map(([, ms, name]) => {
      const m = document.createElement('span');
      m.style.left = `${((ms + shift) / total) * 100}%`;
      m.title = name;
      return m;
    }));
    chapterMenu.replaceChildren(...status.chapters.map(([, ms, name], i) => new Option(`${name} (${clock(ms)})`, String(i))));
  }
  if (status.chapter !== null && chapterMenu.value !== String(status.chapter)) chapterMenu.value = String(status.chapter);
}

function onStatus(s) {
  const before = status;
  status = s;
  if (s.setup && !s.graphics) {
    if (setupReadyMs === null) {
      setupReadyMs = performance.now();
      // The first picture is there: now the datafiles, in the order the show
      // opens them (one the program asks for sooner comes first).
      fetchNext();
    }
    if (playWanted && !keyTyped) {
      playWanted = false;
      typeKey('Enter');
    }
  }
  playButton.hidden = keyTyped || s.graphics || ended || virtualTime;
  keypad.hidden = !(touchFirst && s.setup && !s.graphics) || ended;
  if (s.graphics && !before?.graphics) poke();
  if (!before || before.paused !== s.paused) poke();
  updateControls();
  mediaSession();
}

// The seek bar: a tap or a drag seeks to where it lets go.
let seeking = false;
function seekFraction(e) {
  const r = seekBar.getBoundingClientRect();
  return Math.min(1, Math.max(0, (e.clientX - r.left) / r.width));
}
function seekPreview(f) {
  const total = totalMs();
  if (!total) return;
  seekDone.style.width = `${f * 100}%`;
  seekTip.hidden = false;
  seekTip.textContent = clock(f * total);
  seekTip.style.left = `${f * 100}%`;
}
seekBar.addEventListener('pointerdown', (e) => {
  e.stopPropagation();
  gesture();
  if (!totalMs() || !status?.chapters) return;
  seeking = true;
  seekBar.setPointerCapture(e.pointerId);
  seekPreview(seekFraction(e));
});
seekBar.addEventListener('pointermove', (e) => {
  if (seeking) seekPreview(seekFraction(e));
  poke();
});
const seekEnd = (e) => {
  if (!seeking) return;
  seeking = false;
  seekTip.hidden = true;
  seekToMs(seekFraction(e) * totalMs());
};
seekBar.addEventListener('pointerup', seekEnd);
seekBar.addEventListener('pointercancel', () => {
  seeking = false;
  seekTip.hidden = true;
});

// A seek to a retrace, kept in the figures for the tests.
function seekToRetrace(retrace) {
  stats.lastSeek = { retrace, askedMs: performance.now() };
  post({ seek: retrace });
}

function seekToMs(ms) {
  seekToRetrace(retraceAt(ms));
  poke();
}

chapterMenu.addEventListener('change', () => {
  post({ seekChapter: Number(chapterMenu.value) });
  chapterMenu.blur();
});
chapterMenu.addEventListener('pointerdown', (e) => e.stopPropagation());

volumeSlider.addEventListener('pointerdown', (e) => e.stopPropagation());
volumeSlider.addEventListener('input', () => {
  // In the table's steps, so that the player says each.
  const want = Number(volumeSlider.value);
  const have = status?.volume ?? 100;
  const steps = Math.round((want - have) / 10);
  for (let i = 0; i < Math.abs(steps); ++i) command(steps > 0 ? 'volume-up' : 'volume-down');
});

// "Copy link at this moment": the page's address with #t= of the time shown.
$('copy-link').addEventListener('click', async (e) => {
  e.stopPropagation();
  if (!status) return;
  const url = new URL(location.href);
  url.searchParams.delete('start-at');
  url.hash = `t=${clock(status.timeMs)}`;
  const link = url.toString();
  stats.copiedLink = link;
  try {
    await navigator.clipboard.writeText(link);
    post({ say: `Link copied: ${clock(status.timeMs)}` });
  } catch {
    post({ say: `Link: #t=${clock(status.timeMs)}` });
    showNotes([link]);
  }
});

// A new #t= or #chapter= while the page is open: there, without a new run.
addEventListener('hashchange', () => {
  const point = hashPoint();
  if (!point || !running || !status) return;
  if (/^\d/.test(point)) {
    const parts = point.split(':').map(Number);
    const seconds = parts.reduce((a, p) => a * 60 + p, 0);
    seekToMs(seconds * 1000);
  } else if (status.chapters) {
    const n = status.chapters.length;
    const index = point === 'opening' ? 0 : point === 'credits' ? n - 1 : Number(point.slice(6));
    if (index < n) post({ seekChapter: index });
  }
});

// ---- The phone's lock screen and media keys ----

function mediaSession() {
  const ms = navigator.mediaSession;
  if (!ms || !status || virtualTime) return;
  const chapter = status.chapter !== null && status.chapters ? status.chapters[status.chapter][2] : 'setup';
  if (ms.metadata?.artist !== chapter) {
    ms.metadata = new MediaMetadata({ title: 'Lumorix', artist: chapter, album: 'Lumorix',
      artwork: [{ src: 'icons/192.png', sizes: '192x192', type: 'image/png' }, { src: 'icons/512.png', sizes: '512x512', type: 'image/png' }] });
  }
  ms.playbackState = status.paused ? 'paused' : 'playing';
  const total = totalMs();
  if (total && ms.setPositionState) {
    try {
      ms.setPositionState({ duration: total / 1000, position: Math.min(status.timeMs, total) / 1000, playbackRate: 1 });
    } catch {}
  }
}

function mediaActions() {
  const ms = navigator.mediaSession;
  if (!ms) return;
  const act = (name, fn) => {
    try {
      ms.setActionHandler(name, fn);
    } catch {}  // not offered by this browser
  };
  act('play', () => status?.paused && command('pause'));
  act('pause', () => status && !status.paused && command('pause'));
  act('previoustrack', () => command('previous-chapter'));
  act('nexttrack', () => command('next-chapter'));
  act('seekbackward', () => command('back'));
  act('seekforward', () => command('forward'));
  act('seekto', (d) => seekToMs(d.seekTime * 1000));
}

// ---- What the worker says ----

let resolveDone;
const done = new Promise((resolve) => (resolveDone = resolve));
let pixelsWanted = null;

worker.onmessage = (e) => {
  const d = e.data;
  if (d.status) onStatus(JSON.parse(d.status));
  else if (d.overlay) drawOverlay(d.overlay);
  else if (d.picture) picture = d.picture;
  else if (d.rect) placePicture(d.rect);
  else if (d.need) {
    if (fetchState.get(d.need) === 'waiting') {
      if (fetching) needed.unshift(d.need);
      else fetchNext(d.need);
    }
  } else if (d.needAll) fetchNext();
  else if (d.config) saveConfig(d.config);
  else if (d.commands) {
    datafileLimit = d.datafileLimit;
    commands = JSON.parse(d.commands);
    buildControls();
  } else if (d.started) onStarted(d.started);
  else if (d.waitingForKey !== undefined) performance.mark('lumorix-waits-for-key');
  else if (d.screenshot) saveScreenshot(d.screenshot);
  else if (d.ended) onEnded(d.ended);
  else if (d.pixels) pixelsWanted?.(d.pixels);
  else if (d.failed) {
    // A program file that failed is said as it is; anything else as a start
    // that failed.
    const text = d.plain ? d.failed : `The show could not start: ${d.failed}`;
    progressBar.hidden = true;
    showMessage(text);
    resolveDone({ status: null, error: text, notes });
  }
};

// The worker or the program could not be loaded at all (a file of the page's
// missing or broken).
worker.onerror = (e) => {
  e.preventDefault();
  const text = `The show could not start: ${e.message || 'its worker could not be loaded'}`;
  progressBar.hidden = true;
  showMessage(text);
  resolveDone({ status: null, error: text, notes });
};

function onStarted({ rateHz, virtual }) {
  running = true;
  ended = false;
  endBox.hidden = true;
  audioRateHz = rateHz;
  virtualTime = virtual;
  showMessage(null);
  progressBar.hidden = true;
  layout();
  if (virtualTime) {
    soundNote.hidden = true;
    playButton.hidden = true;
    showNotes(['Virtual time: as fast as this browser computes, silent.']);
  } else {
    showNotes();
    if (gestured) startAudio();
  }
}

let runs = 0;
function onEnded(r) {
  runMs = r.runMs;
  running = false;
  ended = true;
  stats.firstFrame = r.firstFrame;
  if (r.config) saveConfig(r.config);
  showNotes([`The program ended with exit status ${r.status}.`, ...r.stderr.split('\n').filter(Boolean)]);
  soundNote.hidden = true;
  playButton.hidden = true;
  keypad.hidden = true;
  if (!virtualTime) {
    endBox.hidden = false;
    $('end-text').textContent = r.status === 0 ? 'The end' : `Ended with status ${r.status}`;
    stage.classList.remove('idle');
    updateControls(true);
  }
  if (++runs === 1) resolveDone({ ...r, notes });
}

$('replay').addEventListener('click', (e) => {
  e.stopPropagation();
  gesture();
  endBox.hidden = true;
  ended = false;
  keyTyped = true;  // the replay types Enter at the setup screen itself
  post({ replay: true });
});

// ---- LUMORIX.CFG across visits ----

let savedConfig = null, forgetConfig = false;
function loadConfig() {
  try {
    savedConfig = localStorage.getItem(configKey);
  } catch {
    savedConfig = null;  // no storage
  }
  return savedConfig;
}

function saveConfig(text) {
  if (forgetConfig || text === savedConfig) return;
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

// ---- Pointer and touch on the picture ----

stage.addEventListener('pointerdown', (e) => {
  gesture();
  const wasShown = controlsShown();
  poke();
  if (e.target !== stage && e.target !== canvas && e.target !== osd) return;
  // A tap with the controls shown, during the show, is a skip key (Space): the
  // program takes it where it takes a key, as on a keyboard.
  if (e.pointerType !== 'mouse' && wasShown && status?.graphics && running && !virtualTime) typeKey('Space');
});
stage.addEventListener('pointermove', (e) => {
  if (e.pointerType === 'mouse') poke();
});
stage.addEventListener('dblclick', (e) => {
  if (e.target === stage || e.target === canvas || e.target === osd) toggleFullscreen();
});
playButton.addEventListener('click', (e) => {
  e.stopPropagation();
  gesture();
  playButton.hidden = true;
  if (status?.setup && !status.graphics) typeKey('Enter');
  else playWanted = true;
});
controls.addEventListener('pointerdown', (e) => e.stopPropagation());

// ---- Start ----

window.lumorix = {
  done,
  // Figures and state for the tests and the measuring scripts.
  stats: () => ({
    setupReadyMs,
    runMs,
    paused: status?.paused ?? false,
    picture: running || ended ? picture : null,
    status,
    controlsShown: controlsShown(),
    // Keys typed by the page's own controls (play, the setup keys, a tap).
    keysTyped: stats.keysTyped,
    lastSeek: stats.lastSeek,
    copiedLink: stats.copiedLink ?? null,
    audioLatencyMs: audio?.ctx
      ? (audio.level / audioRateHz + audio.ctx.baseLatency + (audio.ctx.outputLatency || 0)) * 1000
      : null,
    audioQueuedMs: audio ? (audio.level / audioRateHz) * 1000 : null,
    audioDeviceMs: audio?.ctx ? (audio.ctx.baseLatency + (audio.ctx.outputLatency || 0)) * 1000 : null,
    audioDry: audio ? audio.dry : null,
    audioState: audio?.ctx?.state ?? null,
  }),
  // A seek to a retrace, as the seek bar makes it.
  seek: seekToRetrace,
  // The picture as it stands: {width, height, data} of RGBA.
  pixels: () => new Promise((resolve) => {
    pixelsWanted = resolve;
    post({ readPicture: true });
  }),
};

if (embedded) document.body.classList.add('embed');
addEventListener('keydown', onKeyDown);
addEventListener('keyup', onKeyUp);
addEventListener('blur', () => running && post({ releaseKeys: true }));
addEventListener('resize', layout);
document.addEventListener('fullscreenchange', layout);
document.addEventListener('visibilitychange', () => {
  if (running && !virtualTime) post({ hidden: document.hidden });
});
$('reset').addEventListener('click', resetConfig);
mediaActions();

const offscreen = canvas.transferControlToOffscreen();
post({ init: { canvas: offscreen, settings: runSettings(), config: loadConfig(), files: showFiles, typeAtSetup: false } }, [offscreen]);
layout();
poke();
playButton.hidden = query.has('headless');

