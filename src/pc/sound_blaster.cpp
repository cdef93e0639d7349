#include "pc/sound_blaster.h"

#include "pc/machine.h"

namespace pc {

SoundBlaster::SoundBlaster(Machine& machine, SoundBlasterSettings settings) : m_(machine), s_(settings) {
    if (!s_.present) return;
    m_.io().map(uint16_t(s_.basePort + 6), 10,
                [this](uint16_t port) { return read(uint16_t(port - s_.basePort)); },
                [this](uint16_t port, uint8_t v) { write(uint16_t(port - s_.basePort), v); });
}

SoundBlaster::~SoundBlaster() {
    if (s_.present) m_.io().unmap(uint16_t(s_.basePort + 6), 10);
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
            speaker_ = false;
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
        case 0xD1: speaker_ = true; break;
        case 0xD3: speaker_ = false; break;
        case 0x10:
        case 0x40:
            pendingCommand_ = value;
            expectData_ = 1;
            break;
        default: break;
    }
}

}  // namespace pc
