#include "show/program/show.h"

#include "show/base/config.h"
#include "show/base/machine_access.h"
#include "show/base/skip_keys.h"
#include "show/base/vga_access.h"
#include "show/data/datafile.h"
#include "show/data/decode.h"
#include "show/data/show_texts.h"
#include "show/program/animation.h"
#include "show/program/credits.h"
#include "show/program/opening.h"
#include "show/program/scenes.h"
#include "show/program/startup.h"
#include "show/program/text_effects.h"
#include "show/setup/config_file.h"
#include "show/setup/setup_screen.h"
#include "show/sound/music.h"
#include "show/sound/voice_interface.h"
#include "pc/ports_and_modes.h"

namespace show {

namespace {

constexpr uint8_t kTextMode = pc::videoMode::kText, kGraphicsMode = pc::videoMode::kGraphics;

struct ShowState {
    bool voiceReady = false;  // the voice driver is initialised and not yet terminated
};
ShowState showState;

// The run-time error stops end the program without releasing anything of its
// own; once the keyboard handler is in place they must at least give the vector
// back and silence the card, or the machine is left with neither.
void releaseOnStop() {
    releaseKeyboardForConsole();
    if (showState.voiceReady) {
        showState.voiceReady = false;
        stopVoiceOutput();
    }
}

SampleSlot readSample(uint8_t k) {
    ChunkBlock c = readChunk(k);
    return SampleSlot{c.data, c.size};
}

}  // namespace

void prepareShow() {
    loadConfig();
    runSetupScreen();
    if (config.musicOn) {
        prepareVoiceDriver();
        showState.voiceReady = true;
    }
    installKeyboardHandler();
    machine().addExitProc(releaseOnStop);
    openDatafile(kMainDatafile);
    setVideoMode(kGraphicsMode);

    ChunkBlock c = readChunk(kFontChunk);
    textEffects.font = Font{c.data, c.size};
    animation.colourTable = readChunk(kColourTableChunk);
    c = readChunk(kBackgroundChunk);
    animation.sceneBackground = decodePicture(c.data, c.size);
    machine().freeMem(c.data, c.size);
    sampleSlots.musicSampleA = readSample(kOpeningMusicChunkA);
    sampleSlots.musicSampleB = readSample(kOpeningMusicChunkB);
    sampleSlots.loadingSample = readSample(kLoadingMusicChunk);
    loadShowTexts();
}

void shutDown() {
    pc::Machine& m = machine();
    m.freeMem(credits.closingPicture.picture, kPictureBytes);
    m.freeMem(credits.closingPicture.palette, kPaletteBytes);
    m.freeMem(credits.creditsPalette, kPaletteBytes);
    credits.closingPicture = {};
    credits.creditsPalette = {};
    if (config.musicOn) stopVoiceOutput();
    m.freeMem(sampleSlots.musicSampleA.data, sampleSlots.musicSampleA.size);
    sampleSlots.musicSampleA = {};
    if (config.musicOn) {
        showState.voiceReady = false;
        terminateVoiceDriver();
        releaseVoiceDriver();
    }
    m.freeMem(animation.sceneBackground.picture, kPictureBytes);
    m.freeMem(animation.sceneBackground.palette, kPaletteBytes);
    animation.sceneBackground = {};
    m.freeMem(sampleSlots.loadingSample.data, sampleSlots.loadingSample.size);
    sampleSlots.loadingSample = {};
    setVideoMode(kTextMode);
    writePalette(startup.savedPalette);
    m.freeMem(startup.savedPalette, kPaletteBytes);
    startup.savedPalette = {};
    // The font and the colour table go back with the sizes they were read with,
    // which on a well-formed main datafile are 34692 and 768.
    m.freeMem(textEffects.font.data, textEffects.font.size);
    textEffects.font = {};
    m.freeMem(animation.colourTable.data, animation.colourTable.size);
    animation.colourTable = {};
    freeShowTexts();
    restoreKeyboardVector();
}

void runShow() {
    prepareShow();
    runOpening();
    runScenes();
    runCredits();
    shutDown();
}

void resetShow() { showState = {}; }

}  // namespace show
