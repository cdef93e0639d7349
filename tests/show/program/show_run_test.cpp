#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "pc/frame_hash.h"
#include "pc/ports_and_modes.h"
#include "show/base/skip_keys.h"
#include "show/program/program.h"
#include "show_run.h"
#include "support/bios_text.h"
#include "support/frame_png.h"
#include "support/golden.h"

using show_test::ShowOptions;
using show_test::TestMachine;

namespace {

using testing_support::IndexedFrame;

// A whole run from the setup screen (Enter chooses "Run Demo") to the end.
struct WholeRun {
    pc::ProgramEnd end;
    std::vector<uint64_t> frames;  // the hash of every frame, as --frame-log writes it
    size_t firstGraphics = 0;      // the first frame in mode 13h
    std::vector<int16_t> audio;
    double seconds = 0;
};

WholeRun runWhole(TestMachine& t, const ShowOptions& o, std::vector<std::string> keys = {"Enter"},
                  std::function<void(const pc::FrameView&, uint64_t)> watch = nullptr) {
    show_test::writeShowFiles(t, o);
    for (auto& k : keys) t.host().typed.push_back(k);
    WholeRun run;
    t.host().onFrame = [&run, &watch](const pc::FrameView& f) {
        if (f.mode == pc::videoMode::kGraphics && run.firstGraphics == 0) run.firstGraphics = run.frames.size();
        run.frames.push_back(pc::hashFrame(f));
        if (watch) watch(f, run.frames.back());
    };
    run.end = show::runProgram(t.m());
    run.audio = t.host().audio_;
    run.seconds = show_test::seconds(t.m().clock().now());
    return run;
}

// The stages of a whole show: the stretches of frames between black screens
// (mode 13h with a DAC all 0), from the switch to mode 13h on, and the text
// screen at the end. Each keeps a checkpoint frame, its 97th (past any
// fade-in), or its last when it is shorter, and a hash of all its frames.
struct Stage {
    std::string name;
    uint64_t firstRetrace = 0, lastRetrace = 0;
    size_t frames = 0;
    uint64_t checkpointRetrace = 0, checkpointHash = 0;
    uint8_t mode = 0;
    IndexedFrame checkpoint;  // mode 13h only
    uint64_t all = 0;

