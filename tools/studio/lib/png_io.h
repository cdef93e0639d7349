// PNG files in and out.
#pragma once
#include <optional>
#include <string>

#include "lib/image.h"

namespace studio {

// Any PNG as 8-bit RGB.
std::optional<RgbImage> readPngRgb(const std::string& path, std::string& error);
// A palette PNG as indices and its palette (nothing when the file has no palette).
std::optional<IndexedImage> readPngIndexed(const std::string& path, Palette8& palette, std::string& error);
bool writePngIndexed(const std::string& path, const IndexedImage& image, const Palette8& palette, std::string& error);
bool writePngRgb(const std::string& path, const RgbImage& image, std::string& error);

// Quantises true-colour images to at most `colours` colours with libimagequant,
// one palette shared by all of them, and maps every image to it. The palette's
// entries are placed from `firstEntry` on; entries below stay 0.
struct Quantised {
    Palette8 palette{};
    std::vector<IndexedImage> images;
};
std::optional<Quantised> quantise(const std::vector<RgbImage>& images, int colours, int firstEntry, std::string& error);

}  // namespace studio
