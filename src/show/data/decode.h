// Run-length image decoding: picture chunks into a `Picture` and its `Palette`,
// frame chunks into `frameBuffer` and a `Palette`.
#pragma once
#include <cstdint>

#include "pc/far_ptr.h"
#include "pc/layout.h"
#include "show/base/music_poll.h"

namespace show {

inline constexpr uint16_t kFrameSide = 150;
inline constexpr uint16_t kFrameBytes = 22500;
inline constexpr uint16_t kFrameBufferBytes = 22650;  // 151 rows of 150
inline constexpr uint16_t kFrameSourceWidth = 160;

struct DecodedPicture {
    pc::FarPtr picture{};  // 64000 bytes
    pc::FarPtr palette{};  // 768 bytes
};

// The one buffer into which frames are decoded and fetched (151 rows of 150), a
// global of the program's data segment.
inline constexpr pc::FarPtr frameBuffer{pc::layout::kProgramDataSeg, 0x1000};

// Neither decoder reads a byte outside the chunk. An instruction is decoded only
// when all its bytes lie in front of the palette (the chunk's last 767 bytes): a
// stream that runs out there stops, and the rest of the image is 0 (for a frame:
// the rest of its 22500 pixels; the spare row is left as it was). The blue of
// colour 255, which no chunk holds, is 0; a chunk shorter than 767 bytes gives 0
// for the palette bytes it lacks and no pixels.
DecodedPicture decodePicture(pc::FarPtr chunk, uint16_t size);
// Polls `poll` before every instruction (the animation scene hands it
// `loadingMusic`); returns the frame's palette.
pc::FarPtr decodeFrame(pc::FarPtr chunk, uint16_t size, pc::FarPtr buffer, MusicRoutine poll);

}  // namespace show