    std::string line() const {
        char text[160];
        std::snprintf(text, sizeof text, "%-20s retraces %llu-%llu  checkpoint %llu %02X %016llx  all %016llx\n",
                      name.c_str(), static_cast<unsigned long long>(firstRetrace),
                      static_cast<unsigned long long>(lastRetrace), static_cast<unsigned long long>(checkpointRetrace),
                      unsigned(mode), static_cast<unsigned long long>(checkpointHash),
                      static_cast<unsigned long long>(all));
        return text;
    }
};

constexpr size_t kCheckpointFrame = 96;

// The names of the stages in the order the script runs them: the switch to mode
// 13h shows one frame of the old palette before the first black screen.
std::vector<std::string> stageNames() {
    std::vector<std::string> names = {"mode-switch", "opening-picture-1", "opening-picture-2", "opening-picture-3"};
    for (int s = 1; s <= 8; ++s) {
        names.push_back("scene-" + std::to_string(s) + "-loading");
        names.push_back("scene-" + std::to_string(s));
    }
    names.push_back("credits");
    return names;
}

class StageSplitter {
public:
    void frame(const pc::FrameView& f, uint64_t hash) {
        if (f.mode == pc::videoMode::kGraphics) seenGraphics_ = true;
        if (!seenGraphics_) return;
        if (retraces.empty()) firstRetrace = f.retrace;
        retraces.push_back(uint16_t(hash));
        bool black =
            f.mode == pc::videoMode::kGraphics && std::all_of(f.dac, f.dac + 768, [](uint8_t c) { return c == 0; });
        if (black) {
            open_ = false;
            return;
        }
        if (!open_ || (f.mode == pc::videoMode::kText) != (stages.back().mode == pc::videoMode::kText)) {
            open_ = true;
            Stage s;
            size_t n = stages.size();
            s.name = f.mode == pc::videoMode::kText ? "closing-text-screen"
                     : n < names_.size()            ? names_[n]
                                                    : "part-" + std::to_string(n + 1);
            s.firstRetrace = f.retrace;
            stages.push_back(std::move(s));
        }
        Stage& s = stages.back();
        if (s.frames <= kCheckpointFrame) {
            s.checkpointRetrace = f.retrace;
            s.checkpointHash = hash;
            s.mode = f.mode;
            if (f.mode == pc::videoMode::kGraphics) {
                s.checkpoint.pixels.assign(f.pixels, f.pixels + 64000);
                std::copy(f.dac, f.dac + 768, s.checkpoint.dac.begin());
            }
        }
        ++s.frames;
        s.lastRetrace = f.retrace;
        s.all = pc::hashBytes(reinterpret_cast<const uint8_t*>(&hash), sizeof hash, s.all);
    }
    std::vector<Stage> stages;
    // Every frame's hash, cut to 16 bits, from the switch to mode 13h on.
    uint64_t firstRetrace = 0;
    std::vector<uint16_t> retraces;

private:
    std::vector<std::string> names_ = stageNames();
    bool seenGraphics_ = false, open_ = false;
};

const char kGoldenName[] = "show/whole_show.txt";
const char kGoldenFrames[] = "show/whole_show";  // the checkpoint frames, one PNG a stage
// Each frame's hash cut to 16 bits, little-endian, from the switch to mode 13h
// on: where a run that differs first differs.
const char kGoldenRetraces[] = "show/whole_show_retraces.bin";

// "the first retrace that differs: N" between the golden run's frames and this
// run's (nothing when they are the same).
std::string firstDifference(const std::vector<uint16_t>& want, const std::vector<uint16_t>& got, uint64_t first) {
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
    if (i == want.size() && i == got.size()) return {};
    std::string out = "the first retrace that differs from the golden run: " + std::to_string(first + i);
    if (i == want.size()) out += " (the golden run had ended)";
    else if (i == got.size()) out += " (this run had ended)";
    return out;
}

std::string goldenText(const std::vector<Stage>& stages, size_t frames) {
    std::string out =
        "# A whole show on the tests' tiny datafiles, music off, from the switch to mode\n"
        "# 13h: a line per stage (the frames between two black screens), with its first\n"
        "# and last retrace, its checkpoint frame (the 97th, or the last when it is\n"
        "# shorter: retrace, mode and hash as --frame-log writes them) and a hash of all\n"
        "# its frames. whole_show/STAGE.png is each checkpoint frame. LUMORIX_UPDATE_GOLDEN=1\n"
        "# remakes them.\n";
    out += "frames " + std::to_string(frames) + "\n";
    for (const Stage& s : stages) out += s.line();
    return out;
}

// Checks the run's stages against the golden file; at a stage that differs,
// the expected and the actual checkpoint frames go to test-output as PNGs.
void expectStagesMatch(const StageSplitter& run, size_t frames) {
    namespace fs = std::filesystem;
    const std::vector<Stage>& stages = run.stages;
    const fs::path text = testing_support::goldenPath(kGoldenName);
    const fs::path pictures = testing_support::goldenPath(kGoldenFrames);
    const fs::path retraces = testing_support::goldenPath(kGoldenRetraces);
    if (testing_support::updatingGolden()) {
        fs::remove_all(pictures);
        fs::create_directories(pictures);
        std::ofstream(text) << goldenText(stages, frames);
        std::ofstream bin(retraces, std::ios::binary);
        for (uint16_t h : run.retraces) bin.put(char(h & 0xFF)).put(char(h >> 8));
        for (const Stage& s : stages) {
            if (s.mode != pc::videoMode::kGraphics) continue;
            ASSERT_TRUE(testing_support::writeFramePng((pictures / (s.name + ".png")).string(), s.checkpoint));
        }
        return;
    }
    std::ifstream in(text);
    ASSERT_TRUE(in) << "no golden file; run with LUMORIX_UPDATE_GOLDEN=1 to make " << text;
    std::map<std::string, std::string> expected;
    std::string expectedFrames;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("frames ", 0) == 0) expectedFrames = line.substr(7);
        else expected[line.substr(0, line.find(' '))] = line + "\n";
    }
    // Where the run first differs, said with the first failure.
    std::vector<uint16_t> goldenRetraces;
    {
        std::ifstream bin(retraces, std::ios::binary);
        for (int lo, hi; (lo = bin.get()) != EOF && (hi = bin.get()) != EOF;)
            goldenRetraces.push_back(uint16_t(lo | (hi << 8)));
    }
    const std::string differs = firstDifference(goldenRetraces, run.retraces, run.firstRetrace);
    EXPECT_EQ(differs, "") << "against " << retraces;
    EXPECT_EQ(expectedFrames, std::to_string(frames)) << "frames from the switch to mode 13h, against " << text;
    EXPECT_EQ(expected.size(), stages.size()) << "stages, against " << text;
    const fs::path out = testing_support::testOutputDir("whole_show");
    for (const Stage& s : stages) {
        auto it = expected.find(s.name);
        if (it == expected.end()) {
            ADD_FAILURE() << "stage " << s.name << " is not in " << text << ":\n" << s.line();
            continue;
        }
        if (it->second == s.line()) continue;
        std::string where;
        if (s.mode == pc::videoMode::kGraphics) {
            fs::path want = out / (s.name + "-expected.png"), got = out / (s.name + "-actual.png"),
                     difference = out / (s.name + "-difference.png");
            std::error_code ec;
            fs::copy_file(pictures / (s.name + ".png"), want, fs::copy_options::overwrite_existing, ec);
            testing_support::writeFramePng(got.string(), s.checkpoint);
            IndexedFrame expectedFrame;
            testing_support::readFramePng(want.string(), expectedFrame);
            testing_support::FrameDifference d = testing_support::frameDifference(expectedFrame, s.checkpoint);
            testing_support::writeFramePng(difference.string(), d.image);
            where = "\nits checkpoint frame, expected and actual: " + want.string() + " " + got.string() + "\n" +
                    std::to_string(d.pixels) + " of its 64000 pixels differ (in red: " + difference.string() + ")";
        }
        if (!differs.empty()) where += "\n" + differs;
        ADD_FAILURE() << "stage " << s.name << " differs from " << text << "\nexpected: " << it->second
                      << "actual:   " << s.line() << where;
    }
    // The pictures are the frames the file names.
    for (const Stage& s : stages) {
        if (s.mode != pc::videoMode::kGraphics) continue;
        IndexedFrame f;
        ASSERT_TRUE(testing_support::readFramePng((pictures / (s.name + ".png")).string(), f)) << s.name;
        pc::FrameView v;
        v.mode = pc::videoMode::kGraphics;
        v.pixels = f.pixels.data();
        v.dac = f.dac.data();
        auto it = expected.find(s.name);
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(pc::hashFrame(v)));
        bool named = it != expected.end() && it->second.find(hash) != std::string::npos;
        EXPECT_TRUE(named) << pictures / (s.name + ".png") << " is not the checkpoint frame its line names";
    }
}

