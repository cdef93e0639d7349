// Tiny datafiles for whole-show runs: the main datafile, the eight animation
// datafiles, a configuration file and a voice driver image, all made here from a
// few parameters. Header-only, so that the benchmark can use it as well.
//
// What the pictures hold, so that a test can tell the stages apart on screen:
//   title pictures 1-3: horizontal bands; picture 1 uses colours 0..39, then a
//     band of colour 100 (stays black) and a band of colour 255 (comes up white)
//   background (chunk 4): bands of colours 120..169
//   closing picture (chunk 10): bands of colours 32..81 above and below the
//     credits window, colour 0 inside it
//   frame k of scene s: colour 32 + k everywhere except a diagonal band of
//     colour 200 + s in rows 10..139 that moves 5 pixels a frame
//   font: glyph c (33..90) is a frame of colour 1 + (c % 31) with stripes in
//     its odd rows; the space is all 0
//   texts (chunk 12): the shipped show's shapes (texts_shapes.h), each line of
//     letters of its own, the pauses, blanks and scrollers' ends of spaces
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/datafile_format.h"
#include "formats/texts_format.h"
#include "pc/voice_driver.h"
#include "support/texts_shapes.h"
#include "support/voice_driver_call.h"

namespace show_fixture {

using Bytes = std::vector<uint8_t>;

using formats::kDatafileSignature;

inline Bytes datafile(const std::vector<Bytes>& chunks) {
    Bytes out(kDatafileSignature, kDatafileSignature + formats::kSignatureBytes);
    out.push_back(uint8_t(chunks.size()));
    for (const Bytes& c : chunks) {
        out.push_back(uint8_t(c.size()));
        out.push_back(uint8_t(c.size() >> 8));
    }
    for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

// The run-length stream of a row of pixels (runs of up to 63).
inline void appendRuns(Bytes& out, const uint8_t* pixels, size_t count) {
    size_t i = 0;
    while (i < count) {
        size_t n = 1;
        while (i + n < count && n < 63 && pixels[i + n] == pixels[i]) ++n;
        if (n == 1 && pixels[i] < 0xC0) {
            out.push_back(pixels[i]);
        } else {
            out.push_back(uint8_t(0xC0 + n));
            out.push_back(pixels[i]);
        }
        i += n;
    }
}

// 256 entries of 8-bit components.
using Palette8 = std::array<uint8_t, 768>;

inline Palette8 gradientPalette(int seed) {
    Palette8 p{};
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = uint8_t((i * 4 + seed * 40) & 0xFF);
        p[3 * i + 1] = uint8_t((i * 2 + seed * 16) & 0xFF);
        p[3 * i + 2] = uint8_t(255 - i);
    }
    return p;
}

inline void appendPalette(Bytes& out, const Palette8& p) { out.insert(out.end(), p.begin(), p.begin() + 767); }

// A picture chunk of 320x200 pixels (row by row).
inline Bytes pictureChunk(const std::vector<uint8_t>& pixels, const Palette8& palette) {
    Bytes out{0};
    for (int y = 0; y < 200; ++y) appendRuns(out, pixels.data() + y * 320, 320);
    appendPalette(out, palette);
    return out;
}

inline Bytes bandedPicture(int firstColour, int colours, const Palette8& palette) {
    std::vector<uint8_t> px(64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) px[y * 320 + x] = uint8_t(firstColour + y * colours / 200);
    return pictureChunk(px, palette);
}

inline Bytes titlePicture1() {
    std::vector<uint8_t> px(64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) px[y * 320 + x] = uint8_t(y < 160 ? y / 4 : y < 180 ? 100 : 255);
    return pictureChunk(px, gradientPalette(1));
}

inline Bytes closingPicture() {
    std::vector<uint8_t> px(64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) px[y * 320 + x] = uint8_t(y >= 41 && y <= 159 ? 0 : 32 + y / 4);
    Palette8 p = gradientPalette(5);
    for (int i = 1; i < 32; ++i) {  // the font's colours, as the credits draw under this palette
        p[3 * i] = uint8_t(i * 8);
        p[3 * i + 1] = uint8_t(255 - i * 8);
        p[3 * i + 2] = 128;
    }
    p[0] = p[1] = p[2] = 0;
    return pictureChunk(px, p);
}

// The colour frame k (1..30) of an animation shows outside its band.
inline uint8_t frameColour(int k) { return uint8_t(32 + k); }

inline Bytes frameChunk(int scene, int k) {
    Bytes out;
    std::array<uint8_t, 160> row{};
    for (int r = 0; r < 150; ++r) {
        row.fill(frameColour(k));
        if (r >= 10 && r < 140) {
            int start = (k * 5 + r) % 130;
            for (int x = start; x < start + 20; ++x) row[x] = uint8_t(200 + scene);
        }
        appendRuns(out, row.data(), row.size());
    }
    Palette8 p = gradientPalette(scene + k);
    appendPalette(out, p);
    return out;
}

inline Bytes font() {
    Bytes out(59 * 588, 0);
    for (int c = 33; c <= 90; ++c) {
        uint8_t colour = uint8_t(1 + c % 31);
        uint8_t* g = out.data() + (c - 32) * 588;
        for (int m = 0; m < 28; ++m)
            for (int x = 0; x < 21; ++x) {
                bool frame = m == 0 || m == 27 || x == 0 || x == 20;
                bool stripe = (m % 2 == 1) && x >= 4 && x <= 16 && (m % 4 == 1);
                if (frame || stripe) g[m * 21 + x] = colour;
            }
    }
    return out;
}

// Colour 0, the font's background, is black.
inline Bytes colourTable() {
    Bytes out(768, 0);
    for (int i = 1; i < 256; ++i) {
        out[3 * i] = uint8_t((i * 2) & 63);
        out[3 * i + 1] = uint8_t(63 - (i & 31));
        out[3 * i + 2] = uint8_t((i * 5) & 63);
    }
    return out;
}

// A Creative Voice sound block of `samples` samples at 10 kHz, then the end block.
inline Bytes voiceSample(uint32_t samples, uint8_t value = 0xC0) {
    uint32_t length = samples + 2;
    Bytes out(6 + samples + 1, value);
    const uint8_t head[6] = {0x01, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), 156, 0x00};
    std::copy(head, head + 6, out.begin());
    out.back() = 0x00;
    return out;
}

