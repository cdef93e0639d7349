// The text screen as the terminal gets it at the end of a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/text_screen.h"

namespace {

TEST(TextScreen, TrimsBlanksAndTurnsCodePage437IntoUtf8) {
    std::vector<uint8_t> cells(4000, 0);
    auto put = [&](int col, int row, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) cells[(row * 80 + col + i) * 2] = uint8_t(s[i]);
    };
    put(0, 0, "\xC9\xCD\xBB  ");  // blanks after the text are left out
    put(2, 2, "\x82t\xE9 \x01");  // row 1 is empty, but text follows it
    put(79, 3, "\xFF");           // a non-breaking space ends no line
    put(0, 5, " ");
    EXPECT_EQ(host::textScreen(cells.data()), "╔═╗\n\n  étΘ ☺\n");
    EXPECT_EQ(host::textScreen(std::vector<uint8_t>(4000, 0).data()), "");
}

}  // namespace
