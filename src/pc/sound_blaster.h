// The Sound Blaster: its digital sound processor (DSP) as its ports show it, and
// its output stage, which turns what the card plays into the host's audio.
//
// Ports, from the base port:
//   +06h  reset: writing 1 then 0 resets the DSP, which then offers AAh
//   +0Ah  read data
//   +0Ch  write command or data; reading gives the write status (bit 7 set while
//         busy; this DSP is never busy)
//   +0Eh  read-buffer status: bit 7 set while a byte waits at +0Ah; reading it
//         also acknowledges the 8-bit DMA interrupt
// After a reset the AAh byte turns up after three reads of the status port, as a
// real card's answer takes about 100 us. A reset turns the speaker off.
// Commands: E1h version (major, minor), D1h/D3h speaker on/off, 10h direct 8-bit
// sample (one data byte follows), 40h time constant (one data byte follows).
//
// Output: the card plays runs of PCM straight from the machine's memory (what its
// DMA channel would fetch), each sample read when its turn comes in emulated
// time. The output is a continuous mono stream of signed 16-bit samples at
// Settings::audioRateHz, silence included, handed to HostLink::audio in time
// order: output sample n belongs to the instant n / rate, and by the time the
// clock reads t every sample before t has been handed over (the card renders at
// every change of what it plays and every 10 ms; flushAudio() at the end of a
// run). A run's rate is turned into the output rate by linear interpolation with
// exact integer stepping, so that equal rates copy samples unchanged; the step and
// the interpolation weight are whole numbers worked out once a run, so that no
// sample costs a division. When the output stops in the middle of a sound (a
// stop, the speaker turned off) it fades to 0 over kFadeSamples instead of
// jumping. While the host takes no audio (HostLink::takesAudio) the card only
// counts the samples and keeps its place in what plays, so that the samples it
// makes once the host takes them again are those it would have made anyway.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "pc/clock.h"
#include "pc/io_bus.h"

namespace pc {

class Machine;

struct SoundBlasterSettings {
    bool present = true;
    uint16_t basePort = 0x220;
    uint8_t irq = 7;
    uint8_t dspMajor = 2, dspMinor = 1;
};

// A stretch of PCM samples in the machine's memory, as the card plays it.
struct PcmRun {
    uint32_t linear = 0;   // first byte of the first sample frame
    uint32_t frames = 0;   // sample frames (one sample per channel)
    uint8_t bits = 8;      // 8: unsigned bytes; 16: signed little-endian words
    uint8_t channels = 1;  // 1 or 2 (mixed to mono)
    uint64_t rateNum = 0;  // frames a second = rateNum / rateDen
    uint64_t rateDen = 1;
    Nanoseconds start = 0;  // the emulated instant of frame 0; not after now
};

class SoundBlaster {
public:
    static constexpr int kResetReads = 3;
    static constexpr Nanoseconds kRenderInterval = 10 * kNsPerMs;
    static constexpr int kFadeSamples = 64;

    SoundBlaster(Machine& machine, SoundBlasterSettings settings);
    ~SoundBlaster();
    SoundBlaster(const SoundBlaster&) = delete;
    SoundBlaster& operator=(const SoundBlaster&) = delete;

    const SoundBlasterSettings& settings() const { return s_; }
    bool present() const { return s_.present; }
    bool speakerOn() const { return speaker_; }
    uint8_t timeConstant() const { return timeConstant_; }
    uint64_t resets() const { return resets_; }

    // Plays `run` from now on, in place of what played before (which goes on to
    // `run` without a fade: consecutive blocks of one sound join seamlessly).
    void play(const PcmRun& run);
    // Ends the run that plays; the output fades to silence.
    void stopRun();
    bool playing() const { return active_; }

    // Hands the host every output sample before the current instant.
    void flushAudio();
    uint64_t audioSamples() const { return rendered_; }

private:
    uint8_t read(uint16_t offset);
    void write(uint16_t offset, uint8_t value);
    void command(uint8_t value);
    void setSpeaker(bool on);

    // Output samples that lie before the instant t.
    uint64_t samplesBefore(Nanoseconds t) const;
    void renderTo(Nanoseconds t);
    // The next `n` output samples (at most kChunk), with the speaker, the fade
    // and the clamp, and `n` samples that are only counted.
    void makeSamples(int16_t* out, size_t n);
    void skipSamples(uint64_t n);
    // The run's next `n` values, for a run of that many bits and channels.
    template <int Bits, int Channels>
    void runValues(int32_t* out, size_t n);
    // Moves the run's place on by `n` output samples.
    void advanceRun(uint64_t n);
    // The run's phases repeat after unit_ / gcd(step, unit_) samples: for a
    // short cycle, each sample's frame (from the cycle's first) and rounded-up
    // weight, made once a run. False when the cycle is too long for a table.
    bool buildCycle();
    void startFade();
    void onRenderTick();

    Machine& m_;
    SoundBlasterSettings s_;
    std::deque<uint8_t> out_;
    uint8_t resetLatch_ = 0;
    int readsUntilReady_ = 0;
    bool pendingAA_ = false;
    int expectData_ = 0;
    uint8_t pendingCommand_ = 0;
    bool speaker_ = false;
    uint8_t timeConstant_ = 0;
    uint64_t resets_ = 0;

    // Output stage.
    uint32_t outRateHz_ = 0;
    uint64_t rendered_ = 0;
    bool active_ = false;
    PcmRun run_;
    uint64_t frame_ = 0;                                             // the run's frame at the next output sample
    uint64_t phase_ = 0;                                             // and how far past it, in 1/unit_ of a frame
    uint64_t unit_ = 1;                                              // rateDen * output rate
    uint64_t stepFrames_ = 0;                                        // an output sample's step: whole frames
    uint64_t stepPhase_ = 0;                                         // and the rest, in 1/unit_ of a frame
    uint64_t stepWeight_ = 0, stepRest_ = 0;                         // the step as an interpolation weight
    uint64_t doubleFrames_ = 0, doubleWeight_ = 0, doubleRest_ = 0;  // two steps
    static constexpr uint64_t kMaxCycle = 4096;
    struct Cycle {
        bool built = false, usable = false;
        uint64_t length = 0, framesPerCycle = 0;
        uint64_t firstFrame = 0;  // the run's frame at the cycle's first sample
        uint64_t sample = 0;      // samples since then
        std::vector<uint64_t> offset, weight, phase;
    } cycle_;

    void (SoundBlaster::*runValues_)(int32_t*, size_t) = nullptr;
    int32_t lastOut_ = 0;
    int32_t fadeFrom_ = 0;
    int fadeLeft_ = 0;
    Clock::EventId tick_ = 0;
    IoBus::PortRange ports_;
};

}  // namespace pc
