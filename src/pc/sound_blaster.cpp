#include "pc/sound_blaster.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

namespace {
using Wide = __int128;
using UnsignedWide = unsigned __int128;
constexpr int64_t kNsPerSecondWide = kNsPerSecond;
constexpr size_t kChunk = 1024;  // output samples handed to the host per call
// The weights are worked out in 64 bits while a frame's phase stays below this
// (a unit of 2^47: rates far above any card's); beyond, with a division.
constexpr uint64_t kFastUnitLimit = uint64_t(1) << 47;

// floor(n / d), from inverse = floor((2^64 - 1) / d): the product's high half is
// the quotient or one less, and the remainder tells which.
inline uint64_t divideBy(uint64_t n, uint64_t d, uint64_t inverse) {
    uint64_t q = uint64_t((UnsignedWide(n) * inverse) >> 64);
    if (n - q * d >= d) ++q;
    return q;
}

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
        ports_ = m_.io().map(uint16_t(s_.basePort + 6), 10,
                    [this](uint16_t port) { return read(uint16_t(port - s_.basePort)); },
                    [this](uint16_t port, uint8_t v) { write(uint16_t(port - s_.basePort), v); });
    }
    tick_ = m_.clock().scheduleIn(kRenderInterval, [this] { onRenderTick(); });
}

SoundBlaster::~SoundBlaster() {
    m_.clock().cancel(tick_);
}

uint8_t SoundBlaster::read(uint16_t offset) {
    switch (offset) {
        case 0x0A: {
            if (out_.empty()) return 0xFF;
            uint8_t v = out_.front();
            out_.pop_front();
            return v;
        }
        case 0x0C: return 0x7F;  // never busy
        case 0x0E:
            if (pendingAA_ && --readsUntilReady_ <= 0) {
                pendingAA_ = false;
                out_.push_back(0xAA);
            }
            return out_.empty() ? 0x7F : 0xFF;
        default: return 0xFF;
    }
}

void SoundBlaster::write(uint16_t offset, uint8_t value) {
    if (offset == 0x06) {
        if (resetLatch_ == 1 && value == 0) {
            ++resets_;
            out_.clear();
            expectData_ = 0;
            setSpeaker(false);
            pendingAA_ = true;
            readsUntilReady_ = kResetReads;
        }
        resetLatch_ = value & 1;
    } else if (offset == 0x0C) {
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
    unitInverse_ = ~uint64_t(0) / unit_;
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
    tick_ = m_.clock().scheduleIn(kRenderInterval, [this] { onRenderTick(); });
}

// from + (to - from) * phase / unit, the product's fraction cut towards 0.
int32_t SoundBlaster::interpolate(int32_t from, int32_t to, uint64_t phase) const {
    int64_t d = int64_t(to) - from;
    uint64_t magnitude = uint64_t(d < 0 ? -d : d);
    uint64_t q = unit_ < kFastUnitLimit ? divideBy(magnitude * phase, unit_, unitInverse_)
                                        : uint64_t(UnsignedWide(magnitude) * phase / unit_);
    return from + int32_t(d < 0 ? -int64_t(q) : int64_t(q));
}

void SoundBlaster::advanceRun(uint64_t n) {
    UnsignedWide position = UnsignedWide(phase_) + UnsignedWide(n) * run_.rateNum;
    frame_ += uint64_t(position / unit_);
    phase_ = uint64_t(position % unit_);
}

template <int Bits, int Channels>
void SoundBlaster::runValues(int32_t* out, size_t n) {
    const uint8_t* mem = m_.memory().raw(0);
    const uint32_t linear = run_.linear;
    const uint64_t frames = run_.frames, unit = unit_, stepFrames = stepFrames_, stepPhase = stepPhase_;
    uint64_t frame = frame_, phase = phase_;
    size_t i = 0;
    // Between two frames of the run: interpolated.
    for (; i < n && frame + 1 < frames; ++i) {
        int32_t v = frameValue<Bits, Channels>(mem, linear, frame);
        if (phase != 0) v = interpolate(v, frameValue<Bits, Channels>(mem, linear, frame + 1), phase);
        out[i] = v;
        frame += stepFrames;
        phase += stepPhase;
        if (phase >= unit) {
            phase -= unit;
            ++frame;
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
    for (size_t i = 0; i < n; ++i) {
        int32_t v = values[i];
        if (fadeLeft_ > 0) {
            v += fadeFrom_ * fadeLeft_ / kFadeSamples;
            --fadeLeft_;
        }
        out[i] = int16_t(std::clamp(v, -32768, 32767));
    }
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
