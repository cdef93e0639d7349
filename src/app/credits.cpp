/*
 * Shows the closing picture and rolls the credit lines, with music from the same datafile.
 * singleMusic goes to every fade and line as well as the first poll, so one routine serves the
 * whole sequence.
 */
#include "app/credits.h"

#include "app/keyboard.h"
#include "app/machine_access.h"
#include "app/show_texts.h"
#include "data/datafile.h"
#include "sound/music.h"
#include "video/fades.h"
#include "video/text_effects.h"
#include "video/vga.h"

namespace show {

DecodedPicture closingPicture;
pc::FarPtr creditsPalette{};

void runCredits() {
    pc::Machine& m = machine();
    openDatafile("lumorix.dat");
    ChunkBlock c = readChunk(kClosingPictureChunk);
    closingPicture = decodePicture(c.data, c.size);
    m.freeMem(c.data, c.size);
    c = readChunk(kClosingMusicChunk);
    // Unlike the picture's chunk, this one is not freed here: musicSampleA keeps pointing at it.
    musicSampleA = SampleSlot{c.data, c.size};
    clearVoiceStatus();
    pollMusic(singleMusic);

    creditsPalette = m.getMem(kPaletteBytes);
    blackOut(creditsPalette);
    copyBlock(closingPicture.picture, screenAt(0, 0), kPictureBytes);
    fadeIn(creditsPalette, closingPicture.palette, 256, singleMusic);

    // Once a key is pressed, every remaining line returns at once.
    skipFlag = 0;
    // skipFlag is cleared after the fade-in, so a key pressed during that fade skips no lines.
    for (std::string_view line : creditsLines()) rollCreditsLine(line, singleMusic);
    fadeOut(creditsPalette, singleMusic);
}

void initCredits() {
    closingPicture = {};
    creditsPalette = {};
}

}  // namespace show
