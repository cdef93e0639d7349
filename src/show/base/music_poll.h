// Music polling: the `MusicRoutine` type that every loop taking time is handed,
// and `voiceStatus`, the voice driver's status word in the program's data, which
// tells when a routine is due.
#pragma once
#include <cstdint>

#include "pc/far_ptr.h"

namespace show {

// A procedure without arguments or result, offered at every step of a loop that
// takes time whenever the low byte of `voiceStatus` is 0.
using MusicRoutine = void (*)();

// Where `voiceStatus` lives: the driver is handed this address and writes the
// word while a sample plays.
pc::FarPtr voiceStatusPointer();
uint32_t voiceStatusAddress();

// The low byte of `voiceStatus`, read afresh from the program's data; and a write
// of 0 into it.
uint8_t voiceStatusLow();
void clearVoiceStatus();
// Offers `music` a call: calls it when it is given and `voiceStatus` reads 0.
void pollMusic(MusicRoutine music);
// Whether pollMusic would call it now; for a loop that asks at every step, with
// the low byte of `voiceStatus` where it lies (voiceStatusByte(), looked up once).
bool musicDue(MusicRoutine music);
const uint8_t* voiceStatusByte();
inline bool musicDue(MusicRoutine music, const uint8_t* statusLow) { return music && *statusLow == 0; }

}  // namespace show
