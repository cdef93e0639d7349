// From rendered true-colour images to the show's picture and frame chunks.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/datafile_writer.h"
#include "lib/image.h"

namespace studio {

// How a picture's palette is made.
struct PictureStyle {
    // The quantised colours take entries firstEntry .. firstEntry + colours - 1,
    // never entry 255, whose blue the chunk does not keep (the accent's entry
    // is the one exception: its colour is white whatever the chunk says).
    int firstEntry = 0, colours = 255;
    // Entries below firstEntry, 6-bit components (e.g. the font colours of a
    // picture under which text is drawn); black when not given.
    const std::array<uint8_t, 768>* fixedEntries = nullptr;
    // An accent: where this mask (same size) is brighter than half, the pixel
    // takes `accentEntry`, whose palette colour is white.
    const RgbImage* accent = nullptr;
    int accentEntry = 255;
    // Lines forced to entry 0 (firstBlackLine > lastBlackLine: none).
    int firstBlackLine = 1, lastBlackLine = 0;
    bool dither = true;
};

struct PictureInfo {
    size_t bytes = 0;
    int coloursUsed = 0;
    size_t pixelsBelowC0 = 0;  // pixels whose entry is below C0h
    double textLuminance = 0;  // of colour 7, where the BIOS draws text
};

// A 320x200 picture chunk; fails when it does not fit a chunk (65535 bytes).
// Entry 7 is made as light as the picture allows, and entry 0 dark enough
// (lib/text_colour.h), among the entries the picture's palette shows from
// entry 0 on: 0..colours - 1 (title 1: 0..40), below the accent's entry; a
// picture whose colours start higher has the fixed entries' colours 0 and 7.
std::optional<Chunk> makePictureChunk(const RgbImage& image, const PictureStyle& style, PictureInfo& info,
                                      std::string& error);

// The 30 frame chunks of an animation from its frames (150x150, or 160x150 of
// which the left 150 columns count): one palette shared by all frames, made by
// libimagequant from all of them, in entries 32..254 (a chunk does not keep
// the blue of entry 255); entries 0..31 (the font colours during play) are
// left black.
struct AnimationInfo {
    size_t bytes = 0;  // all frame chunks
    size_t largestChunk = 0;
    int coloursUsed = 0;
};
std::optional<std::vector<Chunk>> makeAnimationChunks(const std::vector<RgbImage>& frames, AnimationInfo& info,
                                                      std::string& error);

// An image scaled by whole pixels (nearest neighbour) to the given size.
RgbImage scaleNearest(const RgbImage& image, int width, int height);

}  // namespace studio
