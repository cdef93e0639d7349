/*
 * Breaks source text into numbered lines of words and turns single words into numbers. splitSource
 * keeps the line number from the text as it was read, so a caller can still point at the right
 * line after blank and comment lines have gone; the two parsers take a word only as a whole or
 * answer nullopt.
 */
#include "content/text_source.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "util/source_file.h"

namespace studio {

std::vector<SourceLine> splitSource(const std::string& text) {
    std::vector<SourceLine> out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        SourceLine l;
        l.number = number;
        std::string w;
        while (words >> w) {
            if (w[0] == '#') break;  // a comment to the end of the line (F#3 is a note)
            l.words.push_back(w);
        }
        if (!l.words.empty()) out.push_back(std::move(l));
    }
    return out;
}

bool readTextFile(const std::string& path, uint64_t maxBytes, std::string& text, std::string& error) {
    return util::readSourceFile(path, maxBytes, text, error);
}

std::optional<double> parseNumber(const std::string& word) {
    if (word.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(word.c_str(), &end);
    // A word such as "12px" fails because strtod stops at the 'p', before the word's end; "inf"
    // and "nan" parse but are not finite.
    if (errno != 0 || end != word.c_str() + word.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int> parseInteger(const std::string& word) {
    if (word.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(word.c_str(), &end, 10);
    // The bounds keep the value inside a 32-bit int, since long may be wider.
    if (errno != 0 || end != word.c_str() + word.size() || v < -1000000000L || v > 1000000000L) return std::nullopt;
    return int(v);
}

}  // namespace studio
