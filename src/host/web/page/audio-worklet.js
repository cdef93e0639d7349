// The page's sound: the virtual sound card's samples, posted by the page's
// worker as the program makes them (on a port the page hands over), played at
// the show's rate, at the player's volume, held while the player pauses. It keeps the window host's
// rules (src/host/window/audio_ring.h) for what waits between the two clocks:
//   - at the start, and after running dry, it plays silence until targetSamples
//     have come, then plays on from there;
//   - when the clocks drift apart it drops or repeats one sample in a render
//     quantum, going by the level averaged over quanta;
//   - with more than targetSamples + slackSamples waiting it drops the oldest
//     down to targetSamples.
// Every 64 render quanta it posts {level, low, dry} back: samples waiting, the
// fewest that waited meanwhile, and how often it ran dry.
class LumorixAudio extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions;
    this.target = o.targetSamples;
    this.slack = o.slackSamples;
    this.drift = o.driftSamples;
    this.ring = new Int16Array(1 << 17);
    this.mask = this.ring.length - 1;
    this.written = 0;
    this.position = 0;
    this.playing = false;
    this.average = 0;
    this.dry = 0;
    this.quanta = 0;
    this.low = Infinity;
    this.volume = 1;
    this.paused = false;
    // The page's own port hands over the worker's.
    this.port.onmessage = (e) => {
      if (e.data.port) e.data.port.onmessage = (m) => this.take(m.data);
      else this.take(e.data);
    };
  }

  take(d) {
    if (d instanceof Int16Array) this.push(d);
    else if (d.volume !== undefined) this.volume = d.volume / 100;
    else if (d.paused !== undefined) this.paused = !!d.paused;
    else if (d.restart !== undefined) {
      // What plays next starts afresh (a seek, the end of fast-forward).
      this.position = this.written;
      this.playing = false;
    }
  }

  push(samples) {
    for (let i = 0; i < samples.length; ++i) this.ring[(this.written + i) & this.mask] = samples[i];
    this.written += samples.length;
    // What the ring cannot hold any more is lost, oldest first.
    this.position = Math.max(this.position, this.written - this.ring.length);
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (this.paused) out.fill(0);
    else this.pull(out);
    const level = this.written - this.position;
    this.low = Math.min(this.low, level);
    if (++this.quanta % 64 === 0) {
      this.port.postMessage({ level, low: this.low, dry: this.dry });
      this.low = Infinity;
    }
    return true;
  }

  pull(out) {
    let level = this.written - this.position;
    if (!this.playing) {
      if (level < this.target) {
        out.fill(0);
        return;
      }
      this.playing = true;
      this.average = this.target;
      this.position = this.written - this.target;
      level = this.target;
    }
    if (level > this.target + this.slack) {
      this.position = this.written - this.target;
      level = this.target;
      this.average = this.target;
    }
    this.average += (level - this.average) / 64;
    let repeatOne = this.average < this.target - this.drift;
    if (this.average > this.target + this.drift && level > 1) {
      ++this.position;
      this.average -= 1;
    }
    for (let i = 0; i < out.length; ++i) {
      if (this.position >= this.written) {
        // Ran dry: silence, and a fresh start once enough has come.
        out.fill(0, i);
        this.playing = false;
        ++this.dry;
        return;
      }
      out[i] = (this.ring[this.position & this.mask] / 32768) * this.volume;
      if (repeatOne) {
        repeatOne = false;
        this.average += 1;
      } else {
        ++this.position;
      }
    }
  }
}

registerProcessor('lumorix-audio', LumorixAudio);
