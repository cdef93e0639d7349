// The opening: the three title pictures of the main datafile, each faded in and
// out to the alternating opening music; then the opening's memory is released and
// the main datafile closed.
#pragma once

namespace show {

inline constexpr unsigned kOpeningPictureEntries = 41;  // picture 1 fades in entries 0..40 only
inline constexpr unsigned kWhiteEntry = 255;            // brought up to white on picture 1

void runOpening();

}  // namespace show
