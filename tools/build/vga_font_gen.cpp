// vga_font_gen: writes a code page 437 font table: the 8x16 text-mode font of the
// hosts, or the 8x8 font with which the virtual PC's video BIOS draws text in
// graphics modes.
//
//   vga_font_gen FONT.psf[.gz] OUT.cpp         8x16: host::vgaGlyph
//   vga_font_gen --8x8 FONT.psf[.gz] OUT.cpp   8x8: pc::biosGlyph8x8
//
// Reads a Linux console font (PSF1 or PSF2, gzip-compressed or not) that has a
// Unicode table, takes for each code page 437 byte the glyph that the table gives
// for its Unicode character, and writes a C++ file defining the function.
//
// Characters the console font has no glyph for are drawn here, below. So are those
// it shows only through another character's glyph (console fonts often let the
// single-line box pieces stand in for the double-line ones, or an arrow for a
// triangle): a glyph belongs to the first code page 437 character that its entry
// in the Unicode table names.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/common/text_screen.h"

namespace {

constexpr int kRows = 16;  // the most rows a glyph has
using Glyph = std::array<uint8_t, kRows>;
int fontRows = 16;  // the rows of the font being made

// Glyphs that console fonts commonly lack: faces, card suits, musical notes,
// arrows, the house, the dark shade and the half blocks. '#' is a lit pixel.
struct Drawn {
    char32_t ch;
    const char* rows[kRows];
};
// clang-format off
const Drawn kDrawn[] = {
    {0x263A, {"........", "........", ".######.", "#......#", "#.#..#.#", "#......#", "#......#", "#.####.#",
              "#..##..#", "#......#", "#......#", ".######.", "........", "........", "........", "........"}},
    {0x263B, {"........", "........", ".######.", "########", "##.##.##", "########", "########", "##....##",
              "###..###", "########", "########", ".######.", "........", "........", "........", "........"}},
    {0x2665, {"........", "........", "........", "........", ".##.##..", "#######.", "#######.", "#######.",
              "#######.", ".#####..", "..###...", "...#....", "........", "........", "........", "........"}},
    {0x2666, {"........", "........", "........", "........", "...#....", "..###...", ".#####..", "#######.",
              ".#####..", "..###...", "...#....", "........", "........", "........", "........", "........"}},
    {0x2663, {"........", "........", "........", "...##...", "..####..", "..####..", "###..###", "###..###",
              "###..###", "...##...", "...##...", "..####..", "........", "........", "........", "........"}},
    {0x2660, {"........", "........", "........", "...##...", "..####..", ".######.", "########", "########",
              ".######.", "...##...", "...##...", "..####..", "........", "........", "........", "........"}},
    {0x2022, {"........", "........", "........", "........", "........", "........", "...##...", "..####..",
              "..####..", "...##...", "........", "........", "........", "........", "........", "........"}},
    {0x25D8, {"########", "########", "########", "########", "########", "########", "###..###", "##....##",
              "##....##", "###..###", "########", "########", "########", "########", "########", "########"}},
    {0x25CB, {"........", "........", "........", "........", "........", "..####..", ".##..##.", ".#....#.",
              ".#....#.", ".##..##.", "..####..", "........", "........", "........", "........", "........"}},
    {0x25D9, {"########", "########", "########", "########", "########", "##....##", "#..##..#", "#.####.#",
              "#.####.#", "#..##..#", "##....##", "########", "########", "########", "########", "########"}},
    {0x2642, {"........", "........", "...####.", "....###.", "...##.#.", "..##..#.", ".####...", "##..##..",
              "##..##..", "##..##..", "##..##..", ".####...", "........", "........", "........", "........"}},
    {0x2640, {"........", "........", "..####..", ".##..##.", ".##..##.", ".##..##.", ".##..##.", "..####..",
              "...##...", ".######.", "...##...", "...##...", "........", "........", "........", "........"}},
    {0x266A, {"........", "........", "..######", "..##..##", "..######", "..##....", "..##....", "..##....",
              "..##....", ".###....", "####....", "###.....", "........", "........", "........", "........"}},
    {0x266B, {"........", "........", ".#######", ".##...##", ".#######", ".##...##", ".##...##", ".##...##",
              ".##...##", ".##..###", "###..###", "###..##.", "##......", "........", "........", "........"}},
    {0x263C, {"........", "........", "........", "...##...", "...##...", "##.##.##", "..####..", "###..###",
              "..####..", "##.##.##", "...##...", "...##...", "........", "........", "........", "........"}},
    {0x25BA, {"........", "#.......", "##......", "###.....", "####....", "#####...", "#######.", "#####...",
              "####....", "###.....", "##......", "#.......", "........", "........", "........", "........"}},
    {0x25C4, {"........", "......#.", ".....##.", "....###.", "...####.", "..#####.", "#######.", "..#####.",
              "...####.", "....###.", ".....##.", "......#.", "........", "........", "........", "........"}},
    {0x2195, {"........", "........", "...##...", "..####..", ".######.", "...##...", "...##...", "...##...",
              ".######.", "..####..", "...##...", "........", "........", "........", "........", "........"}},
    {0x25AC, {"........", "........", "........", "........", "........", "........", "........", "........",
              "#######.", "#######.", "#######.", "#######.", "........", "........", "........", "........"}},
    {0x21A8, {"........", "........", "...##...", "..####..", ".######.", "...##...", "...##...", "...##...",
              ".######.", "..####..", "...##...", ".######.", "........", "........", "........", "........"}},
    {0x221F, {"........", "........", "........", "........", "........", "##......", "##......", "##......",
              "#######.", "........", "........", "........", "........", "........", "........", "........"}},
    {0x2194, {"........", "........", "........", "........", "........", "..#.#...", ".##.##..", "#######.",
              ".##.##..", "..#.#...", "........", "........", "........", "........", "........", "........"}},
    {0x2302, {"........", "........", "........", "........", "...#....", "..###...", ".##.##..", "##...##.",
              "##...##.", "##...##.", "#######.", "........", "........", "........", "........", "........"}},
    {0x2591, {"..#...#.", "#...#...", "..#...#.", "#...#...", "..#...#.", "#...#...", "..#...#.", "#...#...",
              "..#...#.", "#...#...", "..#...#.", "#...#...", "..#...#.", "#...#...", "..#...#.", "#...#..."}},
    {0x2592, {".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#.",
              ".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#."}},
    {0x2593, {"##.###.#", ".###.###", "##.###.#", ".###.###", "##.###.#", ".###.###", "##.###.#", ".###.###",
              "##.###.#", ".###.###", "##.###.#", ".###.###", "##.###.#", ".###.###", "##.###.#", ".###.###"}},
    {0x2580, {"########", "########", "########", "########", "########", "########", "########", "########",
              "........", "........", "........", "........", "........", "........", "........", "........"}},
    {0x2584, {"........", "........", "........", "........", "........", "........", "........", "........",
              "########", "########", "########", "########", "########", "########", "########", "########"}},
    {0x258C, {"####....", "####....", "####....", "####....", "####....", "####....", "####....", "####....",
              "####....", "####....", "####....", "####....", "####....", "####....", "####....", "####...."}},
    {0x2590, {"....####", "....####", "....####", "....####", "....####", "....####", "....####", "....####",
              "....####", "....####", "....####", "....####", "....####", "....####", "....####", "....####"}},
    {0x25B2, {"........", "........", "........", "........", "...#....", "..###...", "..###...", ".#####..",
              ".#####..", "#######.", "#######.", "........", "........", "........", "........", "........"}},
    {0x25BC, {"........", "........", "........", "........", "#######.", "#######.", ".#####..", ".#####..",
              "..###...", "..###...", "...#....", "........", "........", "........", "........", "........"}},
    {0x00A0, {"........", "........", "........", "........", "........", "........", "........", "........",
              "........", "........", "........", "........", "........", "........", "........", "........"}},
};
// clang-format on

// The same for the 8x8 font, for the characters its console font lacks or shows
// only through another's glyph.
struct Drawn8 {
    char32_t ch;
    const char* rows[8];
};
const Drawn8 kDrawn8[] = {
    {0x25BA, {"#.......", "###.....", "#####...", "#######.", "#####...", "###.....", "#.......", "........"}},
    {0x25C4, {"......#.", "....###.", "..#####.", "#######.", "..#####.", "....###.", "......#.", "........"}},
    {0x25B2, {"...#....", "...#....", "..###...", "..###...", ".#####..", ".#####..", "#######.", "........"}},
    {0x25BC, {"#######.", ".#####..", ".#####..", "..###...", "..###...", "...#....", "...#....", "........"}},
    {0x20A7, {"#####...", "##..##..", "##..##..", "#####.#.", "##..####", "##...##.", "##...##.", "........"}},
    {0x2310, {"........", "........", "#######.", "##......", "##......", "........", "........", "........"}},
    {0x221E, {"........", "........", ".##.##..", "#..#..#.", "#..#..#.", ".##.##..", "........", "........"}},
    {0x2229, {"........", "..###...", ".##.##..", ".##.##..", ".##.##..", ".##.##..", "........", "........"}},
    {0x2261, {"........", "#######.", "........", "#######.", "........", "#######.", "........", "........"}},
    {0x00A0, {"........", "........", "........", "........", "........", "........", "........", "........"}},
};

// The box-drawing pieces with double lines. A single vertical line is columns 3-4
// (18h), a double one columns 2-3 and 5-6 (36h); a single horizontal line is row 7,
// a double one rows 5 and 7. Each piece: the rows above the lines (0-4), rows 5, 6
// and 7, and the rows below (8-15). In the 8x8 font the lines are rows 2 and 4,
// with rows 0-1 above and 5-7 below.
struct BoxPiece {
    char32_t ch;
    uint8_t above, row5, row6, row7, below;
};
const BoxPiece kBoxPieces[] = {
    {0x2551, 0x36, 0x36, 0x36, 0x36, 0x36},  // ║
    {0x2550, 0x00, 0xFF, 0x00, 0xFF, 0x00},  // ═
    {0x2561, 0x18, 0xF8, 0x18, 0xF8, 0x18},  // ╡
    {0x2562, 0x36, 0x36, 0x36, 0xF6, 0x36},  // ╢
    {0x2556, 0x00, 0x00, 0x00, 0xFE, 0x36},  // ╖
    {0x2555, 0x00, 0xF8, 0x18, 0xF8, 0x18},  // ╕
    {0x2563, 0x36, 0xF6, 0x06, 0xF6, 0x36},  // ╣
    {0x2557, 0x00, 0xFE, 0x06, 0xF6, 0x36},  // ╗
    {0x255D, 0x36, 0xF6, 0x06, 0xFE, 0x00},  // ╝
    {0x255C, 0x36, 0x36, 0x36, 0xFE, 0x00},  // ╜
    {0x255B, 0x18, 0xF8, 0x18, 0xF8, 0x00},  // ╛
    {0x255E, 0x18, 0x1F, 0x18, 0x1F, 0x18},  // ╞
    {0x255F, 0x36, 0x36, 0x36, 0x37, 0x36},  // ╟
    {0x255A, 0x36, 0x37, 0x30, 0x3F, 0x00},  // ╚
    {0x2554, 0x00, 0x3F, 0x30, 0x37, 0x36},  // ╔
    {0x2569, 0x36, 0xF7, 0x00, 0xFF, 0x00},  // ╩
    {0x2566, 0x00, 0xFF, 0x00, 0xF7, 0x36},  // ╦
    {0x2560, 0x36, 0x37, 0x30, 0x37, 0x36},  // ╠
    {0x256C, 0x36, 0xF7, 0x00, 0xF7, 0x36},  // ╬
    {0x2567, 0x18, 0xFF, 0x00, 0xFF, 0x00},  // ╧
    {0x2568, 0x36, 0x36, 0x36, 0xFF, 0x00},  // ╨
    {0x2564, 0x00, 0xFF, 0x00, 0xFF, 0x18},  // ╤
    {0x2565, 0x00, 0x00, 0x00, 0xFF, 0x36},  // ╥
    {0x2559, 0x36, 0x36, 0x36, 0x3F, 0x00},  // ╙
    {0x2558, 0x18, 0x1F, 0x18, 0x1F, 0x00},  // ╘
    {0x2552, 0x00, 0x1F, 0x18, 0x1F, 0x18},  // ╒
    {0x2553, 0x00, 0x00, 0x00, 0x3F, 0x36},  // ╓
    {0x256B, 0x36, 0x36, 0x36, 0xFF, 0x36},  // ╫
    {0x256A, 0x18, 0xFF, 0x18, 0xFF, 0x18},  // ╪
};

std::optional<Glyph> drawnGlyph(char32_t ch) {
    auto lit = [](const char* row) {
        uint8_t bits = 0;
        for (int x = 0; x < 8; ++x)
            if (row[x] == '#') bits |= uint8_t(0x80 >> x);
        return bits;
    };
    if (fontRows == 8) {
        for (const Drawn8& d : kDrawn8) {
            if (d.ch != ch) continue;
            Glyph g{};
            for (int y = 0; y < 8; ++y) g[y] = lit(d.rows[y]);
            return g;
        }
    } else {
        for (const Drawn& d : kDrawn) {
            if (d.ch != ch) continue;
            Glyph g{};
            for (int y = 0; y < kRows; ++y) g[y] = lit(d.rows[y]);
            return g;
        }
    }
    // The line rows: 5, 6 and 7 of 16, or 2, 3 and 4 of 8.
    const int first = fontRows == 8 ? 2 : 5;
    for (const BoxPiece& b : kBoxPieces) {
        if (b.ch != ch) continue;
        Glyph g{};
        for (int y = 0; y < fontRows; ++y)
            g[y] = y < first        ? b.above
                   : y == first     ? b.row5
                   : y == first + 1 ? b.row6
                   : y == first + 2 ? b.row7
                                    : b.below;
        return g;
    }
    return std::nullopt;
}

bool readAll(const char* path, std::vector<uint8_t>& out) {
    gzFile f = gzopen(path, "rb");
    if (!f) return false;
    uint8_t buf[16384];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    bool ok = n == 0;
    gzclose(f);
    return ok;
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// A console font: its glyph bitmaps and, for each Unicode character its table
// names, the glyph that shows it.
struct ConsoleFont {
    std::vector<Glyph> glyphs;
    std::map<char32_t, size_t> byChar;
    std::vector<std::vector<char32_t>> charsOf;  // per glyph, in the table's order
    void add(char32_t c, size_t glyph) {
        byChar.emplace(c, glyph);
        charsOf[glyph].push_back(c);
    }
};

// Decodes one UTF-8 character at data[i], moving i past it.
std::optional<char32_t> nextUtf8(const std::vector<uint8_t>& d, size_t& i, size_t end) {
    uint8_t b = d[i++];
    int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0) return std::nullopt;
    char32_t c = more == 0 ? b : b & (0x3F >> more);
    for (int k = 0; k < more; ++k) {
        if (i >= end || (d[i] & 0xC0) != 0x80) return std::nullopt;
        c = c << 6 | (d[i++] & 0x3F);
    }
    return c;
}

std::optional<ConsoleFont> parseFont(const std::vector<uint8_t>& d, std::string& error) {
    ConsoleFont font;
    size_t count = 0, charSize = 0, glyphStart = 0, tableStart = 0;
    bool psf2 = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        uint8_t mode = d[2];
        count = (mode & 0x01) ? 512 : 256;
        charSize = d[3];
        if (!(mode & 0x02) && !(mode & 0x04)) {
            error = "the font has no Unicode table";
            return std::nullopt;
        }
        if (charSize != size_t(fontRows)) {
            error = "the font has " + std::to_string(charSize) + " rows, not " + std::to_string(fontRows);
            return std::nullopt;
        }
        glyphStart = 4;
    } else if (d.size() >= 32 && le32(d.data()) == 0x864AB572) {
        psf2 = true;
        uint32_t headerSize = le32(&d[8]), flags = le32(&d[12]);
        count = le32(&d[16]);
        charSize = le32(&d[20]);
        uint32_t height = le32(&d[24]), width = le32(&d[28]);
        if (!(flags & 1)) {
            error = "the font has no Unicode table";
            return std::nullopt;
        }
        if (height != uint32_t(fontRows) || width != 8 || charSize != size_t(fontRows)) {
            error = "the font is not 8x" + std::to_string(fontRows);
            return std::nullopt;
        }
        glyphStart = headerSize;
    } else {
        error = "not a PSF console font";
        return std::nullopt;
    }
    if (count == 0 || count > 65536 || glyphStart > d.size() || (d.size() - glyphStart) / charSize < count) {
        error = "the font file is cut short";
        return std::nullopt;
    }
    for (size_t g = 0; g < count; ++g) {
        Glyph glyph{};
        for (int y = 0; y < fontRows; ++y) glyph[y] = d[glyphStart + g * charSize + y];
        font.glyphs.push_back(glyph);
    }
    tableStart = glyphStart + count * charSize;
    font.charsOf.resize(count);

