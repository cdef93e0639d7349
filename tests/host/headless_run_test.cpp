// End-to-end runs of the `lumorix` executable: what it prints and how it exits.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/show_fixture.h"

namespace {

namespace fs = std::filesystem;
using support::slurp;

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A scratch folder, removed afterwards: the program's directory for the run.
class HeadlessRun : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        dir_ =
            fs::temp_directory_path() / ("lumorix-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "show");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Runs lumorix with the given arguments (the program's directory is a fresh
    // empty folder unless the arguments name one), `environment` (NAME=value
    // words for the shell) added to its environment.
    Outcome lumorix(const std::vector<std::string>& args, bool withDir = true, const std::string& environment = "") {
        std::string line = environment + " " + quoted(std::string(LUMORIX_BINARY_DIR) + "/src/host/lumorix");
        auto add = [&line](const std::string& word) {
            line += ' ';
            line += word;
        };
        if (withDir) {
            add("--dir");
            add(quoted((dir_ / "show").string()));
        }
        for (auto& a : args) add(quoted(a));
        return shell(line);
    }

    // Runs a command line (shell words) with a home of its own, no standard
    // input, and what it prints kept.
    Outcome shell(const std::string& line) {
        // A home of its own: no settings file of the user's, nothing written there.
        std::string cmd = "env -u XDG_CONFIG_HOME -u XDG_PICTURES_DIR HOME=" + quoted((dir_ / "home").string()) + " " +
                          line + " </dev/null >" + quoted((dir_ / "out").string()) + " 2>" +
                          quoted((dir_ / "err").string());
        int raw = std::system(cmd.c_str());
        Outcome r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = slurp(dir_ / "out");
        r.err = slurp(dir_ / "err");
        return r;
    }

    fs::path dir_;
};

std::string fatalScreen(const std::string& header) {
    return header +
           "\nUnable to free all allocated memory and/or drivers.\n"
           "Press any key to (automatically) reboot your computer ...\n"
           "Rebooting... bye !\n";
}

// The start-up checks on machines that fail them: the fatal error screen as the
// terminal shows it, then the warm restart's status 64 + the code.
struct FailingMachine {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string screen;
};

TEST_F(HeadlessRun, StartUpChecksEndWithTheirFatalErrorScreen) {
    const FailingMachine cases[] = {
        {"no XMS driver",
         {"--xms-kb", "0"},
         64 + 12,
         fatalScreen("Error (12): No extended memory manager found. (try HIMEM.SYS, or QEMM386 [NOT EM\n"
                     "M386 !!!])")},
        {"no XMS on an 8086: XMS is tested first",
         {"--xms-kb", "0", "--cpu", "8086"},
         64 + 12,
         fatalScreen("Error (12): No extended memory manager found. (try HIMEM.SYS, or QEMM386 [NOT EM\n"
                     "M386 !!!])")},
        {"949 KB of XMS",
         {"--xms-kb", "949"},
         64 + 11,
         fatalScreen("Error (11): Not enough extended (XMS) memory. (1 meg free XMS required)")},
        {"no VGA", {"--display", "none"}, 64 + 9, fatalScreen("Error (9): No VGA found")},
        {"an 8086", {"--cpu", "8086"}, 64 + 15, fatalScreen("Error (15): Lumorix needs at least a 286 to run.")},
        // Values written the other GNU way.
        {"an 8086, --name=value",
         {"--cpu=8086"},
         64 + 15,
         fatalScreen("Error (15): Lumorix needs at least a 286 to run.")},
        {"no VGA, --name=value", {"--display=none", "--xms-kb=2048"}, 64 + 9, fatalScreen("Error (9): No VGA found")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto args = c.args;
        args.insert(args.begin(), {"--headless", "--keys", "Enter"});
        Outcome r = lumorix(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.screen);  // "XMS not supported!" is gone with the mode switch
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(HeadlessRun, NineHundredFiftyKilobytesPassTheMemoryTest) {
    // What comes after the checks (the setup screen, the show) needs more than an
    // empty folder; the memory test is passed all the same.
    Outcome r = lumorix({"--headless", "--xms-kb", "950", "--keys", "Enter"});
    EXPECT_EQ(r.out.find("Error (11)"), std::string::npos) << r.out;
    EXPECT_NE(r.status, 64 + 11);
}

TEST_F(HeadlessRun, WaitingForAKeyWithNoneLeftEndsWith125) {
    Outcome r = lumorix({"--headless", "--xms-kb", "0"});
    EXPECT_EQ(r.status, 125);
    EXPECT_NE(r.out.find("Press any key to (automatically) reboot your computer ..."), std::string::npos);
    EXPECT_EQ(r.out.find("Rebooting"), std::string::npos);
    EXPECT_EQ(r.err, "lumorix: waiting for a key, none left in the key script\n");
}

TEST_F(HeadlessRun, ATimedKeyArrivesAtItsTime) {
    Outcome r =
        lumorix({"--headless", "--xms-kb", "0", "--keys", "@2.5:Space", "--frame-log", (dir_ / "frames.log").string()});
    EXPECT_EQ(r.status, 64 + 12);
    // The fatal error screen waits for the key: about 2.5 s of retraces at 70 Hz.
    std::string log = slurp(dir_ / "frames.log");
    size_t lines = size_t(std::count(log.begin(), log.end(), '\n'));
    EXPECT_GE(lines, 170u);
    EXPECT_LE(lines, 180u);
}

// Bad options and key scripts: one line on standard error, nothing else, status 2.
TEST_F(HeadlessRun, BadOptionsAndKeyScriptsAreRefusedWithStatusTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--headless", "stray"},
        {"--headless", "--cpu", "586"},
        {"--headless", "--xms-kb"},
        {"--headless", "--xms-kb", "-1"},
        {"--headless", "--conventional-kb", "lots"},
        {"--headless", "--display", "cga"},
        {"--headless", "--sb", "220"},
        {"--headless", "--sb", "220,7,two"},
        {"--headless", "--vga-bus-mbps", "0"},
        {"--headless", "--max-seconds", "-3"},
        {"--headless", "--keys", "Enter,Foo"},
        {"--headless", "--keys", "@soon:Enter"},
        {"--headless", "--keys", "@1"},
        {"--headless", "--keys", "text:\xC3\xA9"},
        {"--headless", "--keys-file", "/nonexistent/keys.txt"},
        {"--headless", "--dir", "/nonexistent/folder"},
        {"--headless=yes"},
        {"--headless", "--cpu="},
        {"--headless", "--xms-kb=lots"},
        {"--headless", "--start-at", "soon"},
        {"--headless", "--start-at", "1:60"},
        {"--headless", "--end-at", "scene:0"},
        {"--headless", "--start-at", "1:00", "--end-at", "0:30"},
        {"--headless", "--start-at", "scene:3"},  // no show here, so no chapters
        {"--headless", "--fps", "0"},
        {"--headless", "--fps", "70.1"},
        {"--headless", "--record-size", "1920x1200"},
        {"--headless", "--record-quality", "best"},
        {"--headless", "--volume", "101"},
        {"--record", "show.avi"},
        // A loop needs an end in virtual time, and cannot be recorded or captured.
        {"--headless", "--loop"},
        {"--headless", "--loop", "--passes", "0"},
        {"--headless", "--passes", "2"},
        {"--headless", "--loop", "--passes", "2", "--capture", "frames"},
        {"--loop", "--record", "show.mp4"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (auto& a : args) joined += a + " ";
        SCOPED_TRACE(joined);
        Outcome r = lumorix(args, args.size() < 2 || args[1] != "--dir");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.err.rfind("lumorix: ", 0), 0u) << r.err;
    }
}

TEST_F(HeadlessRun, HelpAndVersion) {
    Outcome help = lumorix({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: lumorix", 0), 0u);
    EXPECT_NE(help.out.find("--capture DIR"), std::string::npos);
    Outcome version = lumorix({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_search(version.out, std::regex("^lumorix [0-9]+\\.[0-9]+\\.[0-9]+\nhosts: headless")))
        << version.out;
}

// A run in a window or into a video file is made by the host's own program,
// found beside lumorix or in its libexec folder and run with the same command
// line; without it, lumorix says the host is missing.
TEST_F(HeadlessRun, OtherHostsRunAsTheirOwnProgramsFoundBesideLumorixOrInLibexec) {
    fs::path bin = dir_ / "prefix" / "bin", libexec = bin / LUMORIX_HOST_PROGRAMS;
    fs::create_directories(bin);
    fs::create_directories(libexec);
    fs::copy_file(fs::path(LUMORIX_BINARY_DIR) / "src/host/lumorix", bin / "lumorix");
    auto run = [&](const std::string& args) { return shell(quoted((bin / "lumorix").string()) + " " + args); };
    // A stand-in for a host's program: says what it was given.
    auto standIn = [](const fs::path& p, int status) {
        std::ofstream(p) << "#!/bin/sh\necho \"$(basename \"$0\") $*\"\nexit " << status << "\n";
        fs::permissions(p, fs::perms::owner_all);
    };

    Outcome alone = run("--version");
    EXPECT_NE(alone.out.find("\nhosts: headless\n"), std::string::npos) << alone.out;
    Outcome noRecorder = run("--record x.mp4");
    EXPECT_EQ(noRecorder.status, 2);
    EXPECT_EQ(noRecorder.err, "lumorix: recording is not available in this build; try --headless\n");
    Outcome noWindow = run("--keys Enter");
    EXPECT_EQ(noWindow.status, 2);
    EXPECT_EQ(noWindow.err, "lumorix: no window host in this build; try --headless or --record FILE\n");

    standIn(bin / "lumorix-window", 41);
    standIn(libexec / "lumorix-record", 42);
    Outcome both = run("--version");
    EXPECT_NE(both.out.find("\nhosts: headless window record\n"), std::string::npos) << both.out;
    Outcome window = run("--keys 'Down,Enter' --scale 2");
    EXPECT_EQ(window.status, 41);
    EXPECT_EQ(window.out, "lumorix-window --keys Down,Enter --scale 2\n");
    Outcome record = run("--record x.mp4 --headless");
    EXPECT_EQ(record.status, 42) << "--record wins over --headless";
    EXPECT_EQ(record.out, "lumorix-record --record x.mp4 --headless\n");
    Outcome badOption = run("--record x.mp4 --cpu 68000");
    EXPECT_EQ(badOption.status, 2) << "options are checked before the host's program runs";
    EXPECT_EQ(badOption.out, "");

    // Installed, a host's program finds the show where lumorix does (from the
    // bin folder, not from its own).
    fs::path recorder = fs::path(LUMORIX_BINARY_DIR) / "src/host/lumorix-record";
    if (!fs::exists(recorder)) return;
    fs::copy_file(recorder, libexec / "lumorix-record", fs::copy_options::overwrite_existing);
    Outcome noShow = run("--record " + quoted((dir_ / "x.mkv").string()) + " --keys Enter");
    EXPECT_EQ(noShow.status, 2);
    EXPECT_NE(noShow.err.find("no show to play: none in " + (bin.parent_path() / "share/lumorix/show").string()),
              std::string::npos)
        << noShow.err;
}

// Refused before the program starts: one line on standard error, status 2.
TEST_F(HeadlessRun, NoShowOrABadSettingsFileIsOneLineAndStatusTwo) {
    // A copy of the executable with no show beside it, run without --dir.
    fs::create_directories(dir_ / "prefix/bin");
    fs::copy_file(std::string(LUMORIX_BINARY_DIR) + "/src/host/lumorix", dir_ / "prefix/bin/lumorix");
    std::string cmd = "cd " + quoted(dir_.string()) +
                      " && env -u XDG_CONFIG_HOME HOME=" + quoted((dir_ / "home").string()) +
                      " prefix/bin/lumorix --headless --keys Enter >out 2>err";
    int raw = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
    EXPECT_EQ(slurp(dir_ / "out"), "");
    EXPECT_EQ(slurp(dir_ / "err"), "lumorix: no show to play: none in " +
                                       (dir_ / "prefix/share/lumorix/show").string() +
                                       "; make one with \"lumorix-studio build DIR\" and play it with \"lumorix --dir "
                                       "DIR\"\n");

    // A bad line in the user's settings file stops every run, --dir or not.
    fs::create_directories(dir_ / "home/.config/lumorix");
    std::ofstream(dir_ / "home/.config/lumorix/lumorix.conf") << "volume = 50\nscale = big\n";
    Outcome r = lumorix({"--headless", "--keys", "Enter"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "lumorix: " + (dir_ / "home/.config/lumorix/lumorix.conf").string() +
                         ":2: bad value for --scale: big (1 to 16)\n");
}

// The program's DOS environment is the process's: a BLASTER with an IRQ the
// card cannot have is fatal error 17 once Change Sounds reads it (music off
// first, as the first run's detection left it on, then on again).
TEST_F(HeadlessRun, TheProgramSeesTheProcessEnvironment) {
    const fs::path show = fs::path(LUMORIX_BINARY_DIR) / "content" / "show";
    if (!fs::exists(show / "lumorix.dat")) GTEST_SKIP() << "this build made no datafiles (" << show << ")";
    for (const auto& f : fs::directory_iterator(show))
        if (f.path().filename() != "LUMORIX.CFG") fs::copy_file(f.path(), dir_ / "show" / f.path().filename());
    Outcome r = lumorix({"--headless", "--keys", "Down,Down,Enter,Down,Down,Enter,Space"}, true, "BLASTER='A220 I4'");
    EXPECT_EQ(r.status, 64 + 17);
    EXPECT_NE(r.out.find("Error (17): Illegal field in BLASTER environment string."), std::string::npos) << r.out;
}

uint32_t be32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint8_t(s[at + 3]);
}

// Captures: a PNG for each changed frame, in retrace order, the last one showing
// the screen as the program left it; the frame log has a line per retrace.
TEST_F(HeadlessRun, CaptureAndFrameLog) {
    fs::path cap = dir_ / "cap", log = dir_ / "frames.log";
    Outcome r = lumorix({"--headless", "--xms-kb", "0", "--keys", "@0.5:Enter", "--capture", cap.string(),
                         "--frame-log", log.string()});
    ASSERT_EQ(r.status, 64 + 12);

    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(cap)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 2u);  // "XMS not supported!", the error screen, its last line
    ASSERT_LE(names.size(), 4u);
    const std::regex name("frame-([0-9]{8})\\.png");
    for (auto& n : names) {
        EXPECT_TRUE(std::regex_match(n, name)) << n;
        std::string png = slurp(cap / n);
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(png.substr(1, 3), "PNG");
        EXPECT_EQ(be32(png, 16), 720u);  // text mode: 80 cells of 9 dots
        EXPECT_EQ(be32(png, 20), 400u);  // 25 rows of 16 lines
    }

    std::ifstream in(log);
    const std::regex line("([0-9]+) ([0-9]+) (03|13) ([0-9a-f]{16})");
    uint64_t expectRetrace = 1;
    int64_t lastTime = -1;
    std::set<std::string> hashes;
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        EXPECT_EQ(std::stoull(m[1]), expectRetrace++);
        int64_t t = std::stoll(m[2]);
        EXPECT_GT(t, lastTime);
        lastTime = t;
        hashes.insert(m[4]);
    }
    EXPECT_GE(expectRetrace, 35u);  // half a second at 70 Hz
    // Every distinct frame but the last (the screen left at the end, which no
    // retrace showed) was captured once.
    EXPECT_EQ(hashes.size() + 1, names.size());
}

// The chapters of the tiny show, from --list-chapters: name, first retrace.
std::vector<std::pair<std::string, uint64_t>> chapterLines(const std::string& out) {
    std::vector<std::pair<std::string, uint64_t>> lines;
    std::istringstream in(out);
    const std::regex line("(opening|scene [1-8]|credits|end) +([0-9]+) +([0-9]+\\.[0-9]{3})  ([0-9]+:[0-9]{2}).*");
    std::string l;
    std::getline(in, l);  // the heading
    while (std::getline(in, l)) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(l, m, line)) << l;
        if (m.size() > 2) lines.emplace_back(m[1], std::stoull(m[2]));
    }
    return lines;
}

TEST_F(HeadlessRun, ListsTheChaptersAndCapturesOneScene) {
    show_fixture::writeShow(dir_ / "show", true);
    Outcome list = lumorix({"--list-chapters"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.err.find("typing Enter"), std::string::npos) << list.err;
    auto chapters = chapterLines(list.out);
    ASSERT_EQ(chapters.size(), 11u) << list.out;
    EXPECT_EQ(chapters[0].first, "opening");
    EXPECT_EQ(chapters[8].first, "scene 8");
    EXPECT_EQ(chapters[9].first, "credits");
    EXPECT_EQ(chapters[10].first, "end");
    EXPECT_NE(list.out.find("(status 0)"), std::string::npos);

    // From scene 8 on: nothing before its first frame, alone up to where the
    // credits begin, else to the end of the run.
    struct Case {
        std::vector<std::string> end;
        uint64_t until;  // the first retrace not written
    };
    const Case cases[] = {{{"--end-at", "credits"}, chapters[9].second}, {{}, chapters[10].second + 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end.empty() ? "to the end" : "to the credits");
        fs::path cap = dir_ / "cap";
        fs::remove_all(cap);
        std::vector<std::string> args{"--headless", "--keys",      "Enter",
                                      "--start-at", "scene:8",     "--capture",
                                      cap.string(), "--frame-log", (dir_ / "frames.log").string()};
        args.insert(args.end(), c.end.begin(), c.end.end());
        Outcome r = lumorix(args);
        ASSERT_EQ(r.status, 0) << r.err;
        if (!c.end.empty()) {
            EXPECT_EQ(r.out, "");  // text mode again, and nothing on it
        }
        std::vector<uint64_t> captured;
        for (auto& e : fs::directory_iterator(cap))
            captured.push_back(std::stoull(e.path().filename().string().substr(6, 8)));
        std::sort(captured.begin(), captured.end());
        ASSERT_FALSE(captured.empty());
        EXPECT_EQ(captured.front(), chapters[8].second);
        // The last capture is the screen as the run left it, numbered as the
        // retrace after the last one when the run ran to its end.
        EXPECT_LT(captured.back(), c.end.empty() ? c.until + 1 : c.until);
        std::string log = slurp(dir_ / "frames.log");
        EXPECT_EQ(size_t(std::count(log.begin(), log.end(), '\n')), c.until - chapters[8].second);
        EXPECT_EQ(log.rfind(std::to_string(chapters[8].second) + " ", 0), 0u) << log.substr(0, 80);
    }
}

// --loop: the frame log and the WAV file hold each pass in turn, each as a plain
// run from the same start to the same end writes them; the screen left is the
// last pass's end.
TEST_F(HeadlessRun, ALoopWritesEachPassAsAPlainRunWouldInTurn) {
    show_fixture::writeShow(dir_ / "show", true);
    auto outputs = [this](const std::string& name) {
        return std::vector<std::string>{"--frame-log", (dir_ / (name + ".log")).string(), "--wav",
                                        (dir_ / (name + ".wav")).string()};
    };
    struct Case {
        const char* what;
        std::vector<std::string> loop, plain;
    };
    const Case cases[] = {
        {"to the next chapter", {"--start-at", "scene:8"}, {"--start-at", "scene:8", "--end-at", "credits"}},
        {"to the end of the show", {"--start-at", "credits"}, {"--start-at", "credits"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> plain{"--headless", "--keys", "Enter"}, loop = plain;
        plain.insert(plain.end(), c.plain.begin(), c.plain.end());
        auto o = outputs("plain");
        plain.insert(plain.end(), o.begin(), o.end());
        Outcome one = lumorix(plain);
        ASSERT_EQ(one.status, 0) << one.err;
        loop.insert(loop.end(), c.loop.begin(), c.loop.end());
        loop.insert(loop.end(), {"--loop", "--passes", "3"});
        o = outputs("loop");
        loop.insert(loop.end(), o.begin(), o.end());
        Outcome three = lumorix(loop);
        ASSERT_EQ(three.status, 0) << three.err;
        EXPECT_EQ(three.out, one.out);
        EXPECT_EQ(three.err, one.err);
        std::string log = slurp(dir_ / "plain.log");
        ASSERT_FALSE(log.empty());
        EXPECT_TRUE(slurp(dir_ / "loop.log") == log + log + log);
        std::string wav = slurp(dir_ / "plain.wav"), wavs = slurp(dir_ / "loop.wav");
        ASSERT_GT(wav.size(), 44u);
        std::string samples = wav.substr(44);
        EXPECT_TRUE(wavs.substr(44) == samples + samples + samples);
    }
    // Without a key script a headless loop gets past the setup screen as a
    // start point does: Enter, said once.
    Outcome r = lumorix({"--headless", "--loop", "--passes", "2", "--end-at", "scene:1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "lumorix: no key script: typing Enter at the setup screen so that the show runs (--keys sets "
              "another)\n");
}

// --trace: one line an event, of the categories asked for, from the retrace the
// run is shown from on; a bad list or a missing file is a bad request.
TEST_F(HeadlessRun, TracesTheCategoriesAskedForFromWhereTheRunIsShown) {
    show_fixture::writeShow(dir_ / "show", true);
    const std::regex line(" *([0-9]+) +[0-9]+\\.[0-9]{6} (dos|xms) +\\S.*");
    struct Case {
        std::vector<std::string> args;
        uint64_t from;  // no line before this retrace
    };
    Outcome list = lumorix({"--list-chapters"});
    auto chapters = chapterLines(list.out);
    ASSERT_GT(chapters.size(), 3u) << list.out;
    const Case cases[] = {
        {{"--trace", "dos,xms", (dir_ / "t.log").string()}, 0},
        {{"--trace=xms,dos", (dir_ / "t.log").string(), "--start-at", "scene:2"}, chapters[2].second},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--headless", "--keys", "Enter"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = lumorix(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::ifstream in(dir_ / "t.log");
        std::string l;
        size_t lines = 0, opens = 0, moves = 0;
        uint64_t last = 0;
        while (std::getline(in, l)) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(l, m, line)) << l;
            uint64_t retrace = std::stoull(m[1]);
            EXPECT_GE(retrace, std::max(last, c.from)) << l;
            last = retrace;
            ++lines;
            opens += l.find(" open \"") != std::string::npos;
            moves += l.find(" 0Bh move ") != std::string::npos;
        }
        EXPECT_GT(opens, 0u);
        EXPECT_GT(moves, 0u);
        EXPECT_GT(lines, opens + moves);
    }
    struct Bad {
        std::vector<std::string> args;
        const char* says;
    };
    const Bad bad[] = {
        {{"--trace", "dos"}, "--trace needs two words"},
        {{"--trace", "dos,disk", "t.log"}, "bad value for --trace: disk"},
        {{"--trace", "dos", ""}, "--trace needs a file name"},
    };
    for (const Bad& b : bad) {
        std::vector<std::string> args{"--headless", "--keys", "Enter"};
        args.insert(args.end(), b.args.begin(), b.args.end());
        Outcome r = lumorix(args);
        EXPECT_EQ(r.status, 2) << b.says;
        EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
    }
}

}  // namespace
