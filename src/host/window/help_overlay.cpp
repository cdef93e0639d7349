/*
 * Writes the list of the window's keys into a copy of a picture. The picture is copied or doubled
 * first, the text lines are collected next because the box size follows from them, then the box is
 * darkened and the glyphs go on top. The caller's picture stays untouched.
 */
#include "host/window/help_overlay.h"

#include <algorithm>
#include <vector>

#include "host/player/viewer_commands.h"

namespace host {

namespace {

constexpr int kCellW = 8, kCellH = 16;

// Sets only the glyph's lit pixels, so the darkened picture shows between them. Bit 7 of a row is
// its leftmost pixel. Pixels outside the image are skipped, so a long line is cut at the edge.
void drawText(ScreenImage& img, int x0, int y0, const std::string& text, const uint8_t colour[3]) {
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t* glyph = vgaGlyph(uint8_t(text[i]));
        int cx = x0 + int(i) * kCellW;
        for (int y = 0; y < kCellH; ++y)
            for (int x = 0; x < kCellW; ++x) {
                if (!((glyph[y] >> (7 - x)) & 1)) continue;
                int px = cx + x, py = y0 + y;
                if (px < 0 || py < 0 || px >= img.width || py >= img.height) continue;
                uint8_t* p = img.rgb.data() + (size_t(py) * img.width + px) * 3;
                std::copy(colour, colour + 3, p);
            }
    }
}

}  // namespace

ScreenImage withHelp(const ScreenImage& picture) {
    ScreenImage img;
    if (picture.width == 320 && picture.height == 200) {
        img.width = 640;
        img.height = 400;
        img.rgb.resize(size_t(640) * 400 * 3);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 640; ++x)
                std::copy_n(picture.rgb.data() + (size_t(y / 2) * 320 + x / 2) * 3, 3,
                            img.rgb.data() + (size_t(y) * 640 + x) * 3);
    } else {
        img = picture;
    }
    std::vector<std::string> lines = {"The window's keys"};
    for (const KeyHelp& k : viewerKeyHelp()) {
        std::string line = k.keys;
        // Pads to a common column, with at least one space even after a key name wider than
        // kHelpKeysColumns.
        line.resize(std::max<size_t>(line.size() + 1, kHelpKeysColumns + 1), ' ');
        lines.push_back(line + k.what);
    }
    lines.push_back("");
    lines.push_back("Other keys go to the PC: Esc, Enter or Space skip a part.");
    size_t longest = 0;
    for (const auto& l : lines) longest = std::max(longest, l.size());
    // The margin is two cells left and right and one above and below; drawing starts at those
    // offsets.
    int boxW = int(longest + 4) * kCellW, boxH = int(lines.size() + 2) * kCellH;
    int bx = std::max(0, (img.width - boxW) / 2), by = std::max(0, (img.height - boxH) / 2);
    for (int y = by; y < std::min(img.height, by + boxH); ++y)
        for (int x = bx; x < std::min(img.width, bx + boxW); ++x) {
            uint8_t* p = img.rgb.data() + (size_t(y) * img.width + x) * 3;
            // Keeps a fifth of the brightness: 255 becomes 51.
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] / 5);
        }
    const uint8_t heading[3] = {255, 255, 85}, body[3] = {230, 230, 230};
    for (size_t i = 0; i < lines.size(); ++i)
        drawText(img, bx + 2 * kCellW, by + int(i + 1) * kCellH, lines[i], i == 0 ? heading : body);
    return img;
}

}  // namespace host