    // The Unicode table: for each glyph, its characters, then sequences (which
    // are left out: a sequence is several characters shown as one glyph), then a
    // terminator. PSF1 writes 16-bit values (FFFEh sequence, FFFFh end); PSF2
    // writes UTF-8 (FEh sequence, FFh end).
    size_t i = tableStart, glyph = 0;
    bool inSequence = false;
    if (psf2) {
        while (i < d.size() && glyph < count) {
            if (d[i] == 0xFF) {
                ++glyph;
                inSequence = false;
                ++i;
            } else if (d[i] == 0xFE) {
                inSequence = true;
                ++i;
            } else {
                auto c = nextUtf8(d, i, d.size());
                if (!c) {
                    error = "bad UTF-8 in the Unicode table";
                    return std::nullopt;
                }
                if (!inSequence) font.add(*c, glyph);
            }
        }
    } else {
        for (; i + 1 < d.size() && glyph < count; i += 2) {
            char32_t v = d[i] | d[i + 1] << 8;
            if (v == 0xFFFF) {
                ++glyph;
                inSequence = false;
            } else if (v == 0xFFFE) {
                inSequence = true;
            } else if (!inSequence) {
                font.add(v, glyph);
            }
        }
    }
    return font;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--8x8") {
        fontRows = 8;
        ++argv;
        --argc;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: vga_font_gen [--8x8] FONT.psf[.gz] OUT.cpp\n");
        return 2;
    }
    std::vector<uint8_t> data;
    if (!readAll(argv[1], data)) {
        std::fprintf(stderr, "vga_font_gen: cannot read the console font %s (Debian package console-setup-linux)\n",
                     argv[1]);
        return 1;
    }
    std::string error;
    auto font = parseFont(data, error);
    if (!font) {
        std::fprintf(stderr, "vga_font_gen: %s: %s\n", argv[1], error.c_str());
        return 1;
    }

    std::set<char32_t> cp437;
    for (int c = 0; c < 256; ++c) cp437.insert(host::cp437ToUnicode(uint8_t(c)));
    // The font's own glyph for u: one whose first code page 437 character is u.
    auto ownGlyph = [&](char32_t u) -> std::optional<size_t> {
        auto it = font->byChar.find(u);
        if (it == font->byChar.end()) return std::nullopt;
        for (char32_t other : font->charsOf[it->second])
            if (cp437.count(other)) return other == u ? std::optional<size_t>(it->second) : std::nullopt;
        return std::nullopt;
    };

    Glyph table[256];
    int drawn = 0;
    for (int c = 0; c < 256; ++c) {
        char32_t u = host::cp437ToUnicode(uint8_t(c));
        if (auto own = ownGlyph(u)) {
            table[c] = font->glyphs[*own];
        } else if (auto g = drawnGlyph(u)) {
            table[c] = *g;
            ++drawn;
        } else if (auto it = font->byChar.find(u); it != font->byChar.end()) {
            table[c] = font->glyphs[it->second];  // a stand-in is better than nothing
        } else {
            std::fprintf(stderr, "vga_font_gen: no glyph for code page 437 character %02Xh (U+%04X)\n", c, unsigned(u));
            return 1;
        }
    }

    std::string out;
    out += "// Made by tools/build/vga_font_gen from the console font ";
    out += argv[1];
    out += "\n// (";
    out += std::to_string(256 - drawn) + " glyphs from the font, " + std::to_string(drawn) +
           " drawn by the generator). Do not edit.\n";
    const bool bios = fontRows == 8;
    out += bios ? "#include \"pc/bios_font.h\"\n\nnamespace pc {\n\nnamespace {\n"
                : "#include \"host/common/screen_image.h\"\n\nnamespace host {\n\nnamespace {\n";
    out += "const uint8_t kGlyphs[256][" + std::to_string(fontRows) + "] = {\n";
    char cell[8];
    for (int c = 0; c < 256; ++c) {
        out += "    {";
        for (int y = 0; y < fontRows; ++y) {
            std::snprintf(cell, sizeof cell, "0x%02X%s", table[c][y], y + 1 < fontRows ? ", " : "");
            out += cell;
        }
        std::snprintf(cell, sizeof cell, "%02X", c);
        out += std::string("},  // ") + cell + "h\n";
    }
    out += "};\n}  // namespace\n\n";
    out += bios ? "const uint8_t* biosGlyph8x8(uint8_t c) { return kGlyphs[c]; }\n\n}  // namespace pc\n"
                : "const uint8_t* vgaGlyph(uint8_t c) { return kGlyphs[c]; }\n\n}  // namespace host\n";

    std::string tmp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary);
        f << out;
        if (!f) {
            std::fprintf(stderr, "vga_font_gen: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "vga_font_gen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
