// lumorix-studio font FONT.ttf OUT.chunk
#include <iostream>

#include "cli/cli_util.h"
#include "cli/command_syntax.h"
#include "content/font_raster.h"
#include "lib/datafile_writer.h"

namespace studio::cli {

namespace {
// capHeight is optional so that "not given" differs from any height; only a given one may replace
// the height of a settings file.
struct FontOptions {
    std::optional<int> capHeight;  // nothing: 20, or what a settings file says
    std::string coloursFile;       // empty: the colour table is not written
};
using Entry = CommandTable<FontOptions>::Entry;

const CommandTable<FontOptions>& syntax() {
    static const CommandTable<FontOptions> s(
        "font",
        {.forms = {"FONT OUT.chunk"},
         .description = "Makes the font chunk (chunk 8 of \"lumorix.dat\": 59 glyphs of 21x28 pixels for\n"
                        "the characters from space to Z, 34692 bytes) from a TrueType or OpenType font,\n"
                        "rasterised with FreeType. The letters are shaded through colours 2-31 with a\n"
                        "metal sheen, with a drop shadow in colour 1; 0 is transparent and the space\n"
                        "is empty. Letters wider than 19 pixels are narrowed to fit. Colour 7, in\n"
                        "which the video BIOS draws text (a run-time error's message), is then made\n"
                        "white: the colours between it and one no letter uses move a place, and the\n"
                        "glyphs' bytes with them, so the letters look the same.\n"
                        "FONT may also be a font settings file (content/font/font.txt: font, capheight,\n"
                        "colour stops, shadow), as the build uses.\n",
         .exitStatus = "0 on success, 1 on failure, 2 for a usage error.\n"},
        {
            Entry{"--capheight",
                  "N",
                  "height of a capital in pixels, 8 to 24 (default\n"
                  "20, or what the font settings file says)",
                  "",
                  [](FontOptions& o, const std::string& v, std::string& error) {
                      uint32_t n = 0;
                      // parseUnsigned() checks the upper end and the second test the lower: 24
                      // passes, 25 fails in the parser, 7 parses and is then refused.
                      // wholeNumber() does not serve here, since it sets a plain int field and
                      // this one is an optional.
                      if (!util::parseUnsigned(v, 24, n) || n < 8) return badValue(error, "--capheight", v, "8 to 24");
                      o.capHeight = int(n);
                      return true;
                  },
                  {}},
            fileName("--colours", "COLOURS.chunk",
                     "also write the colour table (chunk 9: 768 bytes,\n"
                     "6-bit components, entry 0 black, 1-31 the\n"
                     "shading ramp with colour 7 white)",
                     &FontOptions::coloursFile),
        });
    return s;
}
}  // namespace

const CommandSyntax& fontSyntax() { return syntax(); }

int cmdFont(const Args& args) {
    FontOptions options;
    Args pos;
    if (auto done = syntax().read(args, options, pos)) return *done;
    if (pos.size() != 2) return syntax().usageError("give a font and the chunk file to write");
    std::string error;
    FontStyle style = defaultFontStyle(pos[0]);
    // The size test keeps size() - 4 from wrapping below zero and leaves a bare ".txt" to be taken
    // as a font. The comparison is exact, so only a lower-case ending selects a settings file.
    if (pos[0].size() > 4 && pos[0].compare(pos[0].size() - 4, 4, ".txt") == 0) {
        auto s = readFontStyle(pos[0], error);
        if (!s) return fail("font", error);
        style = *s;
    }
    // Has to follow the reading of the settings, which replaces the whole style: with a capheight
    // of 18 in the file and --capheight 22 the result is 22, while in the other order the 18 would
    // win.
    if (options.capHeight) style.capHeight = *options.capHeight;
    auto font = makeFontChunks(style, error);
    if (!font) return fail("font", error);
    if (!writeFileAtomically(pos[1], font->glyphs, error)) return fail("font", error);
    // The colour table comes from the same makeFontChunks() result as the glyphs. The two belong
    // together, because the glyphs' bytes are indices into this table and some colours have
    // changed places.
    if (!options.coloursFile.empty()) {
        const auto& table = font->colours;
        // The writer is given a byte vector, so the table is copied into one.
        if (!writeFileAtomically(options.coloursFile, std::vector<uint8_t>(table.begin(), table.end()), error))
            return fail("font", error);
    }
    return kOk;
}

}  // namespace studio::cli
