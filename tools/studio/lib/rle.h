// The run-length coding of pictures and frames, and the chunk layouts around it.
//
// Instruction coding: a byte below C0h is one pixel of that colour; C0h + n
// followed by a value is n pixels (0..63) of that value. Colours C0h-FFh are
// always written as runs.
//
// The show's picture decoder stops as soon as 63999 pixels are out, so the
// bottom-right pixel (position 63999) gets a colour only from a run that also
// covers position 63998; with any other last instruction it stays 0. A picture
// whose bottom-right pixel is neither 0 nor the colour of its left neighbour
// therefore cannot be stored exactly: the encoder gives that pixel its
// neighbour's colour and says so (see PictureEncoding).
//
// The frame decoder keeps the first 150 pixels of each of the first 150 rows of
// 160 and sets the first pixel of every row to 0, so columns 0 and 150..159 are
// free for the encoder to fill with whatever codes shortest.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/image.h"

namespace studio {

inline constexpr int kPictureWidth = 320, kPictureHeight = 200;
inline constexpr int kFrameSide = 150, kFrameSourceWidth = 160;
inline constexpr size_t kChunkPaletteBytes = 767;
inline constexpr size_t kMaxChunkBytes = 65535;

// The stream for a sequence of pixels; runs never exceed 63.
std::vector<uint8_t> encodeRle(const uint8_t* pixels, size_t count);

// The 767 palette bytes a chunk carries: the 8-bit components of colours 0..254
// and the red and green of colour 255.
std::vector<uint8_t> chunkPaletteBytes(const Palette8& palette);
// The same from 6-bit components (each widened to 8 bits first).
std::vector<uint8_t> chunkPaletteBytesFrom6(const Palette6& palette);
// 6-bit components widened to 8 bits so that shifting right by 2 gives them back
// (0 -> 0, 63 -> 255); and 8-bit components narrowed as the decoders do.
Palette8 palette6To8(const Palette6& p);
Palette6 palette8To6(const Palette8& p);

// True when the decoders can give back this 320x200 picture exactly: its
// bottom-right pixel is 0 or the colour of its left neighbour.
bool pictureStorable(const IndexedImage& picture);

// The stream of a 320x200 picture as the show's decoder wants it (the last
// instruction is a run covering positions 63998 and 63999 whenever the
// bottom-right pixel is not 0). `changed`, when given, tells whether the
// bottom-right pixel had to take its neighbour's colour.
std::vector<uint8_t> encodePictureStream(const IndexedImage& picture, bool* changed = nullptr);
// The stream of a frame: 150 rows of 160 pixels, up to the 150th pixel of the
// last row. A 150x150 frame has its free columns chosen by the encoder; a
// 160x150 image is coded as given.
std::vector<uint8_t> encodeFrameStream(const IndexedImage& frame);

// A picture chunk (320x200): one unread byte (0), the stream, the 767 palette
// bytes. The stream is made so that the show's decoder gives back every pixel,
// the bottom-right one included, whenever pictureStorable() holds.
// Throws std::invalid_argument for an image of another size.
std::vector<uint8_t> encodePictureChunk(const IndexedImage& picture, const Palette8& palette);
// A frame chunk: the stream of rows of 160 pixels (the image is 160x150, or
// 150x150 whose free columns the encoder fills), then the 767 palette bytes.
// Throws std::invalid_argument for an image of another size.
std::vector<uint8_t> encodeFrameChunk(const IndexedImage& frame, const Palette8& palette);

// A picture chunk with a report of what the coding could not store.
struct PictureEncoding {
    std::vector<uint8_t> chunk;
    bool bottomRightChanged = false;  // the bottom-right pixel took its neighbour's colour
};
PictureEncoding encodePicture(const IndexedImage& picture, const Palette8& palette);

}  // namespace studio
