// The voice driver "CT-VOICE.DRV": loading it, and calling it by function number.
#pragma once
#include <cstdint>

#include "pc/far_ptr.h"
#include "show/base/music_poll.h"

namespace show {

inline constexpr const char* kDriverName = "CT-VOICE.DRV";

// What the driver is handed and hands back, shared by all calls made through
// `callVoiceDriver`.
struct VoiceRegisters {
    uint16_t ax = 0, dx = 0, cx = 0, es = 0, di = 0;
    uint8_t al = 0, ah = 0;
};

// The loaded driver: its heap block, the block's size, the image's entry, and
// the registers of the last call.
struct Voice {
    pc::FarPtr voiceDriverBlock{};
    uint16_t voiceDriverSize = 0;
    pc::FarPtr voiceDriverEntry{};
    VoiceRegisters voiceRegisters;
};
extern Voice voice;

namespace loadResult {
inline constexpr uint8_t kLoaded = 0, kCannotOpen = 1, kNoSignature = 2, kNoMemory = 3;
}

// The largest driver file that fits a block of 16-bit size with its 16 spare bytes.
inline constexpr uint32_t kMaxDriverFileBytes = 65519;

// Where the image of a block at `block` is placed: the next paragraph boundary.
pc::FarPtr driverEntryFor(pc::FarPtr block);

uint8_t loadVoiceDriver();
// The fatal error code for a loader result other than 0: 1 (cannot open) is 3,
// 2 (no signature) is 4, 3 (no memory) is 1.
uint8_t loadFailureCode(uint8_t result);
// The sound preparation of the show: with music on, loads the driver (a failure
// ends the run with its fatal error) and initialises it; with music off it does
// nothing at all.
void prepareVoiceDriver();
void callVoiceDriver(uint16_t function, VoiceRegisters& regs);
void initVoiceDriver();
void startVoiceOutput(pc::FarPtr sample);
void stopVoiceOutput();
void terminateVoiceDriver();
void releaseVoiceDriver();

// No driver loaded, and `voiceStatus` 0: it stays so while no driver writes it.
void resetVoice();

}  // namespace show
