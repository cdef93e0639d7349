/*
 * Each fade loads its palette from machine memory once, changes that copy step by step and passes
 * it to finishStep, which must store it before writePalette reads it back from memory. A change
 * the music routine makes to the stored palette is therefore overwritten at the next step.
 */
#include "show/fades/fades.h"

#include <algorithm>
#include <array>

#include "show/base/machine_access.h"
#include "show/base/vga_access.h"

namespace show {

namespace {

using PaletteBytes = std::array<uint8_t, kPaletteBytes>;

PaletteBytes load(pc::FarPtr palette) {
    PaletteBytes p;
    mem().readBlock(palette.linear(), p.data(), kPaletteBytes);
    return p;
}

// One step's end: the palette back in memory, the DAC written at the start of a
// retrace, then the music offered.
void finishStep(pc::FarPtr palette, const PaletteBytes& p, MusicRoutine music) {
    mem().writeBlock(palette.linear(), p.data(), kPaletteBytes);
    writePalette(palette);
    pollMusic(music);
}

}  // namespace

void blackOut(pc::FarPtr working) {
    mem().fill(working.linear(), 0, kPaletteBytes);
    writePalette(working);
}

void fadeIn(pc::FarPtr working, pc::FarPtr target, uint16_t count, MusicRoutine music) {
    PaletteBytes w = load(working);
    const PaletteBytes t = load(target);
    const size_t components = size_t(std::min<uint16_t>(count, 256)) * 3;
    for (uint8_t step = 0; step < kFadeSteps; ++step) {
        // A component at 10 with target 40 arrives at step 30 and then holds; one already above
        // its target is not lowered.
        for (size_t i = 0; i < components; ++i)
            if (w[i] < t[i]) ++w[i];
        finishStep(working, w, music);
    }
}

void fadeOut(pc::FarPtr palette, MusicRoutine music) {
    PaletteBytes p = load(palette);
    // A component of 63 reaches 0 after 63 steps; the loop still runs all 64, so its length does
    // not depend on the colours.
    for (uint8_t step = 0; step < kFadeSteps; ++step) {
        for (uint8_t& c : p)
            if (c > 0) --c;
        finishStep(palette, p, music);
    }
}

void fadeToWhite(pc::FarPtr working, uint8_t index, MusicRoutine music) {
    PaletteBytes w = load(working);
    const size_t first = size_t(index) * 3;
    for (uint8_t step = 0; step < kFadeSteps; ++step) {
        for (size_t i = first; i < first + 3; ++i)
            if (w[i] < kDacMax) ++w[i];
        finishStep(working, w, music);
    }
}

}  // namespace show
