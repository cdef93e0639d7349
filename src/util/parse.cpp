#include "util/parse.h"

#include <cstdio>
#include <cstdlib>

namespace util {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Longer numbers are refused before they are converted: nothing the options
// take needs more digits.
constexpr size_t kMaxDigits = 15;
}  // namespace

bool parseUnsigned(std::string_view text, uint32_t max, uint32_t& out) {
    if (text.empty() || text.size() > kMaxDigits) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (!isDigit(c)) return false;
        // At most 15 digits reach this sum, so 64 bits cannot wrap and the test against max sees
        // the true value: "4294967296" is refused instead of becoming 0.
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > max) return false;
    out = uint32_t(v);
    return true;
}

bool parseDecimal(std::string_view text, double& out) {
    size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (whole.empty() || whole.size() > kMaxDigits || fraction.size() > kMaxDigits) return false;
    // "5." is refused here and ".5" above, for its empty whole part; in "1.2.3" the second point
    // falls into the fraction and fails the digit test.
    if (point != std::string_view::npos && fraction.empty()) return false;
    for (char c : whole)
        if (!isDigit(c)) return false;
    for (char c : fraction)
        if (!isDigit(c)) return false;
    // Checked above to be plain decimal, so the C library reads it as that.
    out = std::strtod(std::string(text).c_str(), nullptr);
    return true;
}

namespace {

// The length of the UTF-8 sequence at the start of `text` when it is a valid,
// shortest one of a character that may be shown (not a C1 control); else 0.
size_t shownCharacter(std::string_view text) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code < 0xA0) return 0;  // C1 controls: a terminal may act on them
    return length;
}

}  // namespace

std::string excerpt(std::string_view text, size_t maxChars) {
    std::string out;
    size_t at = 0, shown = 0;
    for (; at < text.size() && shown < maxChars; ++shown) {
        auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += char(c);
            ++at;
        } else if (size_t n = c >= 0x80 ? shownCharacter(text.substr(at)) : 0) {
            out.append(text.substr(at, n));
            at += n;
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", unsigned(c));
            out += esc;
            ++at;
        }
    }
    if (at < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace util
