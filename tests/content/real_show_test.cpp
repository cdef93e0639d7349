// The show on the datafiles the build makes, run once with music: it runs to its
// end within its heap budget, and what the card plays has no holes, no steps at
// its joins, no DC and no clipping; each piece keeps the loudness its score
// asks for and is cut where the studio measures it (content/show_script.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <functional>
#include <memory>

#include "content/captions.h"
#include "content/loudness.h"
#include "content/music.h"
#include "content/show_script.h"
#include "pc/voice_driver.h"
#include "show/program/program.h"
#include "show/sound/music.h"
#include "show_support/test_machine.h"

namespace fs = std::filesystem;

namespace {

// A stretch of exact silence in the card's output, in output samples.
struct Silence {
    size_t from = 0, length = 0;
};

// A start (function 6) or stop (function 8) of the voice driver.
struct DriverCall {
    pc::Nanoseconds time = 0;
    uint16_t function = 0;
};

// A piece of music as the show plays it: from its first start after a stop
// (or the first of all) to the next stop, which cuts it.
struct Piece {
    std::string name;
    pc::Nanoseconds start = 0, cut = 0;
};

class RealShow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const fs::path show = fs::path(LUMORIX_BINARY_DIR) / "content" / "show";
        if (!fs::exists(show / "lumorix.dat")) return;
        machine_ = std::make_unique<testing_support::TestMachine>();  // 560 KB heap, a Sound Blaster at 220h
        auto& t = *machine_;
        std::vector<std::string> names{"lumorix.dat", "CT-VOICE.DRV"};
        for (int s = 1; s <= 8; ++s) names.push_back("lumorix" + std::to_string(s) + ".dat");
        for (auto& n : names) fs::copy_file(show / n, t.dir() / n, fs::copy_options::overwrite_existing);
        t.type({"Enter"});  // "Run Demo" on the setup screen, at the default speed
        pc::Machine& m = t.m();
        m.traps()
            .install(pc::kVoiceDriverTrap,
                     [&m](pc::Registers& r) {
                         if (r.bx == 6 || r.bx == 8) calls_.push_back({m.clock().now(), r.bx});
                         m.voiceDriver().call(r);
                     })
            .detach();
        // Whether the driver plays, every millisecond of the run.
        probe_ = [&m] {
            playing_.push_back(m.voiceDriver().outputRunning());
            m.schedule(m.clock().now() + kProbeNs, probe_);
        };
        m.schedule(m.clock().now(), probe_);
        // When the alternating routine starts its next sample: it counts in `sampleIndex`.
        uint8_t lastIndex = 0;
        // When a new piece's sample has been read into slot A (seen at the next retrace).
        pc::FarPtr lastA{};
        t.host().onFrame = [&](const pc::FrameView& f) {
            if (show::sampleSlots.sampleIndex != lastIndex && show::sampleSlots.sampleIndex != 0)
                alternations_.push_back(f.time);
            lastIndex = show::sampleSlots.sampleIndex;
            const pc::FarPtr a = show::sampleSlots.musicSampleA.data;
            if (a != pc::FarPtr{} && a != lastA) pieceLoads_.push_back(f.time);
            lastA = a;
        };
        end_ = t.run([] { show::programMain(); });
        t.host().onFrame = nullptr;
        rateHz_ = t.m().settings().audioRateHz;
        const auto& a = t.host().audio_;
        first_ = size_t(std::find_if(a.begin(), a.end(), [](int16_t s) { return s != 0; }) - a.begin());
        last_ = a.size();
        while (last_ > first_ && a[last_ - 1] == 0) --last_;
        for (size_t i = first_, run = 0; i < last_; ++i) {
            if (a[i] == 0) {
                ++run;
                continue;
            }
            if (run > rateHz_ * 2 / 1000) silences_.push_back({i - run, run});
            run = 0;
        }
        // The pieces, in the show's order: the opening, a loading stage and a
        // scene eight times, the closing.
        std::vector<std::string> order{"opening"};
        for (int s = 1; s <= 8; ++s) order.insert(order.end(), {"loading", "scene" + std::to_string(s)});
        order.push_back("closing");
        bool running = false;
        for (const DriverCall& c : calls_) {
            if (c.function == 6 && !running) {
                pieces_.push_back({pieces_.size() < order.size() ? order[pieces_.size()] : "?", c.time, 0});
                running = true;
            } else if (c.function == 8 && running) {
                pieces_.back().cut = c.time;
                running = false;
            }
        }
    }
    static void TearDownTestSuite() {
        probe_ = nullptr;  // it holds the machine by reference
        machine_.reset();
    }
    void SetUp() override {
        if (!machine_) GTEST_SKIP() << "this build made no datafiles";
    }
    static const std::vector<int16_t>& audio() { return machine_->host().audio_; }
    static double ms(size_t samples) { return 1000.0 * double(samples) / rateHz_; }
    // A silence that ends where the alternating routine started its next
    // sample (seen at the first retrace after it).
    static bool holdsAnAlternation(const Silence& s) {
        double from = double(s.from) / rateHz_ * 1e9, end = double(s.from + s.length) / rateHz_ * 1e9;
        for (pc::Nanoseconds t : alternations_)
            if (double(t) >= from - 1e6 && double(t) <= end + 15e6) return true;
        return false;
    }

    // How long the driver played nothing during a silence, in ms: none for a
    // rest of the music itself, which the driver plays on through, its samples
    // the dither's midpoint (the dither falls silent with the music, so a rest
    // at the end of a sample and one at the start of the next make one silence
    // with the pause between them).
    static int idleMs(const Silence& s) {
        size_t from = size_t(double(s.from) / rateHz_ * 1e9 / double(kProbeNs));
        size_t end = size_t(double(s.from + s.length) / rateHz_ * 1e9 / double(kProbeNs)) + 1;
        if (end > playing_.size()) return int(end - from);
        int idle = 0;
        for (size_t i = from; i <= end && i < playing_.size(); ++i) idle += !playing_[i];
        return idle;
    }
    // A cut the show makes (a stop) that falls into a rest of the piece it
    // cuts: the silence runs on into the next piece's start.
    static bool isACutInARest(const Silence& s) {
        double from = double(s.from) / rateHz_ * 1e9, end = double(s.from + s.length) / rateHz_ * 1e9;
        for (const DriverCall& c : calls_)
            if (c.function == 8 && double(c.time) >= from && double(c.time) <= end + 1e6) return true;
        return false;
    }
    static constexpr pc::Nanoseconds kProbeNs = 1000000;
    static size_t sampleAt(pc::Nanoseconds t) { return size_t(double(t) * rateHz_ / 1e9); }

    // A silence during which the next piece's sample was read: the closing
    // credits read their picture and sample after the last scene has stopped
    // its music and before they start the closing piece, which takes the
    // machine's disk and processor time.
    static bool loadsTheNextPiece(const Silence& s) {
        double from = double(s.from) / rateHz_ * 1e9, end = double(s.from + s.length) / rateHz_ * 1e9;
        for (pc::Nanoseconds t : pieceLoads_)
            if (double(t) >= from && double(t) <= end + 15e6) return true;
        return false;
    }

    static std::unique_ptr<testing_support::TestMachine> machine_;
    static pc::ProgramEnd end_;
    static uint32_t rateHz_;
    static size_t first_, last_;  // the first and one after the last sample that is not 0
    static std::vector<Silence> silences_;
    static std::vector<pc::Nanoseconds> alternations_;
    static std::vector<pc::Nanoseconds> pieceLoads_;
    static std::vector<DriverCall> calls_;
    static std::vector<Piece> pieces_;
    static std::vector<bool> playing_;  // each millisecond from power-on
    static std::function<void()> probe_;
};
std::unique_ptr<testing_support::TestMachine> RealShow::machine_;
pc::ProgramEnd RealShow::end_;
uint32_t RealShow::rateHz_ = 44100;
size_t RealShow::first_ = 0, RealShow::last_ = 0;
std::vector<Silence> RealShow::silences_;
std::vector<pc::Nanoseconds> RealShow::alternations_;
std::vector<pc::Nanoseconds> RealShow::pieceLoads_;
std::vector<DriverCall> RealShow::calls_;
std::vector<Piece> RealShow::pieces_;
std::vector<bool> RealShow::playing_;
std::function<void()> RealShow::probe_;

