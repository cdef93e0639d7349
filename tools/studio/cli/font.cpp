// lumorix-studio font FONT.ttf OUT.chunk
#include <iostream>

#include "cli/cli_util.h"
#include "content/font_raster.h"
#include "lib/datafile_writer.h"

namespace studio::cli {

namespace {
constexpr const char* kUsageLine = "[--capheight=N] [--colours=COLOURS.chunk] FONT OUT.chunk";
constexpr const char* kHelp =
    "Usage: lumorix-studio font [--capheight=N] [--colours=COLOURS.chunk] FONT OUT.chunk\n"
    "Makes the font chunk (chunk 8 of \"lumorix.dat\": 59 glyphs of 21x28 pixels for\n"
    "the characters from space to Z, 34692 bytes) from a TrueType or OpenType font,\n"
    "rasterised with FreeType. The letters are shaded through colours 2-31 with a\n"
    "metal sheen, with a drop shadow in colour 1; 0 is transparent and the space\n"
    "is empty. Letters wider than 19 pixels are narrowed to fit. Colour 7, in\n"
    "which the video BIOS draws text (a run-time error's message), is then made\n"
    "white: the colours between it and one no letter uses move a place, and the\n"
    "glyphs' bytes with them, so the letters look the same.\n"
    "FONT may also be a font settings file (content/font/font.txt: font, capheight,\n"
    "colour stops, shadow), as the build uses.\n"
    "  --capheight=N          height of a capital in pixels (8..24, default 20)\n"
    "  --colours=FILE         also write the colour table (chunk 9: 768 bytes, 6-bit\n"
    "                         components, entry 0 black, 1-31 the shading ramp\n"
    "                         with colour 7 white)\n"
    "Exit status: 0 on success, 1 on failure, 2 for a usage error.\n";
}  // namespace

int cmdFont(const Args& args) {
    CommandLine line;
    if (auto done = startCommand("font", kUsageLine, kHelp, args, {"--capheight=", "--colours="}, line)) return *done;
    const std::vector<std::string>& options = line.options;
    const Args& pos = line.positional;
    if (pos.size() != 2) return usageError("font", kUsageLine, "give a font and the chunk file to write");
    std::string error;
    FontStyle style = defaultFontStyle(pos[0]);
    if (pos[0].size() > 4 && pos[0].compare(pos[0].size() - 4, 4, ".txt") == 0) {
        auto s = readFontStyle(pos[0], error);
        if (!s) return fail("font", error);
        style = *s;
    }
    if (auto c = optionValue(options, "--capheight")) {
        int v = 0;
        try {
            v = std::stoi(*c);
        } catch (const std::exception&) {
        }
        if (v < 8 || v > 24) return usageError("font", kUsageLine, "--capheight must be 8..24");
        style.capHeight = v;
    }
    auto font = makeFontChunks(style, error);
    if (!font) return fail("font", error);
    if (!writeFileAtomically(pos[1], font->glyphs, error)) return fail("font", error);
    if (auto c = optionValue(options, "--colours")) {
        const auto& table = font->colours;
        if (!writeFileAtomically(*c, std::vector<uint8_t>(table.begin(), table.end()), error))
            return fail("font", error);
    }
    return kOk;
}

}  // namespace studio::cli
