/*
 * Turns the fixed data-segment offset of the status word into an address and tests the low byte
 * there on each poll, so a routine runs only while that byte is 0.
 */
#include "show/base/music_poll.h"

#include "show/base/machine_access.h"

namespace show {

pc::FarPtr voiceStatusPointer() { return pc::FarPtr{pc::layout::kProgramDataSeg, dataSeg::kVoiceStatus}; }
uint32_t voiceStatusAddress() { return voiceStatusPointer().linear(); }

uint8_t voiceStatusLow() { return mem().read8(voiceStatusAddress()); }

const uint8_t* voiceStatusByte() { return mem().raw(voiceStatusAddress()); }

void clearVoiceStatus() { mem().write8(voiceStatusAddress(), 0); }

bool musicDue(MusicRoutine music) { return musicDue(music, voiceStatusByte()); }

void pollMusic(MusicRoutine music) {
    if (musicDue(music)) music();
}

}  // namespace show
