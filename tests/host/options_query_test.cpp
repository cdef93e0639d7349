// Settings from a URL query (the page's address) through lumorix's option table:
// what a query may set, how switches read, and that no option naming a file or
// folder of the host can come from one.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/common/options.h"

namespace {

using Query = std::vector<std::pair<std::string, std::string>>;

TEST(OptionsQuery, SetsWhatTheCommandLineSets) {
    std::string error;
    auto o = host::parseQuery({{"keys", "Enter,Space"},
                               {"cpu", "286"},
                               {"sb", "none"},
                               {"xms-kb", "2048"},
                               {"keys", "@40:Esc"},
                               {"max-seconds", "50"},
                               {"integer-scaling", ""}},
                              error);
    ASSERT_TRUE(o) << error;
    auto line = host::parseOptions({"--keys", "Enter,Space", "--cpu", "286", "--sb", "none", "--xms-kb", "2048",
                                    "--keys", "@40:Esc", "--max-seconds", "50", "--integer-scaling"},
                                   error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(o->keys, line->keys);
    ASSERT_EQ(o->keyItems.size(), 3u);
    EXPECT_TRUE(o->keyItems[2].timed);
    EXPECT_EQ(o->machine.cpu, line->machine.cpu);
    EXPECT_FALSE(o->machine.soundBlaster.present);
    EXPECT_EQ(o->machine.xmsKb, 2048u);
    EXPECT_EQ(o->maxSeconds, 50);
    EXPECT_TRUE(o->integerScaling);
    EXPECT_FALSE(o->headless);
}

// A link to a moment of the show names no file: where to start and stop, and
// the volume, come from a query as from the command line.
TEST(OptionsQuery, TakesTheMomentAndTheVolumeOfALink) {
    std::string error;
    auto o = host::parseQuery({{"start-at", "scene:3"}, {"end-at", "2:41.5"}, {"volume", "50"}}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->startAt.kind, host::RunPoint::Kind::Chapter);
    EXPECT_EQ(o->startAt.chapter, 3);
    EXPECT_EQ(o->endAt.kind, host::RunPoint::Kind::Time);
    EXPECT_EQ(o->endAt.time, pc::Nanoseconds(161500000000));
    EXPECT_EQ(o->volumePercent, 50);
    const std::pair<Query, const char*> bad[] = {
        {{{"start-at", "scene:x"}}, "bad value for --start-at: scene:x"},
        {{{"volume", "101"}}, "bad value for --volume: 101 (0 to 100)"},
    };
    for (const auto& [query, message] : bad) {
        EXPECT_FALSE(host::parseQuery(query, error)) << message;
        EXPECT_EQ(error.substr(0, std::string(message).size()), message);
    }
}

TEST(OptionsQuery, SwitchesAreOnWhenEmptyOrOneAndOffWhenZero) {
    const std::pair<const char*, bool> cases[] = {{"", true}, {"1", true}, {"0", false}};
    for (const auto& [value, on] : cases) {
        std::string error;
        auto o = host::parseQuery({{"headless", value}}, error);
        ASSERT_TRUE(o) << value << ": " << error;
        EXPECT_EQ(o->headless, on) << value;
    }
}

TEST(OptionsQuery, RefusesWhatAQueryMayNotSetWithOneLine) {
    const std::pair<Query, const char*> cases[] = {
        // Files and folders of the host are no query's to choose.
        {{{"dir", "/etc"}}, "option --dir cannot come from a query"},
        {{{"keys", "Enter"}, {"keys-file", "/etc/passwd"}}, "option --keys-file cannot come from a query"},
        {{{"frame-log", "/tmp/x"}}, "option --frame-log cannot come from a query"},
        {{{"capture", "/tmp"}}, "option --capture cannot come from a query"},
        {{{"wav", "x.wav"}}, "option --wav cannot come from a query"},
        {{{"record", "x.mp4"}}, "option --record cannot come from a query"},
        {{{"help", ""}}, "option --help cannot come from a query"},
        {{{"bogus", "1"}}, "unknown option --bogus"},
        {{{"--keys", "Enter"}}, "unknown option ----keys"},
        {{{"headless", "yes"}}, "bad value for --headless: yes (1, 0 or nothing)"},
        // Values read as on the command line, with its messages.
        {{{"cpu", "9"}}, "bad value for --cpu: 9 (8086, 286 or 386)"},
        {{{"keys", "Enter,Flop"}}, "key script: unknown key 'Flop'"},
        // Whoever writes a link writes its query: what the page shows of it is
        // short, and escapes are escaped.
        {{{std::string(30000, 'q'), "1"}},
         "unknown option --qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq... (30000 bytes)"},
        {{{"\x1b[31mred", "1"}}, "unknown option --\\x1B[31mred"},
        {{{"\xE2\x80\x9Cquoted\xE2\x80\x9D", ""}}, "unknown option --\xE2\x80\x9Cquoted\xE2\x80\x9D"},
        {{{"headless", std::string(5000, '1')}},
         "bad value for --headless: 1111111111111111111111111111111111111111... (5000 bytes) (1, 0 or nothing)"},
    };
    for (const auto& [query, message] : cases) {
        std::string error;
        EXPECT_FALSE(host::parseQuery(query, error)) << message;
        EXPECT_EQ(error, message);
    }
}

TEST(OptionsQuery, NoOptionThatNamesAFileOrFolderMayComeFromAQuery) {
    int paths = 0;
    for (const auto& e : host::optionTable().entries()) {
        bool path = e.value == "FILE" || e.value == "DIR";
        paths += path;
        if (path) {
            EXPECT_FALSE(e.fromQuery) << e.name;
        }
    }
    // --record --dir --keys-file --capture --frame-log --wav --screenshot-dir, and
    // whatever names a file or folder next: the check above must have met them.
    EXPECT_GE(paths, 7);
}

}  // namespace
