#include "show/sound/music.h"

#include "show/base/config.h"
#include "show/base/machine_access.h"
#include "show/sound/voice.h"

namespace show {

SampleSlot loadingSample;
SampleSlot musicSampleA;
SampleSlot musicSampleB;
uint8_t sampleIndex = 0;

void loadingMusic() {
    if (musicOn) startVoiceOutput(loadingSample.data);
}

void singleMusic() {
    if (musicOn) startVoiceOutput(musicSampleA.data);
}

void alternatingMusic() {
    if (!musicOn) return;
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
