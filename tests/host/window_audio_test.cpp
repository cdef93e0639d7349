// The window's sound: the timeline between the sound card and the device, and
// samples reaching a device (SDL's disk driver, which writes what it plays).
#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/common/options.h"
#include "host/window/audio_ring.h"
#include "host/window/window_host.h"
#include "window_record_support.h"

namespace {

using host::AudioRing;
constexpr int64_t kTarget = AudioRing::kTargetSamples;

std::vector<int16_t> ramp(int from, int count) {
    std::vector<int16_t> v;
    for (int i = 0; i < count; ++i) v.push_back(int16_t(from + i));
    return v;
}

std::vector<int16_t> pull(AudioRing& r, size_t count) {
    std::vector<int16_t> out(count, -1);
    r.pull(out.data(), count);
    return out;
}

TEST(AudioRing, WaitsForItsLevelThenPlaysEverySampleOnce) {
    AudioRing r;
    auto s = ramp(1, 30000);
    r.push(s.data(), kTarget - 1);
    EXPECT_EQ(pull(r, 8), std::vector<int16_t>(8, 0));
    // From there, with the card handing over 441 samples while the device takes
    // 512 (and the other way round), every sample plays once, in order.
    size_t pushed = size_t(kTarget - 1);
    std::vector<int16_t> played;
    for (int i = 0; i < 40; ++i) {
        size_t n = i % 2 ? 441 : 583;
        r.push(s.data() + pushed, n);
        pushed += n;
        auto out = pull(r, 512);
        played.insert(played.end(), out.begin(), out.end());
    }
    // (It starts with kTargetSamples waiting, the surplus of the first push
    // dropped.)
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played, ramp(played[0], int(played.size())));
}

TEST(AudioRing, RunningDryWaitsAfreshAndRunningAheadDropsTheOldest) {
    AudioRing r;
    auto s = ramp(1, 20000);
    r.push(s.data(), kTarget);
    EXPECT_EQ(pull(r, 1000), ramp(1, 1000));
    // 24 samples left for a buffer of 100: they play, then silence.
    auto out = pull(r, 100);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 24), ramp(1001, 24));
    EXPECT_EQ(std::vector<int16_t>(out.begin() + 24, out.end()), std::vector<int16_t>(76, 0));
    // Not playing again until the level is back.
    r.push(s.data() + kTarget, 100);
    EXPECT_EQ(pull(r, 10), std::vector<int16_t>(10, 0));
    // Far too much waiting: it goes on kTargetSamples behind the newest.
    r.push(s.data() + kTarget + 100, 10000);
    int64_t newest = kTarget + 100 + 10000;
    EXPECT_EQ(pull(r, 4)[0], s[size_t(newest - kTarget)]);
}

TEST(AudioRing, DriftIsTakenUpOneSampleABuffer) {
    AudioRing r;
    auto s = ramp(1, 32000);
    // The card runs 2% fast: the level creeps up, and single samples are dropped
    // so that it stays near its target.
    size_t pushed = 0;
    for (int i = 0; i < 60; ++i) {
        r.push(s.data() + pushed, 522);
        pushed += 522;
        pull(r, 512);
    }
    int64_t level = r.written() - r.position();
    EXPECT_LT(level, kTarget + AudioRing::kSlackSamples / 4);
}

// The samples played, at full volume and at --volume 40 (each scaled by 40/100,
// rounded toward 0).
TEST(WindowSound, TheCardsSamplesReachTheDeviceAtTheirVolume) {
    for (int volume : {100, 40}) {
        SCOPED_TRACE(volume);
        window_record_support::ScratchDir dir;
        std::string file = (dir / "device.raw").string();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        {
            host::Options o;
            o.volumePercent = volume;
            std::string error;
            auto window = host::WindowHost::open(o, error);
            ASSERT_TRUE(window) << error;
            ASSERT_TRUE(window->hasSound());
            // A rising pattern handed over 10 ms at a time, as the card does while
            // emulated time follows wall time.
            const int perStep = int(o.machine.audioRateHz / 100);
            int n = 0;
            for (int step = 0; step < 60; ++step) {
                std::vector<int16_t> s;
                for (int i = 0; i < perStep; ++i, ++n) s.push_back(int16_t((n % 1000 + 1) * 10));
                window->audio(s.data(), s.size());
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        auto bytes = window_record_support::readBytes(file);
        std::vector<int16_t> played(bytes.size() / 2);
        std::memcpy(played.data(), bytes.data(), played.size() * 2);
        // The longest stretch played as it was handed over, each sample scaled:
        // steps of 10 at full volume, of 4 at 40 %.
        const int step = 10 * volume / 100, period = 1000 * step;
        size_t longest = 0, run = 0;
        for (size_t i = 1; i < played.size(); ++i) {
            run = played[i] != 0 && played[i] == played[i - 1] % period + step ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        EXPECT_GE(longest, 2048u) << played.size() << " samples played";
    }
}

}  // namespace
