// Reading the studio's small text sources (font settings, scores): lines of
// words; a word starting with '#' begins a comment to the end of its line.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace studio {

struct SourceLine {
    int number = 0;                  // from 1
    std::vector<std::string> words;  // never empty
};

// The lines that hold words, comments and blank lines dropped.
std::vector<SourceLine> splitSource(const std::string& text);
bool readTextFile(const std::string& path, std::string& text, std::string& error);

std::optional<double> parseNumber(const std::string& word);
std::optional<int> parseInteger(const std::string& word);

}  // namespace studio
