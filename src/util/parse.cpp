/*
 * Number text is checked in full for length and digits before anything is stored, so a refused
 * number leaves the caller's variable untouched. Excerpts accept arbitrary bytes, and nothing is
 * kept between calls.
 */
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

std::string excerpt(std::string_view text, size_t maxChars) {
    std::string out;
    size_t shown = 0;
    for (; shown < text.size() && shown < maxChars; ++shown) {
        auto c = static_cast<unsigned char>(text[shown]);
        // A backslash is escaped as well, so that a typed \x41 cannot be mistaken for an escaped
        // byte.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += char(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", unsigned(c));
            out += esc;
        }
    }
    if (shown < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace util
