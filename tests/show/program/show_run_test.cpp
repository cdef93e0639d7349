#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "show/base/skip_keys.h"
#include "show/program/program.h"
#include "show_run.h"

using show_test::ShowOptions;
using show_test::TestMachine;

namespace {

// A whole run from the setup screen (Enter chooses "Run Demo") to the end.
struct WholeRun {
    pc::ProgramEnd end;
    std::vector<uint64_t> frames;  // the hash of every frame
    size_t firstGraphics = 0;      // the first frame in mode 13h
    std::vector<int16_t> audio;
    double seconds = 0;
};

WholeRun runWhole(TestMachine& t, const ShowOptions& o, std::vector<std::string> keys = {"Enter"}) {
    show_test::writeShowFiles(t, o);
    for (auto& k : keys) t.host().typed.push_back(k);
    WholeRun run;
    t.host().onFrame = [&run](const pc::FrameView& f) {
        if (f.mode == 0x13 && run.firstGraphics == 0) run.firstGraphics = run.frames.size();
        run.frames.push_back(show_test::frameHash(f));
    };
    run.end = show::runProgram(t.m());
    run.audio = t.host().audio_;
    run.seconds = show_test::seconds(t.m().clock().now());
    return run;
}

std::string goldenPath() { return std::string(LUMORIX_SOURCE_DIR) + "/tests/golden/show/whole_show.txt"; }

// Every 256th frame hash and the last, with the frame count.
std::string checkpoints(const std::vector<uint64_t>& frames) {
    std::ostringstream out;
    out << "# A whole show on the tests' tiny datafiles, music off, from the switch to\n"
           "# mode 13h: every 256th frame's hash and the last. LUMORIX_UPDATE_GOLDEN=1 remakes it.\n";
    out << "frames " << frames.size() << "\n";
    for (size_t i = 0; i < frames.size(); ++i)
        if (i % 256 == 0 || i + 1 == frames.size()) out << i << " " << std::hex << frames[i] << std::dec << "\n";
    return out.str();
}

TEST(WholeShow, RunsFromSetupToExitZeroAndLeavesTheMachineAsFound) {
    TestMachine t;
    const auto dacBefore = t.m().vga().dac();
    const pc::FarPtr vector9 = t.m().getVector(9);
    WholeRun run = runWhole(t, ShowOptions{});
    ASSERT_EQ(run.end.status, 0) << run.end.message;
    EXPECT_EQ(t.m().vga().mode(), 0x03);
    EXPECT_TRUE(t.m().vga().dac() == dacBefore);
    EXPECT_EQ(t.m().getVector(9), vector9);
    EXPECT_EQ(t.m().heap().blockCount(), 0u);
    EXPECT_EQ(t.m().heap().used(), 0u);
    EXPECT_EQ(t.m().xms().handlesInUse(), 0u);
    EXPECT_EQ(t.m().xms().totalFreeKb(), t.m().settings().xmsKb);
    EXPECT_EQ(t.m().voiceDriver().calls(), 0u);  // music off: no driver is loaded or called
    for (const std::string& line : t.screenLines()) EXPECT_EQ(line, std::string(80, ' '));
    // Opening 12.4 s; eight scenes of 2.7 s loading, 600 steps (8.6 s, scene 8
    // twice that), captions of 13 to 29 s and a 0.9 s teardown; credits 20.5 s.
    EXPECT_NEAR(run.seconds, 310.0, 3.0);

    // From the switch to mode 13h on: the setup screen before it is not this show's.
    const std::string got = checkpoints(std::vector<uint64_t>(run.frames.begin() + run.firstGraphics, run.frames.end()));
    if (std::getenv("LUMORIX_UPDATE_GOLDEN")) {
        std::ofstream(goldenPath()) << got;
    } else {
        std::ifstream in(goldenPath());
        ASSERT_TRUE(in) << "no golden file; run with LUMORIX_UPDATE_GOLDEN=1 to make " << goldenPath();
        std::stringstream want;
        want << in.rdbuf();
        EXPECT_EQ(got, want.str()) << "frame checkpoints differ from " << goldenPath();
    }
}

// Silences in the audio longer than `ms`.
int longSilences(const std::vector<int16_t>& audio, double ms, uint32_t rateHz) {
    const size_t limit = size_t(ms * rateHz / 1000);
    int count = 0;
    size_t run = 0;
    bool started = false;
    for (int16_t s : audio) {
        if (s != 0) {
            if (started && run > limit) ++count;
            run = 0;
            started = true;
        } else {
            ++run;
        }
    }
    return count;
}

TEST(WholeShow, MusicOnAndOffGiveTheSameFrames) {
    TestMachine quiet, loud;
    ShowOptions withMusic;
    withMusic.music = true;
    WholeRun off = runWhole(quiet, ShowOptions{});
    WholeRun on = runWhole(loud, withMusic);
    ASSERT_EQ(off.end.status, 0);
    ASSERT_EQ(on.end.status, 0) << on.end.message;
    // The setup screen shows the card's settings only with music on; from the
    // switch to mode 13h on, every frame is the same.
    ASSERT_GT(off.firstGraphics, 0u);
    std::vector<uint64_t> showOff(off.frames.begin() + off.firstGraphics, off.frames.end());
    std::vector<uint64_t> showOn(on.frames.begin() + on.firstGraphics, on.frames.end());
    EXPECT_TRUE(showOn == showOff);
    EXPECT_TRUE(std::all_of(off.audio.begin(), off.audio.end(), [](int16_t s) { return s == 0; }));
    // Every sample is restarted within one step of its end: the longest step is
    // scene 8's, two retraces (28.5 ms). The only longer silences are the silent
    // fade-ins of the eight first frames.
    EXPECT_EQ(longSilences(on.audio, 30, loud.m().settings().audioRateHz), 8);
    EXPECT_FALSE(loud.m().voiceDriver().outputRunning());
    EXPECT_EQ(loud.m().heap().blockCount(), 0u);

    // What the card played, as a checksum beside its length: the same on every run.
    std::ostringstream got;
    got << "# The whole show on the tests' tiny datafiles, music on: what the card played.\n"
           "# LUMORIX_UPDATE_GOLDEN=1 remakes it.\n"
        << "samples " << on.audio.size() << "\nhash " << std::hex
        << show_test::hashAudio(on.audio) << std::dec << "\n";
    const std::string path = std::string(LUMORIX_SOURCE_DIR) + "/tests/golden/show/whole_show_audio.txt";
    if (std::getenv("LUMORIX_UPDATE_GOLDEN")) {
        std::ofstream(path) << got.str();
    } else {
        std::ifstream in(path);
        ASSERT_TRUE(in) << "no golden file; run with LUMORIX_UPDATE_GOLDEN=1 to make " << path;
        std::stringstream want;
        want << in.rdbuf();
        EXPECT_EQ(got.str(), want.str()) << "the audio differs from " << path;
    }
}

struct FatalCase {
    const char* name;
    int status;
    const char* message;
    size_t xmsHandles;  // frames stored when the run ended
    std::function<void(pc::Settings&)> settings;
    std::function<void(TestMachine&)> files;
};

class ShowFatalTest : public ::testing::TestWithParam<FatalCase> {};

// The fatal error screen gives the keyboard back before it waits: the second
// Enter reaches it and the machine restarts with the code.
TEST_P(ShowFatalTest, EndsWithTheCodeAfterTheKeyIsRead) {
    pc::Settings s;
    if (GetParam().settings) GetParam().settings(s);
    TestMachine t(s);
    const pc::FarPtr vector9 = t.m().getVector(9);
    show_test::writeShowFiles(t);
    if (GetParam().files) GetParam().files(t);
    t.type({"Enter", "Enter"});
    pc::ProgramEnd end = show::runProgram(t.m());
    EXPECT_EQ(end.status, GetParam().status) << end.message;
    EXPECT_EQ(t.m().getVector(9), vector9);
    bool found = false;
    for (const std::string& line : t.screenLines()) found |= line.find(GetParam().message) != std::string::npos;
    EXPECT_TRUE(found) << GetParam().message;
    EXPECT_EQ(t.m().xms().handlesInUse(), GetParam().xmsHandles);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ShowFatalTest,
    ::testing::Values(
        // Still in text mode, after the setup screen and the handler's installation.
        FatalCase{"MissingMainDatafile", 64 + 2, "Error (2): Bad or missing data file", 0, nullptr,
                  [](TestMachine& t) { std::filesystem::remove(t.dir() / "lumorix.dat"); }},
        FatalCase{"MissingAnimationDatafile", 64 + 2, "Error (2): Bad or missing data file", 0, nullptr,
                  [](TestMachine& t) { std::filesystem::remove(t.dir() / "lumorix5.dat"); }},
        // A scene sample too large for what the heap has left.
        FatalCase{"ChunkLargerThanTheHeapCanGive", 64 + 1, "Error (1): Not enough RAM.", 30,
                  [](pc::Settings& s) { s.conventionalKb = 180; },
                  [](TestMachine& t) {
                      std::vector<show_fixture::Bytes> chunks;
                      for (int k = 1; k <= 30; ++k) chunks.push_back(show_fixture::frameChunk(3, k));
                      chunks.push_back(show_fixture::voiceSample(65000));
                      t.writeFile("lumorix3.dat", show_fixture::datafile(chunks));
                  }},
        FatalCase{"FewerThan30XmsHandles", 64 + 13, "Error (13): XMS Error : 161", 29,
                  [](pc::Settings& s) { s.xmsHandles = 29; }, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A run-time error stop after the keyboard handler is in place puts vector 9 back
// and silences the card before the program ends.
TEST(WholeShow, RuntimeStopsReleaseTheKeyboardAndTheVoiceOutput) {
    TestMachine t;
    const pc::FarPtr vector9 = t.m().getVector(9);
    ShowOptions withMusic;
    withMusic.music = true;
    show_test::writeShowFiles(t, withMusic);
    show_fixture::Bytes cut = show_fixture::animationDatafile(2);
    cut.resize(cut.size() / 2);  // ends inside a frame chunk
    t.writeFile("lumorix2.dat", cut);
    t.type({"Enter"});
    pc::ProgramEnd end = show::runProgram(t.m());
    EXPECT_EQ(end.status, 100);
    EXPECT_EQ(t.m().getVector(9), vector9);
    EXPECT_FALSE(t.m().voiceDriver().outputRunning());
}

}  // namespace
