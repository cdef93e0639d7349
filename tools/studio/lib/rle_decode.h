// Decoding picture and frame chunks on the studio's side, pixel for pixel as the
// show decodes them, with a report of where and why the stream ended. Used to
// check datafiles and to preview chunks; never reads outside the chunk.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/image.h"

namespace studio {

enum class StreamEnd {
    kComplete,        // enough pixels came out
    kNoPalette,       // the chunk is too short to hold its palette (and byte 0, for a picture)
    kReachedPalette,  // the next instruction would start in the palette bytes
    kRunIntoPalette,  // a run's value byte would be the first palette byte
};

struct DecodedChunk {
    IndexedImage image;  // 320x200 picture, or the 150x150 frame (first column 0)
    Palette6 palette{};  // as the decoder makes it: 6-bit, blue of colour 255 = 0
    StreamEnd end = StreamEnd::kComplete;
    size_t streamStart = 0;    // chunk offset of the first instruction (1 picture, 0 frame)
    size_t paletteOffset = 0;  // chunk offset of the palette bytes (size - 767, or 0)
    size_t stopOffset = 0;     // chunk offset just after the last instruction decoded
    size_t pixels = 0;         // pixels the stream produced (dropped frame columns included)
    size_t kept = 0;           // pixels stored: picture positions, or frame pixels kept
    size_t instructions = 0;
    // Bytes between the end of the stream and the palette, never read.
    size_t unusedBytes() const { return paletteOffset > stopOffset ? paletteOffset - stopOffset : 0; }
    bool complete() const { return end == StreamEnd::kComplete; }
};

DecodedChunk decodePictureChunk(const uint8_t* chunk, size_t size);
DecodedChunk decodeFrameChunk(const uint8_t* chunk, size_t size);

// Pixels needed before each decoder stops.
inline constexpr size_t kPictureStopPixels = 63999;
inline constexpr size_t kFrameKeptPixels = 22500;

}  // namespace studio
