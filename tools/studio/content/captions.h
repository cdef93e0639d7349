// The show's words from their source, content/texts.txt: a block for each
// scene's caption and one for the credits, each text written between bars.
//
//   # a comment
//   scene 1 scroll
//   |WELCOME TO LUMORIX ... |        the pieces of a scroller are joined as
//   |AND ENJOY THE SHOW!               |   written, spaces and all
//
//   scene 2 rise                     (or interlace)
//   row 2 |THIRTY FRAMES,|           a line and the row it is drawn in (1..6)
//   pause 7                          as long as 7 letters take to appear
//
//   credits
//   |   LUMORIX    |                 a line of the roll
//
// The rules are those the program needs: the font's characters only (32 to 90:
// the space, the capitals, the digits and !"#$%&'()*+,-./:;<=>?@), at most 15
// characters in a caption row or a credits line, rows 1 to 6, a scroller of at
// most 255 characters that ends with at least 15 spaces (they carry its last
// words across the band), every scene and the credits once. Any number of
// lines, any lengths within these, and any effect for any scene are allowed. A
// broken rule is one line: "content/texts.txt:12: scene 2, caption line 3 has
// 16 characters; a row holds 15".
#pragma once
#include <optional>
#include <string>

#include "lib/texts_chunk.h"

namespace studio {

inline constexpr size_t kScrollerEndingSpaces = 15;

// `shownPath` is the name the messages give the file.
std::optional<ShowTexts> parseShowTexts(const std::string& source, const std::string& shownPath, std::string& error);
std::optional<ShowTexts> readShowTexts(const std::string& path, const std::string& shownPath, std::string& error);

}  // namespace studio
