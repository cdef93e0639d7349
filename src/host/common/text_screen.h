// The text screen as a terminal shows it: code page 437 turned into UTF-8.
#pragma once
#include <cstdint>
#include <string>

namespace host {

// The Unicode character of a code page 437 byte.
char32_t cp437ToUnicode(uint8_t c);
std::string utf8(char32_t c);

// The 80x25 text cells as lines of UTF-8, trailing blanks and blank rows trimmed.
std::string textScreen(const uint8_t* cells);

}  // namespace host
