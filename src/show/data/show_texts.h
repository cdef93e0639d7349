// The show's words: the caption of each scene and the closing credits, which
// the main datafile carries in its texts chunk (formats/texts_format.h). The
// chunk is read once before the show, its layout checked, and kept until
// shutdown; each caption and the credits are read out of it when they are
// shown.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "formats/texts_format.h"
#include "show/data/datafile.h"

namespace show {

inline constexpr uint8_t kShowScenes = formats::kTextScenes;
inline constexpr uint8_t kTextsChunk = formats::kTextsChunk;
using CaptionEffect = formats::CaptionEffect;

// One line of a caption and the text row it is drawn in (1..6); a scroller's
// row is 0.
struct CaptionLine {
    std::string text;
    uint8_t row = 0;
};

struct Caption {
    CaptionEffect effect = CaptionEffect::rise;
    std::vector<CaptionLine> lines;
};

// The texts chunk while it is held, and where each part of it begins.
struct ShowTexts {
    ChunkBlock chunk;
    uint16_t captionAt[kShowScenes] = {};
    uint16_t creditsAt = 0;
};
extern ShowTexts showTexts;

// Reads the texts chunk of the open main datafile and checks its layout. A
// chunk that ends inside a caption, a line or the credits, or that names an
// effect other than rise, interlace and scroll, ends the run with fatal error 2,
// as a datafile that is not the program's. The characters and rows are taken as
// they are (the text effects draw what lies outside the font as a space and clip
// rows to the screen).
void loadShowTexts();
// The caption of scene 1..8; none for another number or before the texts are
// loaded.
Caption sceneCaption(uint8_t scene);
// The credits lines in order.
std::vector<std::string> creditsLines();
// Gives the chunk back to the heap, with the size it was read with.
void freeShowTexts();

void resetShowTexts();

}  // namespace show
