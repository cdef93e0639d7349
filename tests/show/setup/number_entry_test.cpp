/*
 * Feeds typed lines to readNumber and checks that it gives a signed 32-bit value or ends with
 * run-time error 106. One parameterised test takes its cases from the table at the end: typeLines
 * queues the keys, readNumber runs inside the test machine, and the outcome is held against the
 * optional value. The table covers signs, $ for hex, leading blanks, the range limits and the
 * 32-character limit on a word.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "show/setup/setup_screen.h"
#include "show_support/test_machine.h"

using testing_support::TestMachine;

namespace {

// Types the lines as keys, each ended with Enter.
void typeLines(TestMachine& t, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        // The key queue knows a blank by the name "Space"; other characters serve as their own key
        // names.
        for (char c : line) t.host().typed.push_back(c == ' ' ? "Space" : std::string(1, c));
        t.host().typed.push_back("Enter");
    }
}

struct NumberCase {
    std::vector<std::string> lines;
    std::optional<int32_t> value;  // none: run-time error 106
};

class ReadNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumber, ReadsOneNumber) {
    TestMachine t;
    typeLines(t, GetParam().lines);
    int32_t value = 0;
    pc::ProgramEnd end = t.run([&] { value = show::readNumber(); });
    if (GetParam().value) {
        EXPECT_EQ(end.status, -1);
        EXPECT_EQ(value, *GetParam().value);
        EXPECT_EQ(t.host().typedNext, t.host().typed.size());  // every line was read
    } else {
        EXPECT_EQ(end.status, 106);
        // Each typed line takes one screen row, so after {"abc"} the error text starts on the
        // second row, index 1.
        EXPECT_TRUE(t.screenLines()[GetParam().lines.size()].starts_with("Runtime error 106 at "));
    }
}

// The long words place the cut exactly: "-", 30 zeros and "1" make 32 characters, so the following
// 2 and the 3s are dropped and -1 remains. In 31 zeros plus "7x" the x is character 33 and does no
// harm, but after 31 ones it is character 32 and gives error 106.
INSTANTIATE_TEST_SUITE_P(
    Entries, ReadNumber,
    ::testing::Values(
        NumberCase{{"42"}, 42}, NumberCase{{"+8"}, 8}, NumberCase{{"-0"}, 0}, NumberCase{{"007"}, 7},
        // Blanks before the number, across lines; the rest of its line is dropped.
        NumberCase{{"", "   ", "  12 rest of it"}, 12}, NumberCase{{"3 4"}, 3}, NumberCase{{"$14"}, 0x14},
        NumberCase{{"$fF"}, 0xFF}, NumberCase{{"-$10"}, -16}, NumberCase{{"2147483647"}, INT32_MAX},
        NumberCase{{"-2147483648"}, INT32_MIN}, NumberCase{{"$7FFFFFFF"}, INT32_MAX},
        NumberCase{{"-$80000000"}, INT32_MIN}, NumberCase{{std::string(31, '0') + "9"}, 9},  // 32 characters
        NumberCase{{"abc"}, std::nullopt}, NumberCase{{"12a"}, std::nullopt}, NumberCase{{"-"}, std::nullopt},
        NumberCase{{"$"}, std::nullopt}, NumberCase{{"+-1"}, std::nullopt}, NumberCase{{"$G"}, std::nullopt},
        NumberCase{{"1.5"}, std::nullopt}, NumberCase{{"2147483648"}, std::nullopt},
        NumberCase{{"-2147483649"}, std::nullopt}, NumberCase{{"$80000000"}, std::nullopt},
        NumberCase{{"99999999999999999999999"}, std::nullopt},
        // A longer word: its first 32 characters are the number, the rest
        // goes with the line.
        NumberCase{{std::string(32, '0') + "9"}, 0}, NumberCase{{std::string(31, '0') + "7x"}, 7},
        NumberCase{{std::string("-") + std::string(30, '0') + std::string("12") + std::string(40, '3')}, -1},
        NumberCase{{std::string("$") + std::string(30, '0') + std::string("Fz")}, 0xF},
        NumberCase{{std::string(33, '9')}, std::nullopt}, NumberCase{{std::string(31, '1') + "x9"}, std::nullopt}));

}  // namespace