TEST(WholeShow, RunsFromSetupToExitZeroAndLeavesTheMachineAsFound) {
    TestMachine t;
    const auto dacBefore = t.m().vga().dac();
    const pc::FarPtr vector9 = t.m().getVector(9);
    StageSplitter stages;
    WholeRun run =
        runWhole(t, ShowOptions{}, {"Enter"}, [&stages](const pc::FrameView& f, uint64_t h) { stages.frame(f, h); });
    ASSERT_EQ(run.end.status, 0) << run.end.message;
    EXPECT_EQ(t.m().vga().mode(), pc::videoMode::kText);
    EXPECT_TRUE(t.m().vga().dac() == dacBefore);
    EXPECT_EQ(t.m().getVector(9), vector9);
    EXPECT_EQ(t.m().heap().blockCount(), 0u);
    EXPECT_EQ(t.m().heap().used(), 0u);
    EXPECT_EQ(t.m().xms().handlesInUse(), 0u);
    EXPECT_EQ(t.m().xms().totalFreeKb(), t.m().settings().xmsKb);
    EXPECT_EQ(t.m().voiceDriver().calls(), 0u);  // music off: no driver is loaded or called
    for (const std::string& line : t.screenLines()) EXPECT_EQ(line, std::string(80, ' '));
    // Opening 12.5 s; eight scenes of 3.3 s loading (0.65 s of it reading,
    // decoding and storing the frames on the 386), 600 steps (8.6 s, scene 8
    // twice that), captions of 13 to 29 s and a 0.9 s teardown; credits 20.5 s.
    EXPECT_NEAR(run.seconds, 316.0, 3.0);

    // From the switch to mode 13h on: the setup screen before it is not this show's.
    expectStagesMatch(stages, run.frames.size() - run.firstGraphics);
}

