/*
 * Opens the main datafile, decodes the closing picture and runs its music, fades and text lines in
 * one blocking call. The packed picture is freed here, while the decoded picture, both palettes
 * and the music sample stay in `credits` and `sampleSlots` until shutDown frees them.
 */
#include "show/program/credits.h"

#include "show/base/machine_access.h"
#include "show/base/skip_keys.h"
#include "show/base/vga_access.h"
#include "show/data/datafile.h"
#include "show/data/show_texts.h"
#include "show/fades/fades.h"
#include "show/program/text_effects.h"
#include "show/sound/music.h"

namespace show {

Credits credits;

void runCredits() {
    pc::Machine& m = machine();
    openDatafile("lumorix.dat");
    ChunkBlock c = readChunk(kClosingPictureChunk);
    credits.closingPicture = decodePicture(c.data, c.size);
    m.freeMem(c.data, c.size);
    c = readChunk(kClosingMusicChunk);
    sampleSlots.musicSampleA = SampleSlot{c.data, c.size};
    clearVoiceStatus();
    pollMusic(singleMusic);

    credits.creditsPalette = m.getMem(kPaletteBytes);
    // Black comes before the copy, so the picture reaches the screen unseen; fadeIn then raises
    // this same palette from 0.
    blackOut(credits.creditsPalette);
    copyBlock(credits.closingPicture.picture, screenAt(0, 0), kPictureBytes);
    fadeIn(credits.creditsPalette, credits.closingPicture.palette, 256, singleMusic);

    // Once a key is pressed, every remaining line returns at once.
    skipKeys.skipFlag = 0;
    for (const std::string& line : creditsLines()) rollCreditsLine(line, singleMusic);
    fadeOut(credits.creditsPalette, singleMusic);
}

void resetCredits() { credits = {}; }

}  // namespace show
