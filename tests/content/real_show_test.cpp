// The show on the datafiles the build makes, run once with music: it runs to its
// end within its heap budget, and what the card plays has no holes, no steps at
// its joins, one loudness, no DC and no clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>

#include "show/program/program.h"
#include "content/loudness.h"
#include "content/music.h"
#include "show/sound/music.h"
#include "show_support/test_machine.h"

namespace fs = std::filesystem;

namespace {

// A stretch of exact silence in the card's output, in output samples.
struct Silence {
    size_t from = 0, length = 0;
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
        t.type({"Enter"});  // "Run Demo" on the setup screen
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
    }
    static void TearDownTestSuite() { machine_.reset(); }
    void SetUp() override {
        if (!machine_) GTEST_SKIP() << "this build made no datafiles";
    }
    static const std::vector<int16_t>& audio() { return machine_->host().audio_; }
    static double ms(size_t samples) { return 1000.0 * double(samples) / rateHz_; }
    // A silence that ends where the alternating routine started its next
    // sample (seen at the first retrace after it).
    static bool endsAtAlternation(const Silence& s) {
        double end = double(s.from + s.length) / rateHz_ * 1e9;
        for (pc::Nanoseconds t : alternations_)
            if (double(t) >= end - 1e6 && double(t) <= end + 15e6) return true;
        return false;
    }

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
};
std::unique_ptr<testing_support::TestMachine> RealShow::machine_;
pc::ProgramEnd RealShow::end_;
uint32_t RealShow::rateHz_ = 44100;
size_t RealShow::first_ = 0, RealShow::last_ = 0;
std::vector<Silence> RealShow::silences_;
std::vector<pc::Nanoseconds> RealShow::alternations_;
std::vector<pc::Nanoseconds> RealShow::pieceLoads_;

TEST_F(RealShow, RunsToItsEndWithATenthOfTheHeapToSpare) {
    auto& t = *machine_;
    ASSERT_EQ(end_.status, 0) << end_.message;
    const uint32_t heap = t.m().heap().size(), peak = t.m().heap().peakUsed();
    std::cout << "heap peak " << peak << " of " << heap << " bytes (" << 100.0 * peak / heap << " %)\n";
    EXPECT_LE(peak, heap - heap / 10);
    EXPECT_EQ(t.m().heap().used(), 0u);
    EXPECT_GT(t.m().voiceDriver().calls(), 0u);  // the music played
}

// Exact silence longer than 2 ms comes only where the show's rules put it:
// before the music starts (the setup screen), after it ends, during the eight
// silent fade-ins of the first frames, while the closing credits load their
// picture and piece after the last scene's music has stopped, and in the pause
// before the alternating routine starts its next sample, which falls into the
// part's rest.
// A sample the show plays alone loops inside the driver and leaves no hole.
TEST_F(RealShow, MusicHasNoHolesButWhereTheRulesPutThem) {
    int fadeIns = 0, joins = 0, loads = 0;
    double longestJoinMs = 0;
    for (const Silence& s : silences_) {
        if (ms(s.length) > 850 && ms(s.length) < 1000) {
            ++fadeIns;  // 64 retraces of a silent fade-in
        } else if (endsAtAlternation(s)) {
            ++joins;
            longestJoinMs = std::max(longestJoinMs, ms(s.length));
        } else if (loadsTheNextPiece(s)) {
            ++loads;
        } else {
            ADD_FAILURE() << ms(s.length) << " ms of silence at " << double(s.from) / rateHz_ << " s";
        }
    }
    std::cout << "silent fade-ins " << fadeIns << ", pieces loaded in silence " << loads << ", alternating joins "
              << joins << " (longest pause " << longestJoinMs << " ms), music from " << double(first_) / rateHz_
              << " s to " << double(last_) / rateHz_ << " s\n";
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
        if (!endsAtAlternation(s)) continue;
        joins = std::max({joins, step(s.from), step(s.from + s.length)});
    }
    std::cout << "largest step at a join " << joins << ", in the music " << music << " (of 65536)\n";
    EXPECT_LT(joins, music);
    EXPECT_LT(joins, 1024);  // a few steps of 8 bits
}

// Between two silences the music keeps one loudness (each sample was made to
// it), sits on the midpoint and never reaches full scale.
TEST_F(RealShow, MusicHasOneLoudnessNoDcAndNoClipping) {
    const auto& a = audio();
    std::vector<std::pair<size_t, size_t>> stretches;
    size_t from = first_;
    for (const Silence& s : silences_)
        if (ms(s.length) > 850) {
            stretches.push_back({from, s.from});
            from = s.from + s.length;
        }
    stretches.push_back({from, last_});
    ASSERT_EQ(stretches.size(), 9u);  // the opening and loading 1, scene k and loading k+1, scene 8 and the closing
    for (auto [begin, end] : stretches) {
        std::span<const int16_t> part(a.data() + begin, end - begin);
        auto lufs = studio::integratedLoudness(part, rateHz_);
        ASSERT_TRUE(lufs);
        double mean = 0;
        int peak = 0;
        for (int16_t s : part) {
            mean += s;
            peak = std::max(peak, std::abs(int(s)));
        }
        mean /= double(part.size());
        std::cout << "music from " << double(begin) / rateHz_ << " s to " << double(end) / rateHz_ << " s: " << *lufs
                  << " LUFS, mean " << mean / 327.68 << " % of full scale, peak " << peak / 327.68 << " %\n";
        EXPECT_NEAR(*lufs, studio::kMusicLoudnessLufs, 1.0);
        EXPECT_LT(std::abs(mean), 0.005 * 32768);
        EXPECT_LT(peak, 32000);
    }
}

}  // namespace
