// Palette fades: the DAC changes one unit of one component per step, one step per
// vertical retrace, while the screen contents stay as they are.
#pragma once
#include <cstdint>

#include "pc/far_ptr.h"
#include "show/base/music_poll.h"

namespace show {

inline constexpr uint8_t kFadeSteps = 64;
inline constexpr uint8_t kDacMax = 63;

// Sets all 768 bytes of `working` to 0 and writes it to the DAC.
void blackOut(pc::FarPtr working);
// 64 steps that raise entries 0..count-1 of `working` towards `target`; every
// step writes all 256 entries to the DAC, then offers `music` (may be null).
void fadeIn(pc::FarPtr working, pc::FarPtr target, uint16_t count, MusicRoutine music);
// 64 steps that lower all 256 entries of `palette` towards 0.
void fadeOut(pc::FarPtr palette, MusicRoutine music);
// 64 steps that raise the three components of entry `index` towards 63.
void fadeToWhite(pc::FarPtr working, uint8_t index, MusicRoutine music);

}  // namespace show
