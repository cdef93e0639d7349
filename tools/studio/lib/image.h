// Images and palettes as the studio handles them.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace studio {

// Palette indices, row by row.
struct IndexedImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// 256 entries of red, green, blue with 8-bit components.
using Palette8 = std::array<uint8_t, 768>;
// 256 entries of red, green, blue with 6-bit components (0..63), as the DAC takes them.
using Palette6 = std::array<uint8_t, 768>;

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel
};

}  // namespace studio
