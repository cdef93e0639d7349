// Where the emulated picture goes in a window: the 4:3 shape a VGA monitor gives
// both the 320x200 and the 720x400 mode, letterboxed and centred.
#pragma once

namespace host {

struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The picture's place in an output of outW x outH pixels for a source image of
// srcW x srcH pixels.
//   smooth scaling: the largest 4:3 rectangle that fits;
//   integer scaling: every source pixel becomes a whole number of output pixels
//     across and down; of the factor pairs that fit, the largest whose shape is
//     within 15% of 4:3, or else the largest equal pair (at least 1 x 1, which
//     may be larger than the output and is then cut at its edges).
PictureRect pictureRect(int outW, int outH, int srcW, int srcH, bool integerScaling);

// The window size for --scale N: N times 320x240.
inline int scaledWidth(int scale) { return 320 * scale; }
inline int scaledHeight(int scale) { return 240 * scale; }

}  // namespace host
