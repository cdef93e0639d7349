// Reading the studio's small text sources (font settings, scores): lines of
// words; a word starting with '#' begins a comment to the end of its line.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace studio {

struct SourceLine {
    int number = 0;                  // from 1
    std::vector<std::string> words;  // never empty
};

// How large each kind of text source may be (a file over it is refused): a
// score, the font settings, the show's texts, a POV-Ray scene or include file.
inline constexpr uint64_t kMaxScoreBytes = 1 << 20;
inline constexpr uint64_t kMaxFontSettingsBytes = 64 << 10;
inline constexpr uint64_t kMaxTextsBytes = 64 << 10;
inline constexpr uint64_t kMaxSceneFileBytes = 16 << 20;

// The lines that hold words, comments and blank lines dropped.
std::vector<SourceLine> splitSource(const std::string& text);
// A regular file of at most `maxBytes` (see util/source_file.h).
bool readTextFile(const std::string& path, uint64_t maxBytes, std::string& text, std::string& error);

std::optional<double> parseNumber(const std::string& word);
std::optional<int> parseInteger(const std::string& word);

}  // namespace studio