inline Bytes config(uint16_t animSpeed, bool music, uint16_t basePort = 0x220, uint16_t irq = 7) {
    return {uint8_t(animSpeed), uint8_t(animSpeed >> 8), uint8_t(music ? 1 : 0),
            uint8_t(basePort),  uint8_t(basePort >> 8),  uint8_t(irq),
            uint8_t(irq >> 8)};
}

// A line of n letters, the same letter throughout, from the letter of `seed`.
inline std::string letters(size_t n, int seed) { return std::string(n, char('A' + seed % 26)); }

// The texts chunk: the shipped show's shapes in letters and spaces.
inline Bytes textsChunk() {
    formats::TextsWriter w;
    int seed = 0;
    for (const texts_shapes::CaptionShape& c : texts_shapes::kCaptions) {
        if (c.effect == formats::CaptionEffect::scroll) {
            w.caption(c.effect, 1);
            w.captionLine(0, letters(c.scrollLength - c.scrollSpaces, seed++) + std::string(c.scrollSpaces, ' '));
            continue;
        }
        w.caption(c.effect, c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const texts_shapes::LineShape& l = c.lines[i];
            w.captionLine(l.row, i + 1 == c.lines.size() ? std::string(l.length, ' ') : letters(l.length, seed++));
        }
    }
    w.credits(texts_shapes::kCreditsKinds.size());
    size_t text = 0;
    for (char kind : texts_shapes::kCreditsKinds) {
        if (kind == 'b') w.creditsLine(texts_shapes::kBlankLine);
        else if (kind == 's') w.creditsLine(texts_shapes::kSeparatorLine);
        else w.creditsLine(letters(texts_shapes::kCreditsTextLengths[text++], seed++));
    }
    return w.bytes();
}

struct ShowFiles {
    std::vector<std::pair<std::string, Bytes>> files;
};

// Sample lengths in samples at 10 kHz.
struct SampleLengths {
    uint32_t opening = 3000, loading = 2000, scene = 4000, closing = 5000;
};

inline Bytes mainDatafile(const SampleLengths& s = {}) {
    return datafile({titlePicture1(), bandedPicture(0, 200, gradientPalette(2)),
                     bandedPicture(20, 100, gradientPalette(3)), bandedPicture(120, 50, gradientPalette(4)),
                     voiceSample(s.opening, 0xC0), voiceSample(s.opening, 0xA0), voiceSample(s.loading, 0x90), font(),
                     colourTable(), closingPicture(), voiceSample(s.closing, 0xB0), textsChunk()});
}

inline Bytes animationDatafile(int scene, const SampleLengths& s = {}) {
    std::vector<Bytes> chunks;
    for (int k = 1; k <= 30; ++k) chunks.push_back(frameChunk(scene, k));
    chunks.push_back(voiceSample(s.scene, 0xD0));
    if (scene == 2) chunks.push_back(voiceSample(s.scene, 0xE0));
    return datafile(chunks);
}

inline std::string animationName(int scene) { return "lumorix" + std::to_string(scene) + ".dat"; }

// `bytes` as the file `file`.
inline void writeFile(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A whole tiny show in a folder: the datafiles, a configuration file (speed
// 10, music on or off) and the voice driver.
inline void writeShow(const std::filesystem::path& dir, bool music) {
    auto write = [&dir](const std::string& name, const Bytes& bytes) { writeFile(dir / name, bytes); };
    std::filesystem::create_directories(dir);
    write("lumorix.dat", mainDatafile());
    for (int s = 1; s <= 8; ++s) write(animationName(s), animationDatafile(s));
    write("LUMORIX.CFG", config(10, music));
    write("CT-VOICE.DRV", testing_support::voiceDriverImage());
}

}  // namespace show_fixture
