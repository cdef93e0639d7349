// Music loops: the sample slots and the three routines that restart them.
#pragma once
#include <cstdint>

#include "pc/far_ptr.h"
#include "show/base/music_poll.h"

namespace show {

// A loaded voice sample: the chunk's address and its size (for freeing).
struct SampleSlot {
    pc::FarPtr data{};
    uint16_t size = 0;
};

struct SampleSlots {
    SampleSlot loadingSample;
    SampleSlot musicSampleA;
    SampleSlot musicSampleB;
    // Which slot `alternatingMusic` started last: 1 A, 2 B, 0 none yet.
    uint8_t sampleIndex = 0;
};
extern SampleSlots sampleSlots;

void loadingMusic();
void singleMusic();
void alternatingMusic();

// Every slot empty.
void resetMusic();

}  // namespace show
