/*
 * Turns a TrueType font and a few settings into glyph bytes and a 6-bit colour table. The settings
 * text is laid over the defaults and its font name resolved to a path; rasterising loads that
 * file, sizes it by its capital H and renders a cell of coverage for each character. Coverage
 * becomes a ramp index, then the outline and last the shadow take only pixels still 0, so this
 * order decides which of them owns a pixel. The final step adjusts glyphs and table together, so
 * both must come from one style. A failure returns nothing and leaves a message in the error
 * string.
 */
#include "content/font_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "content/text_source.h"
#include "lib/rle.h"
#include "lib/text_colour.h"
#include "util/source_file.h"

namespace studio {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSystemFontDir = "/usr/share/fonts/truetype/dejavu";
constexpr int kMaxInk = 19;                // widest letter, leaving a column of air on each side
constexpr int kBaseline = 23;              // row of the baseline; descenders use rows 24..27
// Lower than the outline's threshold, so a letter's faint edge is drawn but raises no outline
// beyond itself. As a bitmap byte it is 31 of 255 or more.
constexpr float kFaceCoverage = 0.12f;     // a pixel this much covered is part of the letter
constexpr float kOutlineCoverage = 0.35f;  // a neighbour this much covered gets an outline

// A font file may be this large (DejaVu Sans is 740 KB, large CJK fonts 20 MB).
constexpr uint64_t kMaxFontFileBytes = 64 << 20;

// Owns all that FreeType needs for one run. The face does not copy the font's bytes, so the vector
// must not change once the face is open; as a member it is freed only after the destructor's body
// has closed the face.
struct FreeType {
    std::vector<uint8_t> file;  // the face reads from here while it lives
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    ~FreeType() {
        // The face goes before the library that made it, since closing the library frees its faces
        // too. The tests cover a return before either was opened.
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

// Coverage 0..1 of a 21x28 cell for one character, rendered at `pixelSize`,
// `widthScale` times as wide, and squeezed horizontally where it would be
// wider than `widest`. A monospaced font's letters are placed by their
// advance (the cell's middle is the advance's), others centred by their ink.
std::vector<float> renderCell(FT_Face face, unsigned code, int pixelSize, double widthScale, int widest,
                              std::string& error) {
    // Full size from the start, because the caller takes an empty vector as failure; pixels the
    // bitmap does not reach keep coverage 0.
    std::vector<float> cell(size_t(kGlyphWidth) * kGlyphHeight, 0.f);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
    const bool byAdvance = FT_IS_FIXED_WIDTH(face);
    // The first attempt draws at the plain width scale; the next three squeeze the ink to the
    // widest width, then half a pixel less each time, because rendering rounds the ink out to
    // whole pixel columns.
    for (int attempt = 0; attempt < 4; ++attempt) {
        FT_Matrix squeeze = {FT_Fixed(std::lround(widthScale * 65536.0)), 0, 0, 0x10000};
        if (attempt > 0) {
            // The ink's width as the font draws it, then the squeeze that
            // brings it, drawn widthScale times as wide, within the widest.
            FT_Set_Transform(face, nullptr, nullptr);
            if (FT_Load_Char(face, code, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING)) break;
            double inkWidth = double(face->glyph->metrics.width) / 64.0 * widthScale;
            // Ink 20 pixels wide at a scale of 1.2 is 24 wide; with a widest of 19 the factor is
            // 19/24, and the matrix gets 19/24 * 1.2 = 0.95. The next attempt aims at 18.5. The
            // upper limit of 1 keeps this from widening a letter, the lower limit of 1 from
            // dividing by zero.
            double factor = std::min(1.0, (widest - 0.5 * (attempt - 1)) / std::max(1.0, inkWidth));
            squeeze.xx = FT_Fixed(std::lround(factor * widthScale * 65536.0));
        }
        FT_Set_Transform(face, &squeeze, nullptr);
        if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) {
            error = "the font has no glyph for '" + std::string(1, char(code)) + "'";
            // The transform stays with the face from one load to the next, so each way out of here
            // clears it.
            FT_Set_Transform(face, nullptr, nullptr);
            return {};
        }
        FT_Bitmap& bm = face->glyph->bitmap;
        // Still too wide: squeeze harder. The fourth attempt is taken as it comes and cropped at
        // the cell's edges below.
        if (int(bm.width) > widest && attempt < 3) continue;
        int left = (kGlyphWidth - int(bm.width)) / 2;
        if (byAdvance) {
            double advance = double(face->glyph->advance.x) / 64.0;
            // Advances come in 64ths of a pixel. One of 17 pixels leaves (21 - 17) / 2 = 2 columns
            // before the pen, and a bitmap that begins 1 column right of the pen lands in column
            // 3.
            int placed = int(std::lround((kGlyphWidth - advance) / 2.0)) + face->glyph->bitmap_left;
            // Still whole within the cell's columns that the letter may use.
            int margin = (kGlyphWidth - widest) / 2;
            // With a widest of 17 the margin is 2, so ink 10 wide may start in columns 2 to 9. The
            // inner max matters when the bitmap is wider than the widest: the upper bound would
            // fall below the lower, which std::clamp does not allow.
            left = std::clamp(placed, margin, std::max(margin, kGlyphWidth - margin - int(bm.width)));
        }
        // The bitmap's top is counted upwards from the baseline: a capital 20 rows high starts in
        // row 23 - 20 = 3.
        int top = kBaseline - face->glyph->bitmap_top;
        for (unsigned y = 0; y < bm.rows; ++y)
            for (unsigned x = 0; x < bm.width; ++x) {
                int cx = left + int(x), cy = top + int(y);
                if (cx < 0 || cy < 0 || cx >= kGlyphWidth || cy >= kGlyphHeight) continue;
                // Bitmap rows are a pitch apart, which may be more than the width, so the width
                // cannot serve as the step.
                cell[size_t(cy) * kGlyphWidth + size_t(cx)] = float(bm.buffer[y * unsigned(bm.pitch) + x]) / 255.f;
            }
        break;
    }
    FT_Set_Transform(face, nullptr, nullptr);
    return cell;
}

// Brightness of the letter face by row: a metal sheen, bright at the top, darker
// below the middle, lighter again towards the baseline.
double sheen(int row, int capTop) {
    // The position is 0 at the capital's top and 1 at the baseline; rows above the top count as 0.
    // For a capTop of 3, row 3 gives 1.0, row 14 gives 0.55, where the two slopes meet, and row 23
    // gives 0.9.
    double t = std::clamp(double(row - capTop) / double(kBaseline - capTop), 0.0, 1.2);
    if (t < 0.55) return 1.0 - 0.45 * (t / 0.55);
    return 0.55 + 0.35 * std::min(1.0, (t - 0.55) / 0.45);
}

}  // namespace

FontStyle defaultFontStyle(const std::string& fontFile) {
    FontStyle s;
    s.fontFile = fontFile;
    s.capHeight = 20;
    // The ramp spans indices 1 to 31. Letters use 2 and up, which leaves the near black at 1 to
    // the shadow.
    s.stops = {{1, 1, 1, 4}, {8, 6, 10, 28}, {18, 16, 34, 58}, {26, 40, 54, 63}, {31, 63, 63, 63}};
    s.shadowIndex = 1;
    return s;
}

std::optional<FontStyle> readFontStyle(const std::string& path, std::string& error) {
    std::string text;
    if (!readTextFile(path, kMaxFontSettingsBytes, text, error)) return std::nullopt;
    return parseFontStyle(text, path, error);
}

// Lines are taken in order and the first bad one ends the parse. A setting given twice keeps its
// last value, while stops add up.
std::optional<FontStyle> parseFontStyle(const std::string& text, const std::string& path, std::string& error) {
    FontStyle s = defaultFontStyle("");
    // Emptied so that the first stop line replaces the default ramp instead of extending it;
    // without any stop line the default comes back below.
    s.stops.clear();
    // Returns nullopt, so a check can set the message and leave in one statement.
    auto bad = [&](const SourceLine& l, const std::string& what) {
        error = path + ":" + std::to_string(l.number) + ": " + what;
        return std::nullopt;
    };
    std::string fontName;
    for (auto& l : splitSource(text)) {
        // Needs at least one word in each line that splitSource gives.
        const std::string& key = l.words[0];
        if (key == "font" && l.words.size() == 2) {
            fontName = l.words[1];
        } else if (key == "capheight" && l.words.size() == 2) {
            auto v = parseInteger(l.words[1]);
            if (!v || *v < 8 || *v > 24) return bad(l, "capheight must be 8..24");
            s.capHeight = *v;
        } else if (key == "stop" && l.words.size() == 5) {
            auto i = parseInteger(l.words[1]);
            auto r = parseInteger(l.words[2]), g = parseInteger(l.words[3]), b = parseInteger(l.words[4]);
            if (!i || *i < 1 || *i > 31) return bad(l, "a stop's index must be 1..31");
            if (!r || !g || !b || *r < 0 || *r > 63 || *g < 0 || *g > 63 || *b < 0 || *b > 63)
                return bad(l, "colour components are 0..63");
            // The colour table walks the stops in order and interpolates between neighbours, so
            // they must rise strictly; a repeated index is refused as well.
            if (!s.stops.empty() && *i <= s.stops.back().index) return bad(l, "stops must go up in index");
            s.stops.push_back({*i, uint8_t(*r), uint8_t(*g), uint8_t(*b)});
        } else if ((key == "shadow" || key == "outline") && l.words.size() == 2) {
            auto v = parseInteger(l.words[1]);
            if (!v || *v < 0 || *v > 31) return bad(l, key + " must be 0..31");
            (key == "shadow" ? s.shadowIndex : s.outlineIndex) = *v;
        } else if (key == "width" && l.words.size() == 2) {
            auto v = parseInteger(l.words[1]);
            if (!v || *v < 50 || *v > 150) return bad(l, "width must be 50..150 (per cent)");
            s.widthPercent = *v;
        } else {
            // A known key with the wrong number of words ends here too.
            return bad(l,
                       "expected 'font FILE', 'capheight N', 'width PERCENT', 'stop INDEX R G B', 'outline INDEX' "
                       "or 'shadow INDEX'");
        }
    }
    if (fontName.empty()) {
        error = path + ": no 'font FILE' line";
        return std::nullopt;
    }
    if (s.stops.empty()) s.stops = defaultFontStyle("").stops;
    fs::path beside = fs::path(path).parent_path() / fontName;
    fs::path system = fs::path(kSystemFontDir) / fontName;
    // A name the system cannot look up (too long, say) is one that is not there.
    std::error_code ec;
    // An absolute name is taken without a look at the disk; a missing file then shows when the
    // font is read. Otherwise a file beside the settings wins over a system font of the same name.
    if (fs::path(fontName).is_absolute()) s.fontFile = fontName;
    else if (fs::exists(beside, ec)) s.fontFile = beside.string();
    else if (fs::exists(system, ec)) s.fontFile = system.string();
    else {
        error = path + ": font " + fontName + " is neither beside it nor in " + kSystemFontDir +
                " (on Debian: apt-get install fonts-dejavu-core)";
        return std::nullopt;
    }
    return s;
}

std::array<uint8_t, 768> fontColourTable(const FontStyle& style) {
    std::array<uint8_t, 768> t{};
    auto stops = style.stops.empty() ? defaultFontStyle("").stops : style.stops;
    for (int i = 1; i < kFontColours; ++i) {
        // After the walk, lo is the last stop at or below i and hi the first at or above it; on a
        // stop they are the same and the fraction is 0. In the default ramp entry 12 lies 0.4 of
        // the way from stop 8 to stop 18, which gives 10, 20, 40.
        const FontStyle::Stop* lo = &stops.front();
        const FontStyle::Stop* hi = &stops.back();
        for (auto& s : stops) {
            if (s.index <= i) lo = &s;
            if (s.index >= i) {
                hi = &s;
                break;
            }
        }
        // Beyond the end stops the colour stays flat: with stops at 5 and 20, entries 1 to 4
        // repeat entry 5 and entries 21 to 31 repeat entry 20.
        if (i < stops.front().index) lo = hi = &stops.front();
        if (i > stops.back().index) lo = hi = &stops.back();
        double f = hi->index == lo->index ? 0.0 : double(i - lo->index) / double(hi->index - lo->index);
        t[size_t(3 * i)] = uint8_t(std::lround(lo->r + f * (hi->r - lo->r)));
        t[size_t(3 * i + 1)] = uint8_t(std::lround(lo->g + f * (hi->g - lo->g)));
        t[size_t(3 * i + 2)] = uint8_t(std::lround(lo->b + f * (hi->b - lo->b)));
    }
    return t;
}

std::optional<std::vector<uint8_t>> rasteriseFont(const FontStyle& style, std::string& error) {
    FreeType ft;
    if (FT_Init_FreeType(&ft.lib)) {
        error = "FreeType did not start";
        return std::nullopt;
    }
    if (!util::readSourceFile(style.fontFile, kMaxFontFileBytes, ft.file, error)) return std::nullopt;
    if (FT_New_Memory_Face(ft.lib, ft.file.data(), FT_Long(ft.file.size()), 0, &ft.face)) {
        error = "cannot open the font " + style.fontFile;
        return std::nullopt;
    }
    // The pixel size that gives capitals the wanted height, measured on 'H'.
    FT_Set_Pixel_Sizes(ft.face, 0, 100);
    // The height is a divisor below, so an H without any is refused.
    if (FT_Load_Char(ft.face, 'H', FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING) || ft.face->glyph->metrics.height <= 0) {
        error = style.fontFile + " has no capital H to measure";
        return std::nullopt;
    }
    double capAt100 = double(ft.face->glyph->metrics.height) / 64.0;
    // An H 73 pixels high at size 100 and a wanted height of 20 give 2000 / 73 = 27.4, so size 27.
    int pixelSize = std::max(4, int(std::lround(100.0 * style.capHeight / capAt100)));
    int capTop = kBaseline - style.capHeight;

    // All transparent at first; the loop starts at 33, so the space keeps its blank cell.
    std::vector<uint8_t> font(kFontBytes, 0);
    // An outline takes a column on each side of the letter.
    const int widest = kMaxInk - (style.outlineIndex > 0 ? 2 : 0);
    for (unsigned code = 33; code <= 90; ++code) {
        std::vector<float> cell = renderCell(ft.face, code, pixelSize, style.widthPercent / 100.0, widest, error);
        if (cell.empty()) return std::nullopt;
        // Outside the cell counts as uncovered, so the neighbour tests need no bounds of their
        // own.
        auto coverage = [&](int x, int y) {
            return x < 0 || y < 0 || x >= kGlyphWidth || y >= kGlyphHeight ? 0.f
                                                                           : cell[size_t(y) * kGlyphWidth + size_t(x)];
        };
        uint8_t* glyph = &font[(code - 32) * size_t(kGlyphWidth * kGlyphHeight)];
        for (int y = 0; y < kGlyphHeight; ++y)
            for (int x = 0; x < kGlyphWidth; ++x) {
                float c = coverage(x, y);
                if (c < kFaceCoverage) continue;
                double level = std::clamp(double(c) * sheen(y, capTop), 0.0, 1.0);
                // Yields 2 to 31: full coverage at the top gives 31, at a sheen of 0.55 it gives 2
                // + 16 = 18. A letter pixel is thus never 0, which the passes below read as free.
                glyph[y * kGlyphWidth + x] = uint8_t(std::min<long>(2 + std::lround(level * 29.0), 31));
            }
        // The outline: every free pixel beside a well covered one.
        if (style.outlineIndex > 0) {
            std::vector<uint8_t> ring(size_t(kGlyphWidth) * kGlyphHeight, 0);
            for (int y = 0; y < kGlyphHeight; ++y)
                for (int x = 0; x < kGlyphWidth; ++x) {
                    if (glyph[y * kGlyphWidth + x]) continue;
                    bool beside = false;
                    // The test reads the coverage and not the glyph bytes, so the outline cannot
                    // grow from itself and stays one pixel wide.
                    for (int dy = -1; dy <= 1 && !beside; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if (coverage(x + dx, y + dy) >= kOutlineCoverage) beside = true;
                    ring[size_t(y) * kGlyphWidth + size_t(x)] = beside;
                }
            for (size_t i = 0; i < ring.size(); ++i)
                if (ring[i]) glyph[i] = uint8_t(style.outlineIndex);
        }
        // The shadow: right of and under what is drawn so far.
        if (style.shadowIndex > 0) {
            // A copy, since with an outline any nonzero pixel casts: read from the glyph itself, a
            // fresh shadow pixel would cast another, on down the diagonal.
            std::vector<uint8_t> drawn(glyph, glyph + kGlyphWidth * kGlyphHeight);
            for (int y = 1; y < kGlyphHeight; ++y)
                for (int x = 1; x < kGlyphWidth; ++x) {
                    if (glyph[y * kGlyphWidth + x]) continue;
                    uint8_t above = drawn[size_t(y - 1) * kGlyphWidth + size_t(x - 1)];
                    bool casts =
                        style.outlineIndex > 0 ? above != 0 : above != 0 && coverage(x - 1, y - 1) >= kOutlineCoverage;
                    if (casts) glyph[y * kGlyphWidth + x] = uint8_t(style.shadowIndex);
                }
        }
    }
    return font;
}

std::optional<FontChunks> makeFontChunks(const FontStyle& style, std::string& error) {
    auto glyphs = rasteriseFont(style, error);
    if (!glyphs) return std::nullopt;
    std::array<uint8_t, 768> ramp = fontColourTable(style);
    Palette8 colours = palette6To8(ramp);
    // Changes the glyph bytes and the 8-bit colours in place, so the chunks are filled only
    // afterwards, from these and not from the ramp.
    makeTextColoursReadable(*glyphs, colours, kFontColours - 1, false);  // 0 is transparent
    FontChunks chunks;
    chunks.glyphs = std::move(*glyphs);
    chunks.colours = palette8To6(colours);
    return chunks;
}

}  // namespace studio
