// The run-length coding of pictures and frames, and the chunk layouts around it.
//
// Instruction coding: a byte below C0h is one pixel of that colour; C0h + n
// followed by a value is n pixels (0..63) of that value. Colours C0h-FFh are
// always written as runs.
#pragma once
#include <cstdint>
#include <vector>

#include "lib/image.h"

namespace studio {

// The stream for a sequence of pixels; runs never exceed 63.
std::vector<uint8_t> encodeRle(const uint8_t* pixels, size_t count);

// The 767 palette bytes a chunk carries: the 8-bit components of colours 0..254
// and the red and green of colour 255.
std::vector<uint8_t> chunkPaletteBytes(const Palette8& palette);
Palette8 palette6To8(const Palette6& p);

// A picture chunk (320x200): one unread byte, the stream, the 767 palette bytes.
// The stream is made so that the show's decoder gives back every pixel, the
// bottom-right one included.
std::vector<uint8_t> encodePictureChunk(const IndexedImage& picture, const Palette8& palette);
// A frame chunk: the stream of rows of 160 pixels (the image is 160x150, or
// 150x150 padded to 160 with colour 0), then the 767 palette bytes.
std::vector<uint8_t> encodeFrameChunk(const IndexedImage& frame, const Palette8& palette);

}  // namespace studio
