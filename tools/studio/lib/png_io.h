// PNG files in and out, and quantising true-colour images to a shared palette.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "lib/image.h"

namespace studio {

// Any PNG as 8-bit RGB (an alpha channel is composited onto black).
std::optional<RgbImage> readPngRgb(const std::string& path, std::string& error);
// A palette PNG as indices and its palette (nothing when the file has no palette).
// Entries the file's palette does not have are 0.
std::optional<IndexedImage> readPngIndexed(const std::string& path, Palette8& palette, std::string& error);
// True when the file is a PNG with a palette (colour type 3).
bool pngHasPalette(const std::string& path);
// Both write atomically (nothing half-written is left on failure).
bool writePngIndexed(const std::string& path, const IndexedImage& image, const Palette8& palette, std::string& error);
bool writePngRgb(const std::string& path, const RgbImage& image, std::string& error);

// Quantises true-colour images to at most `colours` colours with libimagequant,
// one palette shared by all of them, and maps every image to it. The palette's
// entries are placed from `firstEntry` on; entries below stay 0, and so do the
// entries after the colours found. Within its range the palette is ordered by
// use, the most used colour first, so that the most frequent colours get the
// lowest indices (below C0h they cost one byte a pixel in a chunk). The result
// is the same on every run and every machine.
struct Quantised {
    Palette8 palette{};
    std::vector<IndexedImage> images;
    int coloursUsed = 0;  // entries firstEntry .. firstEntry + coloursUsed - 1
};
std::optional<Quantised> quantise(const std::vector<RgbImage>& images, int colours, int firstEntry, std::string& error);

struct QuantiseOptions {
    bool dither = false;  // Floyd-Steinberg error diffusion when mapping
    int speed = 3;        // libimagequant's speed, 1 (best) .. 10 (fastest)
};
std::optional<Quantised> quantise(const std::vector<RgbImage>& images, int colours, int firstEntry,
                                  const QuantiseOptions& options, std::string& error);

// Maps an image to the entries [firstEntry, firstEntry + count) of a palette:
// each pixel to the nearest entry (squared RGB distance, the lowest index on a
// tie), with or without error diffusion.
IndexedImage remapToPalette(const RgbImage& image, const Palette8& palette, int firstEntry, int count, bool dither);

}  // namespace studio
