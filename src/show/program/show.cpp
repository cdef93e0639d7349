#include "show/program/show.h"

#include "show/base/config.h"
#include "show/base/machine_access.h"
#include "show/base/skip_keys.h"
#include "show/base/vga_access.h"
#include "show/data/datafile.h"
#include "show/data/decode.h"
#include "show/program/animation.h"
#include "show/program/credits.h"
#include "show/program/opening.h"
#include "show/program/scenes.h"
#include "show/program/startup.h"
#include "show/program/text_effects.h"
#include "show/setup/config_file.h"
#include "show/setup/setup_screen.h"
#include "show/sound/music.h"
#include "show/sound/voice.h"

namespace show {

namespace {

constexpr uint8_t kTextMode = 0x03, kGraphicsMode = 0x13;

// The voice driver has been initialised and not yet terminated.
bool voiceReady = false;


// The run-time error stops end the program without releasing anything of its
// own; once the keyboard handler is in place they must at least give the vector
// back and silence the card, or the machine is left with neither.
void releaseOnStop() {
    releaseKeyboardForConsole();
    if (voiceReady) {
        voiceReady = false;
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
    if (musicOn) {
        prepareVoiceDriver();
        voiceReady = true;
    }
    installKeyboardHandler();
    machine().addExitProc(releaseOnStop);
    openDatafile(kMainDatafile);
    setVideoMode(kGraphicsMode);

    ChunkBlock c = readChunk(kFontChunk);
    font = Font{c.data, c.size};
    colourTable = readChunk(kColourTableChunk);
    c = readChunk(kBackgroundChunk);
    sceneBackground = decodePicture(c.data, c.size);
    machine().freeMem(c.data, c.size);
    musicSampleA = readSample(kOpeningMusicChunkA);
    musicSampleB = readSample(kOpeningMusicChunkB);
    loadingSample = readSample(kLoadingMusicChunk);
}

void shutDown() {
    pc::Machine& m = machine();
    m.freeMem(closingPicture.picture, kPictureBytes);
    m.freeMem(closingPicture.palette, kPaletteBytes);
    m.freeMem(creditsPalette, kPaletteBytes);
    closingPicture = {};
    creditsPalette = {};
    if (musicOn) stopVoiceOutput();
    m.freeMem(musicSampleA.data, musicSampleA.size);
    musicSampleA = {};
    if (musicOn) {
        voiceReady = false;
        terminateVoiceDriver();
        releaseVoiceDriver();
    }
    m.freeMem(sceneBackground.picture, kPictureBytes);
    m.freeMem(sceneBackground.palette, kPaletteBytes);
    sceneBackground = {};
    m.freeMem(loadingSample.data, loadingSample.size);
    loadingSample = {};
    setVideoMode(kTextMode);
    writePalette(savedPalette);
    m.freeMem(savedPalette, kPaletteBytes);
    savedPalette = {};
    // The font and the colour table go back with the sizes they were read with,
    // which on a well-formed main datafile are 34692 and 768.
    m.freeMem(font.data, font.size);
    font = {};
    m.freeMem(colourTable.data, colourTable.size);
    colourTable = {};
    restoreKeyboardVector();
}

void runShow() {
    prepareShow();
    runOpening();
    runScenes();
    runCredits();
    shutDown();
}

void initShowModules() {
    voiceReady = false;
    initAnimation();
    initTextEffects();
    initCredits();
}

}  // namespace show
