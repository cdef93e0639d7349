/*
 * Keeps a music loop going: pollMusic calls the routine it is given once the low byte of the
 * status word reads 0, and the routine hands a slot's sample to startVoiceOutput, unless musicOn
 * is off.
 */
#include "sound/music.h"

#include "app/machine_access.h"
#include "setup/config.h"
#include "sound/voice.h"

namespace show {

SampleSlot loadingSample;
SampleSlot musicSampleA;
SampleSlot musicSampleB;
uint8_t sampleIndex = 0;

uint8_t voiceStatusLow() { return mem().read8(voiceStatusAddress()); }

void clearVoiceStatus() { mem().write8(voiceStatusAddress(), 0); }

void pollMusic(MusicRoutine music) {
    // A null routine is allowed and starts nothing.
    if (music && voiceStatusLow() == 0) music();
}

void loadingMusic() {
    if (musicOn) startVoiceOutput(loadingSample.data);
}

void singleMusic() {
    if (musicOn) startVoiceOutput(musicSampleA.data);
}

void alternatingMusic() {
    if (!musicOn) return;
    // From 0 the index goes 1, 2, 1, so A comes first after initMusic.
    if (++sampleIndex == 3) sampleIndex = 1;
    startVoiceOutput(sampleIndex == 1 ? musicSampleA.data : musicSampleB.data);
}

void initMusic() {
    loadingSample = {};
    musicSampleA = {};
    musicSampleB = {};
    sampleIndex = 0;
}

}  // namespace show
