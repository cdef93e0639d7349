/*
 * Runs three title pictures in turn, each decoded, copied to the screen under a black palette,
 * faded in, held and faded out. It expects `prepareShow` to have opened the main datafile and
 * filled both music slots. One working palette serves all the fades, and each picture is freed
 * before the next is read, so the heap holds one decoded title picture at a time.
 */
#include "show/program/opening.h"

#include "show/base/config.h"
#include "show/base/machine_access.h"
#include "show/base/skip_keys.h"
#include "show/base/vga_access.h"
#include "show/data/datafile.h"
#include "show/data/decode.h"
#include "show/fades/fades.h"
#include "show/sound/music.h"
#include "show/sound/voice_interface.h"

namespace show {

namespace {

void pollOpeningMusic() { pollMusic(alternatingMusic); }

DecodedPicture readPicture(uint8_t chunk) {
    ChunkBlock c = readChunk(chunk);
    DecodedPicture p = decodePicture(c.data, c.size);
    // The decoded picture and palette are blocks of their own, so the packed chunk can go at once;
    // the caller gives both back with `freePicture`.
    machine().freeMem(c.data, c.size);
    return p;
}

void freePicture(DecodedPicture& p) {
    machine().freeMem(p.picture, kPictureBytes);
    machine().freeMem(p.palette, kPaletteBytes);
    p = {};
}

// The title picture goes to the screen while the working palette is black.
void showBlack(const DecodedPicture& p, pc::FarPtr working) {
    blackOut(working);
    copyBlock(p.picture, screenAt(0, 0), kPictureBytes);
}

}  // namespace

void runOpening() {
    pc::Machine& m = machine();

    // Picture 1: a part of its colours, then one colour up to white.
    DecodedPicture picture = readPicture(1);
    clearVoiceStatus();
    pollOpeningMusic();
    pc::FarPtr working = m.getMem(kPaletteBytes);
    showBlack(picture, working);
    // Entries 41 and up stay black here, so whatever is drawn in colour 255 appears only with the
    // fade to white below.
    fadeIn(working, picture.palette, kOpeningPictureEntries, alternatingMusic);
    timedWait(1000, alternatingMusic);
    pollOpeningMusic();
    fadeToWhite(working, kWhiteEntry, alternatingMusic);
    timedWait(1000, alternatingMusic);
    pollOpeningMusic();
    // Fades from the working palette, which holds what is really shown, the white entry included,
    // and not from the picture's own.
    fadeOut(working, alternatingMusic);
    freePicture(picture);
    pollOpeningMusic();

    // Picture 2.
    picture = readPicture(2);
    pollOpeningMusic();
    showBlack(picture, working);
    fadeIn(working, picture.palette, 256, alternatingMusic);
    pollOpeningMusic();
    timedWait(1000, alternatingMusic);
    pollOpeningMusic();
    fadeOut(working, alternatingMusic);
    freePicture(picture);
    pollOpeningMusic();

    // Picture 3, held longest.
    picture = readPicture(3);
    pollOpeningMusic();
    showBlack(picture, working);
    fadeIn(working, picture.palette, 256, alternatingMusic);
    timedWait(3000, alternatingMusic);
    pollOpeningMusic();
    fadeOut(working, alternatingMusic);

    // Silence comes first, because the card may still be playing from the two samples freed next.
    if (config.musicOn) stopVoiceOutput();
    m.freeMem(sampleSlots.musicSampleA.data, sampleSlots.musicSampleA.size);
    m.freeMem(sampleSlots.musicSampleB.data, sampleSlots.musicSampleB.size);
    sampleSlots.musicSampleA = {};
    sampleSlots.musicSampleB = {};
    freePicture(picture);
    m.freeMem(working, kPaletteBytes);
    closeDatafile();
}

}  // namespace show
