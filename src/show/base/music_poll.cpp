#include "show/base/music_poll.h"

#include "show/base/machine_access.h"

namespace show {

pc::FarPtr voiceStatusPointer() { return pc::FarPtr{pc::layout::kProgramDataSeg, dataSeg::kVoiceStatus}; }
uint32_t voiceStatusAddress() { return voiceStatusPointer().linear(); }

uint8_t voiceStatusLow() { return mem().read8(voiceStatusAddress()); }

void clearVoiceStatus() { mem().write8(voiceStatusAddress(), 0); }

void pollMusic(MusicRoutine music) {
    if (music && voiceStatusLow() == 0) music();
}

}  // namespace show