TEST_F(RealShow, RunsToItsEndWithATenthOfTheHeapToSpare) {
    auto& t = *machine_;
    ASSERT_EQ(end_.status, 0) << end_.message;
    const uint32_t heap = t.m().heap().size(), peak = t.m().heap().peakUsed();
    std::cout << "heap peak " << peak << " of " << heap << " bytes (" << 100.0 * peak / heap << " %)\n";
    EXPECT_LE(peak, heap - heap / 10);
    EXPECT_EQ(t.m().heap().used(), 0u);
    EXPECT_GT(t.m().voiceDriver().calls(), 0u);  // the music played
}

// The driver plays nothing only where the show's rules put it: before the
// music starts (the setup screen), after it ends, during the eight silent
// fade-ins of the first frames, while the closing credits load their picture
// and piece after the last scene's music has stopped, and in the pause before
// the alternating routine starts its next sample, which falls into the part's
// rest; every other exact silence longer than 2 ms is a rest of the music
// itself, which the driver plays through (and where the show cuts a piece in
// one). A sample the show plays alone loops inside the driver and leaves no
// hole.
TEST_F(RealShow, MusicHasNoHolesButWhereTheRulesPutThem) {
    int fadeIns = 0, joins = 0, loads = 0, rests = 0, cuts = 0;
    double longestJoinMs = 0;
    for (const Silence& s : silences_) {
        const int idle = idleMs(s);
        if (idle == 0) {
            ++rests;
        } else if (idle > 850 && idle < 1000) {
            ++fadeIns;  // 64 retraces of a silent fade-in
        } else if (holdsAnAlternation(s)) {
            ++joins;
            longestJoinMs = std::max(longestJoinMs, double(idle));
        } else if (loadsTheNextPiece(s)) {
            ++loads;
        } else if (isACutInARest(s)) {
            ++cuts;
        } else {
            ADD_FAILURE() << ms(s.length) << " ms of silence at " << double(s.from) / rateHz_ << " s";
        }
    }
    std::cout << "silent fade-ins " << fadeIns << ", pieces loaded in silence " << loads << ", alternating joins "
              << joins << " (longest pause " << longestJoinMs << " ms), rests of the music " << rests
              << " (cuts in them " << cuts << ")"
              << ", music from " << double(first_) / rateHz_ << " s to " << double(last_) / rateHz_ << " s\n";
    EXPECT_EQ(fadeIns, 8);
    EXPECT_LE(loads, 1);  // the closing credits' piece
    EXPECT_GT(joins, 0);
    EXPECT_LT(longestJoinMs, 50.0);  // shorter than the rest each part ends on
}