// A run leaves nothing behind for the next: after a run cut short in the middle
// of a scene (datafile open, frames stored, samples loaded), a second run on a
// new machine shows what a first run shows.
TEST(WholeShow, ARunAfterOneCutShortShowsTheSameFrames) {
    WholeRun first;
    {
        TestMachine t;
        first = runWhole(t, ShowOptions{});
    }
    {
        pc::Settings s;
        s.xmsHandles = 29;  // error 13 when the first scene stores its 30th frame
        TestMachine cut(s);
        show_test::writeShowFiles(cut);
        cut.type({"Enter", "Enter"});
        ASSERT_EQ(show::runProgram(cut.m()).status, 64 + 13);
    }
    TestMachine again;
    WholeRun second = runWhole(again, ShowOptions{});
    ASSERT_EQ(second.end.status, 0) << second.end.message;
    EXPECT_TRUE(second.frames == first.frames);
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
    // fade-ins of the eight first frames, and the reading and decoding of the
    // closing picture before the credits' music starts.
    EXPECT_EQ(longSilences(on.audio, 30, loud.m().settings().audioRateHz), 9);
    EXPECT_FALSE(loud.m().voiceDriver().outputRunning());
    EXPECT_EQ(loud.m().heap().blockCount(), 0u);

    // What the card played, as a checksum beside its length: the same on every run.
    std::ostringstream got;
    got << "# The whole show on the tests' tiny datafiles, music on: what the card played,\n"
           "# its sample count and a hash of its bytes as --wav writes them after the\n"
           "# header. LUMORIX_UPDATE_GOLDEN=1 remakes it.\n"
        << "samples " << on.audio.size() << "\nhash " << std::hex << show_test::hashAudio(on.audio) << std::dec << "\n";
    const std::string path = testing_support::goldenPath("show/whole_show_audio.txt").string();
    if (testing_support::updatingGolden()) {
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

INSTANTIATE_TEST_SUITE_P(Failures, ShowFatalTest,
                         ::testing::Values(
                             // Still in text mode, after the setup screen and the handler's installation.
                             FatalCase{"MissingMainDatafile", 64 + 2, "Error (2): Bad or missing data file", 0, nullptr,
                                       [](TestMachine& t) { std::filesystem::remove(t.dir() / "lumorix.dat"); }},
                             FatalCase{"MissingAnimationDatafile", 64 + 2, "Error (2): Bad or missing data file", 0,
                                       nullptr,
                                       [](TestMachine& t) { std::filesystem::remove(t.dir() / "lumorix5.dat"); }},
                             // A scene sample too large for what the heap has left.
                             FatalCase{"ChunkLargerThanTheHeapCanGive", 64 + 1, "Error (1): Not enough RAM.", 30,
                                       [](pc::Settings& s) { s.conventionalKb = 180; },
                                       [](TestMachine& t) {
                                           std::vector<show_fixture::Bytes> chunks;
                                           for (int k = 1; k <= 30; ++k)
                                               chunks.push_back(show_fixture::frameChunk(3, k));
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
    // The message is on the screen the user sees: the BIOS drew it into mode 13h
    // over the loading background, at the top left.
    pc::FrameView last = t.m().frame();
    ASSERT_EQ(last.mode, pc::videoMode::kGraphics);
    EXPECT_EQ(testing_support::biosTextRow(last.pixels, 0).substr(0, 20), "Runtime error 100 at");
}

}  // namespace
