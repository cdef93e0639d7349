#include "show/program/credits.h"

#include "show/base/machine_access.h"
#include "show/base/skip_keys.h"
#include "show/base/vga_access.h"
#include "show/data/datafile.h"
#include "show/fades/fades.h"
#include "show/program/show_texts.h"
#include "show/program/text_effects.h"
#include "show/sound/music.h"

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
    musicSampleA = SampleSlot{c.data, c.size};
    clearVoiceStatus();
    pollMusic(singleMusic);

    creditsPalette = m.getMem(kPaletteBytes);
    blackOut(creditsPalette);
    copyBlock(closingPicture.picture, screenAt(0, 0), kPictureBytes);
    fadeIn(creditsPalette, closingPicture.palette, 256, singleMusic);

    // Once a key is pressed, every remaining line returns at once.
    skipFlag = 0;
    for (std::string_view line : creditsLines()) rollCreditsLine(line, singleMusic);
    fadeOut(creditsPalette, singleMusic);
}

void initCredits() {
    closingPicture = {};
    creditsPalette = {};
}

}  // namespace show
