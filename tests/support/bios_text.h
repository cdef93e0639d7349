// The text that the video BIOS drew into a mode-13h screen, read back.
#pragma once
#include <cstdint>
#include <string>

#include "pc/bios_font.h"

namespace testing_support {

// Character row `row` of the 40x25 cells: each 8x8 cell read back as the
// character (32-126) whose glyph its lit pixels (any colour but 0) make, '?' for
// a cell that is no character's; trailing blanks left out.
inline std::string biosTextRow(const uint8_t* pixels, int row) {
    std::string out;
    for (int c = 0; c < 40; ++c) {
        char found = '?';
        for (int ch = 32; ch < 127 && found == '?'; ++ch) {
            const uint8_t* g = pc::biosGlyph8x8(uint8_t(ch));
            bool same = true;
            for (int y = 0; y < 8 && same; ++y)
                for (int x = 0; x < 8 && same; ++x)
                    same = (pixels[(row * 8 + y) * 320 + c * 8 + x] != 0) == bool(g[y] & (0x80 >> x));
            if (same) found = char(ch);
        }
        out += found;
    }
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

}  // namespace testing_support
