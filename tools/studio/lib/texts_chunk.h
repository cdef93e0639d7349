// The show's words as a chunk (formats/texts_format.h): the caption of each
// scene and the credits lines, written into chunk 12 of the main datafile and
// read back for `lumorix-studio check` and `list`.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/texts_format.h"

namespace studio {

using formats::CaptionEffect;

// What the show's font and screen hold: the characters 32 (space) to 90 (Z),
// 15 of them in a caption row or a credits line, six rows.
inline constexpr char kFirstTextCharacter = 32, kLastTextCharacter = 90;
inline constexpr size_t kRowCharacters = 15;
inline constexpr int kTextRows = 6;

struct TextsLine {
    std::string text;
    int row = 0;  // 1..6; 0 for a scroller
};

struct TextsCaption {
    CaptionEffect effect = CaptionEffect::rise;
    std::vector<TextsLine> lines;
};

struct ShowTexts {
    std::array<TextsCaption, formats::kTextScenes> captions;
    std::vector<std::string> credits;
};

const char* effectName(CaptionEffect effect);

// The chunk's bytes; the caller keeps the format's limits.
std::vector<uint8_t> textsChunk(const ShowTexts& texts);

// Reads a chunk as the show does. Nothing, with the first fault and the chunk
// byte it lies at, when the chunk ends inside a part or names an unknown
// effect; `rest` gives the bytes after the credits, which the show never reads.
std::optional<ShowTexts> readTextsChunk(const uint8_t* chunk, size_t size, std::string& fault, size_t& faultAt,
                                        size_t& rest);

}  // namespace studio
