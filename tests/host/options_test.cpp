// The command line's points of a run: what --start-at and --end-at take.
#include <gtest/gtest.h>

#include "host/common/options.h"

namespace {

using Kind = host::RunPoint::Kind;

// One text for parseRunPoint and what must come back. When ok is false the loop goes on to the
// next row before reading the remaining fields, so their values in such rows are only fillers.
struct PointCase {
    const char* text;
    bool ok;
    Kind kind;
    // Seconds from the start, with the fields of the text added up: 1:02:03.5 is 3600 + 120 + 3.5
    // = 3723.5. Stays 0 for a chapter or the credits, whose time is expected to be zero too.
    double seconds;
    // The opening is chapter 0 and scene:N is chapter N. Times and the credits also expect 0 here,
    // so only the kind tells them from the opening.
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
        // An ASSERT leaves the whole test, so the first text wrongly taken or refused ends the
        // table; the trace names it.
        ASSERT_EQ(p.has_value(), c.ok);
        if (!p) continue;
        EXPECT_EQ(p->kind, c.kind);
        // The fractions in the table are exact in binary, so the product is a whole number of
        // nanoseconds and can be compared for equality: 83.25 gives 83250000000.
        EXPECT_EQ(p->time, pc::Nanoseconds(c.seconds * 1e9));
        EXPECT_EQ(p->chapter, c.chapter);
        EXPECT_EQ(p->text, c.text);
    }
}

// The points are compared as times, 59 s against 60 s. As plain text "59" would sort after "1:00",
// and both expectations would turn round.
TEST(RunPoint, AnEndBeforeTheStartIsABadCommandLine) {
    std::string error;
    EXPECT_FALSE(host::parseOptions({"--start-at", "1:00", "--end-at", "59"}, error));
    EXPECT_EQ(error, "--end-at 59 is not after --start-at 1:00");
    EXPECT_TRUE(host::parseOptions({"--start-at", "59", "--end-at", "1:00"}, error)) << error;
}

}  // namespace

namespace {

// What a recording is by default for each kind of file, and what the options
// change of it.
TEST(RecordFormat, EachKindOfFileHasItsDefaultsAndTheOptionsChangeThem) {
    struct Case {
        std::vector<std::string> args;
        // The picture can be narrower than the frame: at 1920x1080 it is 1080 * 4 / 3 = 1440 wide.
        // At 1280x800 it fills the width.
        int width, height, pictureWidth;
        // Frames per second as a fraction, because 125875/1796 (about 70.09, what "vga" selects)
        // has no finite decimal form.
        int64_t fpsNum, fpsDen;
        uint32_t rateHz;
        int channels;
        // Empty when no loudness is set, which differs from any number; comparing optionals keeps
        // the two apart.
        std::optional<double> lufs;
    };
    // The ending of the file name picks the defaults, in either case of letters. An option
    // replaces only its own value: the last row sets loudness and rate, yet stays at 44100 Hz and
    // one channel.
    const Case cases[] = {
        {{"--record", "a.mp4"}, 1440, 1080, 1440, 60, 1, 48000, 2, -14},
        {{"--record", "a.MOV"}, 1440, 1080, 1440, 60, 1, 48000, 2, -14},
        {{"--record", "a.mkv"}, 1280, 800, 1280, 125875, 1796, 44100, 1, std::nullopt},
        {{"--record", "a.mp4", "--record-size", "1920x1080", "--fps", "vga", "--loudness", "-23.5"},
         1920,
         1080,
         1440,
         125875,
         1796,
         48000,
         2,
         -23.5},
        {{"--record", "a.mp4", "--loudness", "off", "--record-size", "3840x2160"},
         3840,
         2160,
         2880,
         60,
         1,
         48000,
         2,
         std::nullopt},
        {{"--record", "a.mkv", "--loudness", "-14", "--fps", "30"}, 1280, 800, 1280, 30, 1, 44100, 1, -14},
    };
    for (const Case& c : cases) {
        std::string error;
        auto o = host::parseOptions(c.args, error);
        ASSERT_TRUE(o) << error;
        host::RecordFormat f = host::recordFormat(*o);
        // The file name, as each row begins with --record; a new row has to keep that order.
        SCOPED_TRACE(c.args[1]);
        EXPECT_EQ(f.size.width, c.width);
        EXPECT_EQ(f.size.height, c.height);
        EXPECT_EQ(f.size.pictureWidth, c.pictureWidth);
        EXPECT_EQ(f.fpsNum, c.fpsNum);
        EXPECT_EQ(f.fpsDen, c.fpsDen);
        EXPECT_EQ(f.audioRateHz, c.rateHz);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.loudnessLufs, c.lufs);
    }
}

TEST(RecordFormat, BadValuesAndFilesOfARecordingWithoutOne) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // -1e1 would be -10 and within range, so it is its notation that is refused. The rows without
    // --record give otherwise plausible values, so that the missing recording is what the message
    // reports.
    const Case cases[] = {
        {{"--record-size", "1440x1081"}, "bad value for --record-size: 1440x1081 (1440x1080, 1920x1080, "},
        {{"--loudness", "14"}, "bad value for --loudness: 14 (-70 to -5 LUFS, or off)"},
        {{"--loudness", "-4"}, "bad value for --loudness: -4 (-70 to -5 LUFS, or off)"},
        {{"--loudness", "-1e1"}, "bad value for --loudness: -1e1"},
        {{"--poster", "p.png"}, "--poster goes with --record FILE"},
        {{"--chapters-text", "c.txt"}, "--chapters-text goes with --record FILE"},
        {{"--poster-at", "scene:2"}, "--poster-at goes with --record FILE"},
        {{"--record", "a.mp4", "--poster-at", "scene"}, "bad value for --poster-at: scene"},
        {{"--record", "a.mp4", "--poster", ""}, "--poster needs a name, not an empty word"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(host::parseOptions(c.args, error)) << c.error;
        // Matches only at position 0, so a row may give just the beginning of a message, as the
        // first does with its list of sizes.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

}  // namespace