// Where a sample ends and the next starts after a pause, the card's output
// moves by no more than the music moves anywhere else.
TEST_F(RealShow, JoinsStepNoMoreThanTheMusicItself) {
    const auto& a = audio();
    auto step = [&](size_t i) { return std::abs(int(a[i]) - int(a[i - 1])); };
    int music = 0;
    for (size_t i = first_ + 1; i < last_; ++i) music = std::max(music, step(i));
    int joins = 0;
    for (const Silence& s : silences_) {
        if (!holdsAnAlternation(s)) continue;
        joins = std::max({joins, step(s.from), step(s.from + s.length)});
    }
    std::cout << "largest step at a join " << joins << ", in the music " << music << " (of 65536)\n";
    EXPECT_LT(joins, music);
    EXPECT_LT(joins, 1024);  // a few steps of 8 bits
}

// Each piece keeps the loudness its score asks for (the show's arc), sits on
// the midpoint and never reaches full scale; and the pieces that follow each
// other lie no more than 6 LU apart.
TEST_F(RealShow, EachPieceKeepsItsLoudnessNoDcAndNoClipping) {
    const auto& a = audio();
    ASSERT_EQ(pieces_.size(), 18u);
    double before = 0;
    for (size_t i = 0; i < pieces_.size(); ++i) {
        const Piece& p = pieces_[i];
        std::string error;
        auto source = studio::readMusicSource(std::string(LUMORIX_SOURCE_DIR) + "/content/music/" + p.name + ".score",
                                              p.name == "opening" || p.name == "scene2" ? 2 : 1, error);
        ASSERT_TRUE(source) << error;
        size_t begin = sampleAt(p.start), end = std::min(sampleAt(p.cut), a.size());
        ASSERT_LT(begin, end) << p.name;
        std::span<const int16_t> part(a.data() + begin, end - begin);
        auto lufs = studio::integratedLoudness(part, rateHz_);
        ASSERT_TRUE(lufs) << p.name;
        double mean = 0;
        int peak = 0;
        for (int16_t s : part) {
            mean += s;
            peak = std::max(peak, std::abs(int(s)));
        }
        mean /= double(part.size());
        std::cout << p.name << " from " << double(p.start) / 1e9 << " s to " << double(p.cut) / 1e9 << " s: " << *lufs
                  << " LUFS (its score asks for " << source->mastering.loudnessLufs << "), mean " << mean / 327.68
                  << " % of full scale, peak " << peak / 327.68 << " %\n";
        EXPECT_NEAR(*lufs, source->mastering.loudnessLufs, 1.0) << p.name;
        EXPECT_LT(std::abs(mean), 0.005 * 32768) << p.name;
        EXPECT_LT(peak, 32000) << p.name;
        if (i > 0) {
            EXPECT_LE(std::abs(*lufs - before), 6.0) << pieces_[i - 1].name << " to " << p.name;
        }
        before = *lufs;
    }
}

// The studio measures each piece just before the cuts it expects; the show
// cuts each piece there, to within two retraces (a loading stage within the
// times the loading piece is made for).
TEST_F(RealShow, EachPieceIsCutWhereTheStudioMeasuresIt) {
    ASSERT_EQ(pieces_.size(), 18u);
    std::string error;
    const std::string source = std::string(LUMORIX_SOURCE_DIR) + "/content/texts.txt";
    auto texts = studio::readShowTexts(source, source, error);  // the captions the build put in the datafile
    ASSERT_TRUE(texts) << error;
    const double tolerance = 2 / studio::kRetraceHz;
    for (const Piece& p : pieces_) {
        double after = double(p.cut - p.start) / 1e9;
        auto cuts = studio::musicCuts(p.name, *texts);
        ASSERT_EQ(cuts.size(), 1u) << p.name;
        std::cout << p.name << ": cut " << after << " s after its start (the studio measures at "
                  << cuts[0].fromSeconds;
        if (cuts[0].toSeconds > cuts[0].fromSeconds) std::cout << " to " << cuts[0].toSeconds;
        std::cout << " s)\n";
        EXPECT_GE(after, cuts[0].fromSeconds - tolerance) << p.name;
        EXPECT_LE(after, cuts[0].toSeconds + tolerance) << p.name;
    }
}

}  // namespace
