// A checksum of what the sound card played, with the number of samples:
// FNV-1a over the samples as little-endian 16-bit words (the bytes of a WAV
// file's data), started from 1469598103934665603 (14650FB0739D0383h) rather
// than FNV's usual offset basis. The page's program makes the same in virtual
// time (src/host/web/web_host.cpp), and the page's test reads a native run's
// WAV file with this one.
//
// The 64-bit state is two 32-bit halves: multiplying by the FNV prime
// 2^40 + 1B3h is h * 1B3h plus the low half shifted into the high one by 8,
// and every partial product stays below 2^53, exact in a double.
export class AudioChecksum {
  constructor() {
    this.hi = 0x14650fb0;
    this.lo = 0x739d0383;
    this.samples = 0;
  }

  addByte(b) {
    const lo = (this.lo ^ b) >>> 0;
    const low = lo * 0x1b3;
    const carry = Math.floor(low / 0x100000000);
    this.hi = (this.hi * 0x1b3 + carry + ((lo << 8) >>> 0)) >>> 0;
    this.lo = low >>> 0;
  }

  // Int16Array (or anything of 16-bit signed values)
  add(samples) {
    for (let i = 0; i < samples.length; ++i) {
      const s = samples[i] & 0xffff;
      this.addByte(s & 0xff);
      this.addByte(s >>> 8);
    }
    this.samples += samples.length;
  }

  hex() {
    return (this.hi.toString(16).padStart(8, '0') + this.lo.toString(16).padStart(8, '0')).replace(/^0+(?=.)/, '');
  }
}
