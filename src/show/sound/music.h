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

extern SampleSlot loadingSample;
extern SampleSlot musicSampleA;
extern SampleSlot musicSampleB;
// Which slot `alternatingMusic` started last: 1 A, 2 B, 0 none yet.
extern uint8_t sampleIndex;

void loadingMusic();
void singleMusic();
void alternatingMusic();

void initMusic();

}  // namespace show
