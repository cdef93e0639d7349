// What a user types on a command line or in a small input file: the one syntax
// of numbers, and excerpts of bad input for messages.
//
// Numbers are decimal: digits, and for a fraction a point and more digits ("12",
// "0.5", "007"). No sign, no exponent, no hexadecimal, no blanks, no "inf".
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace util {

// A whole number from 0 to `max`.
bool parseUnsigned(std::string_view text, uint32_t max, uint32_t& out);
// A number with an optional fraction.
bool parseDecimal(std::string_view text, double& out);

// Outside input as a message quotes it: at most `maxChars` characters, valid
// UTF-8 shown as itself, control bytes (C0, DEL and C1), bytes that are not
// UTF-8 and the backslash written as \xNN (an escape sequence never reaches the
// terminal), and when it is cut, "..." and the size of the whole in bytes.
std::string excerpt(std::string_view text, size_t maxChars = 40);

}  // namespace util
