/*
 * Restarts the music loops by handing a slot's sample address to startVoiceOutput; with
 * config.musicOn off the three routines do nothing.
 */
#include "show/sound/music.h"

#include "show/base/config.h"
#include "show/base/machine_access.h"
#include "show/sound/voice_interface.h"

namespace show {

SampleSlots sampleSlots;

void loadingMusic() {
    if (config.musicOn) startVoiceOutput(sampleSlots.loadingSample.data);
}

void singleMusic() {
    if (config.musicOn) startVoiceOutput(sampleSlots.musicSampleA.data);
}

void alternatingMusic() {
    if (!config.musicOn) return;
    // The index goes 0, 1, 2, 1, 2, so the first call after a reset plays A.
    if (++sampleSlots.sampleIndex == 3) sampleSlots.sampleIndex = 1;
    startVoiceOutput(sampleSlots.sampleIndex == 1 ? sampleSlots.musicSampleA.data : sampleSlots.musicSampleB.data);
}

void resetMusic() { sampleSlots = {}; }

}  // namespace show
