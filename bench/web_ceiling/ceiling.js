// The cheapest page that does the Lumorix page's work of each retrace, as the
// bar its processor time is measured against (bench/web_measure.mjs): a worker
// makes a 320x200 frame of palette indices through a 256-colour palette and
// draws it into an OffscreenCanvas 2D of the page's 4:3 size in device pixels,
// 70 times a second, and posts a retrace's worth of sound to an AudioWorklet
// playing at the show's rate. A click starts the sound, as on the page.
const rateHz = 44100;
const canvas = document.getElementById('screen');

// The picture's 4:3 place in the window, in CSS and in device pixels.
function place() {
  let w = innerWidth, h = Math.round((innerWidth * 3) / 4);
  if (h > innerHeight) {
    h = innerHeight;
    w = Math.round((innerHeight * 4) / 3);
  }
  Object.assign(canvas.style, { left: `${(innerWidth - w) / 2}px`, top: `${(innerHeight - h) / 2}px`, width: `${w}px`, height: `${h}px` });
  return [Math.round(w * devicePixelRatio), Math.round(h * devicePixelRatio)];
}

const workerCode = `
let ctx, port = null, small;
const pixels = new Uint8Array(64000);
const rgba = new Uint32Array(64000);
const image = new ImageData(new Uint8ClampedArray(rgba.buffer), 320, 200);
const palette = new Uint32Array(256);
let frame = 0, phase = 0;
const retraceMs = 14368 / 1007;
const start = performance.now();
function tick() {
  // A new picture and palette each retrace, as a fade or an animation gives.
  ++frame;
  for (let i = 0; i < 256; ++i) palette[i] = 0xff000000 | (((i + frame) & 255) << 16) | ((i * 3) & 255) << 8 | (255 - i);
  for (let i = 0; i < 64000; ++i) pixels[i] = (i + frame) & 255;
  for (let i = 0; i < 64000; ++i) rgba[i] = palette[pixels[i]];
  small.putImageData(image, 0, 0);
  ctx.drawImage(small.canvas, 0, 0, ctx.canvas.width, ctx.canvas.height);
  if (port) {
    const n = Math.round(${rateHz} * retraceMs / 1000);
    const samples = new Int16Array(n);
    for (let i = 0; i < n; ++i, ++phase) samples[i] = Math.round(Math.sin(phase * 0.0627) * 3000);
    port.postMessage(samples, [samples.buffer]);
  }
  setTimeout(tick, Math.max(0, start + (frame + 1) * retraceMs - performance.now()));
}
onmessage = (e) => {
  if (e.data.canvas) {
    ctx = e.data.canvas.getContext('2d', { alpha: false });
    ctx.imageSmoothingEnabled = false;
    small = new OffscreenCanvas(320, 200).getContext('2d');
    tick();
  } else if (e.data.port) port = e.data.port;
};`;
const worker = new Worker(URL.createObjectURL(new Blob([workerCode], { type: 'text/javascript' })));
[canvas.width, canvas.height] = place();
const offscreen = canvas.transferControlToOffscreen();
worker.postMessage({ canvas: offscreen }, [offscreen]);

const workletCode = `
class Play extends AudioWorkletProcessor {
  constructor() {
    super();
    this.ring = new Int16Array(1 << 16);
    this.written = 0;
    this.position = 0;
    this.port.onmessage = (e) => {
      e.data.port.onmessage = (m) => {
        const s = m.data;
        for (let i = 0; i < s.length; ++i) this.ring[(this.written + i) & 65535] = s[i];
        this.written += s.length;
      };
    };
  }
  process(inputs, outputs) {
    const out = outputs[0][0];
    for (let i = 0; i < out.length; ++i) out[i] = this.position < this.written ? this.ring[this.position++ & 65535] / 32768 : 0;
    return true;
  }
}
registerProcessor('play', Play);`;

let audio = null;
addEventListener('pointerdown', async () => {
  if (audio) return;
  audio = new AudioContext({ sampleRate: rateHz, latencyHint: 'interactive' });
  await audio.audioWorklet.addModule(URL.createObjectURL(new Blob([workletCode], { type: 'text/javascript' })));
  const node = new AudioWorkletNode(audio, 'play', { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1] });
  node.connect(audio.destination);
  const channel = new MessageChannel();
  node.port.postMessage({ port: channel.port1 }, [channel.port1]);
  worker.postMessage({ port: channel.port2 }, [channel.port2]);
  await audio.resume();
  window.ceilingSound = audio.state;
});
