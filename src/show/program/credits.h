// The closing credits: the closing picture fades in to its own music, the
// credits lines of the texts chunk roll through the window, and the picture
// fades out.
#pragma once
#include "pc/far_ptr.h"
#include "show/data/decode.h"

namespace show {

inline constexpr unsigned kClosingPictureChunk = 10, kClosingMusicChunk = 11;

// Held from the credits until the shutdown frees them.
struct Credits {
    DecodedPicture closingPicture;
    pc::FarPtr creditsPalette{};  // the working palette of the credits' fades
};
extern Credits credits;

void runCredits();

void resetCredits();

}  // namespace show
