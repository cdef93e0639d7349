// The voice driver's file as the virtual PC's own driver gives it (its jump,
// signature and trap), loaded where a program would load it, and a far call
// into it as the show makes it: the function number in BX, its argument in AX
// and ES:DI.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/machine.h"
#include "pc/voice_driver.h"

namespace testing_support {

// The driver image: a jump over "CT-VOICE", then the trap (`trap`) that the
// virtual PC answers as the driver.
inline std::vector<uint8_t> voiceDriverImage(uint16_t trap = pc::kVoiceDriverTrap) {
    return {0xEB, 0x09, 0x00, 'C', 'T', '-', 'V', 'O', 'I', 'C', 'E', 0xFE, 0x38, uint8_t(trap), uint8_t(trap >> 8)};
}

inline void loadVoiceDriver(pc::Machine& m, pc::FarPtr image) {
    const std::vector<uint8_t> bytes = voiceDriverImage();
    m.memory().writeBlock(image.linear(), bytes.data(), uint32_t(bytes.size()));
}

inline pc::Registers callVoiceDriver(pc::Machine& m, pc::FarPtr image, uint16_t function, uint16_t ax = 0,
                                     pc::FarPtr esdi = {}) {
    pc::Registers r;
    r.bx = function;
    r.ax = ax;
    r.es = esdi.seg;
    r.di = esdi.off;
    m.farCall(image, r);
    return r;
}

}  // namespace testing_support
