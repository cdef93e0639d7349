#include "pc/sound_blaster.h"

#include <algorithm>
#include <numeric>

#include "pc/machine.h"
#include "pc/ports_and_modes.h"

namespace pc {

namespace {
using Wide = __int128;
using UnsignedWide = unsigned __int128;
constexpr int64_t kNsPerSecondWide = kNsPerSecond;
constexpr size_t kChunk = 1024;  // output samples handed to the host per call
// The interpolation weight's fixed point (see runValues).
constexpr int kWeightBits = 48;
constexpr uint64_t kFixedUnitLimit = uint64_t(1) << 32;

// A frame's value as a 16-bit level (stereo mixed to mono).
template <int Bits, int Channels>
inline int32_t frameValue(const uint8_t* mem, uint32_t linear, uint64_t frame) {
    constexpr uint32_t kBytes = uint32_t(Channels) * (Bits / 8);
    uint32_t a = linear + uint32_t(frame * kBytes);
    auto at = [&](uint32_t k) { return mem[(a + k) & kAddressMask]; };
    if constexpr (Bits == 8) {
        if constexpr (Channels == 1) return (int32_t(at(0)) - 128) * 256;
        return (int32_t(at(0)) + int32_t(at(1)) - 256) * 128;
    } else {
        int32_t left = int16_t(uint16_t(at(0) | (at(1) << 8)));
        if constexpr (Channels == 1) return left;
        int32_t right = int16_t(uint16_t(at(2) | (at(3) << 8)));
        return (left + right) / 2;
    }
}
}  // namespace

SoundBlaster::SoundBlaster(Machine& machine, SoundBlasterSettings settings)
    : m_(machine), s_(settings), outRateHz_(machine.settings().audioRateHz) {
    if (s_.present) {
        ports_ = m_.io().map(
            uint16_t(s_.basePort + 6), 10, [this](uint16_t port) { return read(uint16_t(port - s_.basePort)); },
            [this](uint16_t port, uint8_t v) { write(uint16_t(port - s_.basePort), v); });
    }
    tick_ = m_.clock().scheduleIn(
        kRenderInterval, [this] { onRenderTick(); }, "sound card tick");
}

SoundBlaster::~SoundBlaster() { m_.clock().cancel(tick_); }

uint8_t SoundBlaster::read(uint16_t offset) {
    switch (offset) {
        case port::kDspReadData: {
            if (out_.empty()) return 0xFF;
            uint8_t v = out_.front();
            out_.pop_front();
            return v;
        }
        case port::kDspWrite: return 0x7F;  // never busy
        case port::kDspReadStatus:
            if (pendingAA_ && --readsUntilReady_ <= 0) {
                pendingAA_ = false;
                out_.push_back(0xAA);
            }
            return out_.empty() ? 0x7F : 0xFF;
        default: return 0xFF;
    }
}

void SoundBlaster::write(uint16_t offset, uint8_t value) {
    if (offset == port::kDspReset) {
        if (resetLatch_ == 1 && value == 0) {
            ++resets_;
            out_.clear();
            expectData_ = 0;
            setSpeaker(false);
            pendingAA_ = true;
            readsUntilReady_ = kResetReads;
        }
        resetLatch_ = value & 1;
    } else if (offset == port::kDspWrite) {
        command(value);
    }
}

void SoundBlaster::command(uint8_t value) {
    if (expectData_ > 0) {
        --expectData_;
        if (pendingCommand_ == 0x40) timeConstant_ = value;
        return;
    }
    switch (value) {
        case 0xE1:
            out_.push_back(s_.dspMajor);
            out_.push_back(s_.dspMinor);
            break;
        case 0xD1: setSpeaker(true); break;
        case 0xD3: setSpeaker(false); break;
        case 0x10:
        case 0x40:
            pendingCommand_ = value;
            expectData_ = 1;
            break;
        default: break;
    }
}

void SoundBlaster::setSpeaker(bool on) {
    renderTo(m_.clock().now());
    if (speaker_ && !on && active_) startFade();
    speaker_ = on;
}

// ---- output stage ----

uint64_t SoundBlaster::samplesBefore(Nanoseconds t) const {
    if (t <= 0 || outRateHz_ == 0) return 0;
    Wide n = (Wide(t) * outRateHz_ + (kNsPerSecondWide - 1)) / kNsPerSecondWide;
    return uint64_t(n);
}

void SoundBlaster::play(const PcmRun& run) {
    renderTo(m_.clock().now());
    if (run.rateNum == 0 || run.rateDen == 0 || (run.channels != 1 && run.channels != 2) ||
        (run.bits != 8 && run.bits != 16)) {
        stopRun();
        return;
    }
    active_ = true;
    run_ = run;
    unit_ = run.rateDen * std::max<uint64_t>(outRateHz_, 1);
    stepFrames_ = run.rateNum / unit_;
    stepPhase_ = run.rateNum % unit_;
    if (unit_ <= kFixedUnitLimit) {
        UnsignedWide step = UnsignedWide(stepPhase_) << kWeightBits;
        stepWeight_ = uint64_t(step / unit_);
        stepRest_ = uint64_t(step % unit_);
        // Two steps: the whole frames of both phases' sum go to the frames.
        UnsignedWide twice = UnsignedWide(stepPhase_) * 2;
        doubleFrames_ = stepFrames_ * 2 + uint64_t(twice / unit_);
        UnsignedWide scaled = (twice % unit_) << kWeightBits;
        doubleWeight_ = uint64_t(scaled / unit_);
        doubleRest_ = uint64_t(scaled % unit_);
    }
    if (run.bits == 8) runValues_ = run.channels == 1 ? &SoundBlaster::runValues<8, 1> : &SoundBlaster::runValues<8, 2>;
    else runValues_ = run.channels == 1 ? &SoundBlaster::runValues<16, 1> : &SoundBlaster::runValues<16, 2>;
    // Where the run stands at the next output sample, from its start: exact
    // integer arithmetic, so that a run that starts on an output sample at the
    // output's own rate meets its frames exactly.
    Wide d = Wide(rendered_) * kNsPerSecondWide - Wide(run.start) * outRateHz_;
    if (d < 0) d = 0;
    Wide position = d * Wide(run.rateNum) / kNsPerSecondWide;
    frame_ = uint64_t(position / unit_);
    phase_ = uint64_t(position % unit_);
    cycle_.built = false;
}

void SoundBlaster::stopRun() {
    renderTo(m_.clock().now());
    if (!active_) return;
    active_ = false;
    if (speaker_) startFade();
}

void SoundBlaster::startFade() {
    fadeFrom_ = lastOut_;
    fadeLeft_ = kFadeSamples;
}

void SoundBlaster::flushAudio() { renderTo(m_.clock().now()); }

void SoundBlaster::onRenderTick() {
    renderTo(m_.clock().now());
    tick_ = m_.clock().scheduleIn(
        kRenderInterval, [this] { onRenderTick(); }, "sound card tick");
}

// from + (to - from) * phase / unit, the product's fraction cut towards 0.
void SoundBlaster::advanceRun(uint64_t n) {
    UnsignedWide position = UnsignedWide(phase_) + UnsignedWide(n) * run_.rateNum;
    frame_ += uint64_t(position / unit_);
    phase_ = uint64_t(position % unit_);
    cycle_.sample += n;
}

bool SoundBlaster::buildCycle() {
    Cycle& c = cycle_;
    c.built = true;
    c.usable = false;
    if (unit_ > kFixedUnitLimit) return false;
    uint64_t g = std::gcd(stepPhase_, unit_);
    uint64_t length = unit_ / g;
    if (length > kMaxCycle) return false;
    c.length = length;
    c.firstFrame = frame_;
    c.sample = 0;
    c.offset.resize(length);
    c.weight.resize(length);
    c.phase.resize(length);
    uint64_t frame = 0, phase = phase_;
    for (uint64_t j = 0; j < length; ++j) {
        c.offset[j] = frame;
        c.phase[j] = phase;
        UnsignedWide scaled = UnsignedWide(phase) << kWeightBits;
        c.weight[j] = uint64_t(scaled / unit_) + (scaled % unit_ != 0);
        frame += stepFrames_;
        phase += stepPhase_;
        if (phase >= unit_) {
            phase -= unit_;
            ++frame;
        }
    }
    c.framesPerCycle = frame;  // back at the first phase
    c.usable = true;
    return true;
}

// Between frames f and f + 1 an output sample at `phase` is
// v(f) + (v(f+1) - v(f)) * phase / unit_, the fraction cut towards 0. The weight
// phase / unit_ is kept as a fixed-point number of kWeightBits bits with the
// exact rest of its division (phase * 2^kWeightBits = weight * unit_ + rest), so
// that each sample takes a multiplication and a few additions: the weight rounded
// up, times a difference of less than 2^16, has the same whole part as the exact
// product while unit_ is at most 2^32. Larger units (no card's rate needs one)
// take a division a sample.
template <int Bits, int Channels>
void SoundBlaster::runValues(int32_t* out, size_t n) {
    const uint8_t* mem = m_.memory().raw(0);
    const uint32_t linear = run_.linear;
    const uint64_t frames = run_.frames, unit = unit_, stepFrames = stepFrames_, stepPhase = stepPhase_;
    uint64_t frame = frame_, phase = phase_;
    size_t i = 0;
    if ((cycle_.built || buildCycle()) && cycle_.usable) {
        // The phases come round every cycle_.length samples: each sample's frame
        // and weight from the table, no chain from one sample to the next.
        Cycle& c = cycle_;
        uint64_t j = c.sample % c.length;
        uint64_t base = c.firstFrame + c.sample / c.length * c.framesPerCycle;
        const uint64_t* offset = c.offset.data();
        const uint64_t* weight = c.weight.data();
        for (; i < n; ++i) {
            const uint64_t f = base + offset[j];
            if (f + 1 >= frames) break;
            const int32_t from = frameValue<Bits, Channels>(mem, linear, f);
            const int32_t d = frameValue<Bits, Channels>(mem, linear, f + 1) - from;
            const uint64_t magnitude = uint64_t(d < 0 ? -d : d);
            const uint64_t q = (magnitude * weight[j]) >> kWeightBits;
            out[i] = from + (d < 0 ? -int32_t(q) : int32_t(q));
            if (++j == c.length) {
                j = 0;
                base += c.framesPerCycle;
            }
        }
        c.sample += i;
        frame = base + offset[j];
        phase = c.phase[j];
    } else if (unit <= kFixedUnitLimit) {
        constexpr uint64_t kWhole = uint64_t(1) << kWeightBits;
        // A place in the run: the frame, the weight and the rest of its division.
        struct Place {
            uint64_t frame, weight, rest;
        };
        auto value = [&](const Place& p) {
            const int32_t from = frameValue<Bits, Channels>(mem, linear, p.frame);
            const int32_t d = frameValue<Bits, Channels>(mem, linear, p.frame + 1) - from;
            const uint64_t magnitude = uint64_t(d < 0 ? -d : d);
            const uint64_t q = (magnitude * (p.weight + (p.rest != 0))) >> kWeightBits;
            return from + (d < 0 ? -int32_t(q) : int32_t(q));
        };
        auto step = [unit](Place& p, uint64_t frames, uint64_t weight, uint64_t rest) {
            p.weight += weight;
            p.rest += rest;
            const uint64_t carry = p.rest >= unit;
            p.rest -= carry * unit;
            p.weight += carry;
            p.frame += frames + (p.weight >> kWeightBits);
            p.weight &= kWhole - 1;
        };
        UnsignedWide scaled = UnsignedWide(phase) << kWeightBits;
        Place a{frame, uint64_t(scaled / unit), uint64_t(scaled % unit)};
        // Two samples at a time, each place stepping two samples on: two chains
        // of additions that do not wait for each other.
        Place b = a;
        step(b, stepFrames_, stepWeight_, stepRest_);
        for (; i + 1 < n && b.frame + 1 < frames; i += 2) {
            out[i] = value(a);
            out[i + 1] = value(b);
            step(a, doubleFrames_, doubleWeight_, doubleRest_);
            step(b, doubleFrames_, doubleWeight_, doubleRest_);
        }
        for (; i < n && a.frame + 1 < frames; ++i) {
            out[i] = value(a);
            step(a, stepFrames_, stepWeight_, stepRest_);
        }
        frame = a.frame;
        phase = uint64_t((UnsignedWide(a.weight) * unit + a.rest) >> kWeightBits);
    } else {
        for (; i < n && frame + 1 < frames; ++i) {
            const int32_t from = frameValue<Bits, Channels>(mem, linear, frame);
            const int64_t d = int64_t(frameValue<Bits, Channels>(mem, linear, frame + 1)) - from;
            const uint64_t q = uint64_t(UnsignedWide(uint64_t(d < 0 ? -d : d)) * phase / unit);
            out[i] = from + int32_t(d < 0 ? -int64_t(q) : int64_t(q));
            phase += stepPhase;
            const uint64_t carry = phase >= unit;
            phase -= carry * unit;
            frame += stepFrames + carry;
        }
    }
    frame_ = frame;
    phase_ = phase;
    if (i == n) return;
    // From the last frame on the level holds until the next run or the stop,
    // which come at the instant the run ends.
    int32_t hold = frames ? frameValue<Bits, Channels>(mem, linear, frames - 1) : 0;
    std::fill(out + i, out + n, hold);
    advanceRun(n - i);
}

void SoundBlaster::makeSamples(int16_t* out, size_t n) {
    if (!active_ && fadeLeft_ == 0) {
        std::fill(out, out + n, int16_t(0));
        lastOut_ = 0;
        return;
    }
    int32_t values[kChunk];
    if (active_) (this->*runValues_)(values, n);
    if (!active_ || !speaker_) std::fill(values, values + n, 0);
    size_t i = 0;
    for (; i < n && fadeLeft_ > 0; ++i) {
        out[i] = int16_t(std::clamp(values[i] + fadeFrom_ * fadeLeft_ / kFadeSamples, -32768, 32767));
        --fadeLeft_;
    }
    for (; i < n; ++i) out[i] = int16_t(std::clamp(values[i], -32768, 32767));
    lastOut_ = out[n - 1];
}

void SoundBlaster::skipSamples(uint64_t n) {
    if (active_) advanceRun(n);
    fadeLeft_ -= int(std::min<uint64_t>(n, uint64_t(fadeLeft_)));
    rendered_ += n;
}

void SoundBlaster::renderTo(Nanoseconds t) {
    uint64_t target = samplesBefore(t);
    if (rendered_ >= target) return;
    int16_t buffer[kChunk];
    HostLink& host = m_.host();
    if (!host.takesAudio()) {
        // Counted, not made; the last one is made so that a fade that starts
        // next starts from it.
        skipSamples(target - rendered_ - 1);
        makeSamples(buffer, 1);
        ++rendered_;
        return;
    }
    while (rendered_ < target) {
        size_t n = size_t(std::min<uint64_t>(kChunk, target - rendered_));
        makeSamples(buffer, n);
        rendered_ += n;
        host.audio(buffer, n);
    }
}

}  // namespace pc
