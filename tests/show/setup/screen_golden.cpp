/*
 * Turns the text screen of a test machine into a printable dump and holds it against a fixture
 * file. The dump has three blocks, one for the characters and two taken from the halves of the
 * attribute bytes. expectScreenMatches always builds the dump first; in update mode it writes that
 * to the fixture and returns without comparing, otherwise it reads the fixture and compares the
 * two as whole strings.
 */
#include "screen_golden.h"

#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace {

// Code page 437 as UTF-8 (control codes as their display glyphs, 00h as "␀").
const char* const kCp437[256] = {
    "␀", "☺", "☻", "♥", "♦",  "♣", "♠", "•", "◘", "○", "◙", "♂", "♀",  "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
    "▬", "↨", "↑", "↓", "→",  "←", "∟", "↔", "▲", "▼", " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+",
    ",", "-", ".", "/", "0",  "1", "2", "3", "4", "5", "6", "7", "8",  "9", ":", ";", "<", "=", ">", "?", "@", "A",
    "B", "C", "D", "E", "F",  "G", "H", "I", "J", "K", "L", "M", "N",  "O", "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "[", "\\", "]", "^", "_", "`", "a", "b", "c", "d",  "e", "f", "g", "h", "i", "j", "k", "l", "m",
    "n", "o", "p", "q", "r",  "s", "t", "u", "v", "w", "x", "y", "z",  "{", "|", "}", "~", "⌂", "Ç", "ü", "é", "â",
    "ä", "à", "å", "ç", "ê",  "ë", "è", "ï", "î", "ì", "Ä", "Å", "É",  "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö",
    "Ü", "¢", "£", "¥", "₧",  "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ", "ª",  "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤",  "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝",  "╜", "╛", "┐", "└", "┴", "┬", "├", "─", "┼",
    "╞", "╟", "╚", "╔", "╩",  "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥",  "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█",
    "▄", "▌", "▐", "▀", "α",  "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ",  "Θ", "Ω", "δ", "∞", "φ", "ε", "∩", "≡", "±",
    "≥", "≤", "⌠", "⌡", "÷",  "≈", "°", "∙", "·", "√", "ⁿ", "²", "■",  " ",
};

}  // namespace

std::string dumpTextScreen(const TestMachine& t) {
    std::ostringstream out;
    out << "# 80x25 text screen: characters, then text colour and background per cell (hex)\n";
    std::vector<std::string> lines = t.screenLines();
    out << "[text]\n";
    for (const std::string& line : lines) {
        out << '|';
        // The cast matters where char is signed: byte DBh must pick entry 219, the full block, and
        // not index -37.
        for (char c : line) out << kCp437[uint8_t(c)];
        out << "|\n";
    }
    static const char kHex[] = "0123456789ABCDEF";
    // The low four bits of an attribute are the text colour and the high four the background, so
    // 19h prints 9 in the first block and 1 in the second.
    for (int shift : {0, 4}) {
        out << (shift == 0 ? "[colour]\n" : "[background]\n");
        // attrAt counts columns and rows from 1, unlike the vector from screenLines, which starts
        // at 0.
        for (int row = 1; row <= 25; ++row) {
            out << '|';
            for (int column = 1; column <= 80; ++column) out << kHex[(t.attrAt(column, row) >> shift) & 0xF];
            out << "|\n";
        }
    }
    return out.str();
}

void expectScreenMatches(const TestMachine& t, const std::string& name) {
    std::string actual = dumpTextScreen(t);
    std::filesystem::path path = goldenPath(name);
    if (updatingGolden()) {
        // Names may hold a folder, as in "setup/first_run.screen", and opening an output stream
        // does not create one.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    // Binary mode on both the write and the read keeps line ends as they are, so the comparison is
    // the same on each platform.
    std::ifstream in(path, std::ios::binary);
    // A failed ASSERT leaves just this function, which therefore has to return void; the calling
    // test carries on.
    ASSERT_TRUE(in) << "no fixture " << path << " (LUMORIX_UPDATE_GOLDEN=1 writes it)";
    std::string expected((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(expected, actual) << "screen differs from " << path;
}

}  // namespace testing_support
