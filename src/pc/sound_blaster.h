// The Sound Blaster's digital sound processor (DSP), as its ports show it.
//
// Ports, from the base port:
//   +06h  reset: writing 1 then 0 resets the DSP, which then offers AAh
//   +0Ah  read data
//   +0Ch  write command or data; reading gives the write status (bit 7 set while
//         busy; this DSP is never busy)
//   +0Eh  read-buffer status: bit 7 set while a byte waits at +0Ah; reading it
//         also acknowledges the 8-bit DMA interrupt
// After a reset the AAh byte turns up after three reads of the status port, as a
// real card's answer takes about 100 us.
// Commands: E1h version (major, minor), D1h/D3h speaker on/off, 10h direct 8-bit
// sample (one data byte follows), 40h time constant (one data byte follows).
#pragma once
#include <cstdint>
#include <deque>

namespace pc {

class Machine;

struct SoundBlasterSettings {
    bool present = true;
    uint16_t basePort = 0x220;
    uint8_t irq = 7;
    uint8_t dspMajor = 2, dspMinor = 1;
};

class SoundBlaster {
public:
    static constexpr int kResetReads = 3;

    SoundBlaster(Machine& machine, SoundBlasterSettings settings);
    ~SoundBlaster();
    SoundBlaster(const SoundBlaster&) = delete;
    SoundBlaster& operator=(const SoundBlaster&) = delete;

    const SoundBlasterSettings& settings() const { return s_; }
    bool present() const { return s_.present; }
    bool speakerOn() const { return speaker_; }
    uint8_t timeConstant() const { return timeConstant_; }
    uint64_t resets() const { return resets_; }

private:
    uint8_t read(uint16_t offset);
    void write(uint16_t offset, uint8_t value);
    void command(uint8_t value);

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
};

}  // namespace pc
