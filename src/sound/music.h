// Music loops: the sample slots and the three routines that restart them.
#pragma once
#include <cstdint>

#include "pc/far_ptr.h"

namespace show {

// A procedure without arguments or result, offered at every step of a loop that
// takes time whenever the low byte of `voiceStatus` is 0.
using MusicRoutine = void (*)();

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

// The low byte of the voice driver's status word, read afresh from the program's
// data; and a write of 0 into it.
uint8_t voiceStatusLow();
void clearVoiceStatus();
// Offers `music` a call: calls it when it is given and `voiceStatus` reads 0.
void pollMusic(MusicRoutine music);

void initMusic();

}  // namespace show
