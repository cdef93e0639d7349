// The command line's points of a run: what --start-at and --end-at take.
#include <gtest/gtest.h>

#include "host/common/options.h"

namespace {

using Kind = host::RunPoint::Kind;

// One row: the text given to parseRunPoint, whether it is accepted, and the point it should give.
// A refused row fills the last three fields with None, 0 and 0, which are then not compared.
struct PointCase {
    const char* text;
    bool ok;
    Kind kind;
    double seconds;
    int chapter;
};

TEST(RunPoint, TimesAndChapters) {
    const PointCase cases[] = {
        {"83", true, Kind::Time, 83, 0},
        {"83.25", true, Kind::Time, 83.25, 0},
        {"0", true, Kind::Time, 0, 0},
        {"1:23", true, Kind::Time, 83, 0},
        {"0:20.5", true, Kind::Time, 20.5, 0},
        {"1:02:03.5", true, Kind::Time, 3723.5, 0},
        {"90:00", true, Kind::Time, 5400, 0},  // minutes may run past 59 in front
        {"opening", true, Kind::Chapter, 0, 0},
        {"scene:1", true, Kind::Chapter, 0, 1},
        {"scene:8", true, Kind::Chapter, 0, 8},
        {"credits", true, Kind::Credits, 0, 0},
        // Seconds and minutes after the first field are two digits below 60.
        {"1:60", false, Kind::None, 0, 0},
        {"1:2", false, Kind::None, 0, 0},
        {"1:2.5", false, Kind::None, 0, 0},
        {"1.5:20", false, Kind::None, 0, 0},
        {"1::20", false, Kind::None, 0, 0},
        {":30", false, Kind::None, 0, 0},
        {"1:23:", false, Kind::None, 0, 0},
        {"1:02:03:04", false, Kind::None, 0, 0},
        {"-3", false, Kind::None, 0, 0},
        {"1.2.3", false, Kind::None, 0, 0},
        {".5", false, Kind::None, 0, 0},
        {"5.", false, Kind::None, 0, 0},
        {"", false, Kind::None, 0, 0},
        {"2000000", false, Kind::None, 0, 0},
        {"scene:0", false, Kind::None, 0, 0},
        {"scene:", false, Kind::None, 0, 0},
        {"scene:x", false, Kind::None, 0, 0},
        {"Scene:1", false, Kind::None, 0, 0},
        {"end", false, Kind::None, 0, 0},
    };
    for (const PointCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto p = host::parseRunPoint(c.text);
        ASSERT_EQ(p.has_value(), c.ok);
        // A refused text yields no point to look into, so its row ends with the check above.
        if (!p) continue;
        EXPECT_EQ(p->kind, c.kind);
        // Rows give seconds, the point holds nanoseconds: 1:02:03.5 is 3600 + 120 + 3.5 = 3723.5
        // s, or 3723500000000 ns. The fractions used are halves and quarters, which a double holds
        // exactly. Chapters and credits must leave the time at 0.
        EXPECT_EQ(p->time, pc::Nanoseconds(c.seconds * 1e9));
        EXPECT_EQ(p->chapter, c.chapter);
        EXPECT_EQ(p->text, c.text);
    }
}

// The points are compared as times, not as text: 1:00 is 60 s, so 59 lies before it although it
// would sort after it as a string. The message quotes both as they were typed.
TEST(RunPoint, AnEndBeforeTheStartIsABadCommandLine) {
    std::string error;
    EXPECT_FALSE(host::parseOptions({"--start-at", "1:00", "--end-at", "59"}, error));
    EXPECT_EQ(error, "--end-at 59 is not after --start-at 1:00");
    EXPECT_TRUE(host::parseOptions({"--start-at", "59", "--end-at", "1:00"}, error)) << error;
}

}  // namespace
