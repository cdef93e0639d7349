#include "pc/sound_blaster.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

namespace {
using Wide = __int128;
constexpr int64_t kNsPerSecondWide = kNsPerSecond;
constexpr size_t kChunk = 1024;  // output samples handed to the host per call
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

int32_t SoundBlaster::frameValue(uint64_t frame) const {
    const uint8_t* mem = m_.memory().raw(0);
    uint32_t bytesPerFrame = uint32_t(run_.channels) * (run_.bits / 8u);
    uint32_t a = run_.linear + uint32_t(frame * bytesPerFrame);
    auto at = [&](uint32_t k) { return mem[(a + k) & kAddressMask]; };
    if (run_.bits == 8) {
        if (run_.channels == 1) return (int32_t(at(0)) - 128) * 256;
        return (int32_t(at(0)) + int32_t(at(1)) - 256) * 128;
    }
    int32_t left = int16_t(uint16_t(at(0) | (at(1) << 8)));
    if (run_.channels == 1) return left;
    int32_t right = int16_t(uint16_t(at(2) | (at(3) << 8)));
    return (left + right) / 2;
}

int32_t SoundBlaster::nextRunValue() {
    int32_t v;
    if (frame_ >= run_.frames) {
        // Past the last frame the level holds until the next run or the stop,
        // which come at the instant the run ends.
        v = run_.frames ? frameValue(run_.frames - 1) : 0;
    } else {
        v = frameValue(frame_);
        if (phase_ != 0 && frame_ + 1 < run_.frames) {
            int32_t next = frameValue(frame_ + 1);
            v += int32_t(int64_t(next - v) * int64_t(phase_) / int64_t(unit_));
        }
    }
    phase_ += run_.rateNum;
    if (phase_ >= unit_) {
        frame_ += phase_ / unit_;
        phase_ %= unit_;
    }
    return v;
}

void SoundBlaster::renderTo(Nanoseconds t) {
    uint64_t target = samplesBefore(t);
    int16_t buffer[kChunk];
    while (rendered_ < target) {
        size_t n = size_t(std::min<uint64_t>(kChunk, target - rendered_));
        if (!active_ && fadeLeft_ == 0) {
            std::fill(buffer, buffer + n, int16_t(0));
            lastOut_ = 0;
        } else {
            for (size_t i = 0; i < n; ++i) {
                int32_t v = 0;
                if (active_) {
                    v = nextRunValue();
                    if (!speaker_) v = 0;
                }
                if (fadeLeft_ > 0) {
                    v += fadeFrom_ * fadeLeft_ / kFadeSamples;
                    --fadeLeft_;
                }
                v = std::clamp(v, -32768, 32767);
                buffer[i] = int16_t(v);
                lastOut_ = v;
            }
        }
        rendered_ += n;
        m_.host().audio(buffer, n);
    }
}

}  // namespace pc
