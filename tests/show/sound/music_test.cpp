// The music routines and the polling contract.
#include <gtest/gtest.h>

#include <cmath>

#include "fake_driver.h"
#include "lib/voice_data.h"
#include "show/base/config.h"
#include "show/sound/music.h"
#include "show/sound/voice_interface.h"
#include "show_support/test_machine.h"

using sound_test::FakeDriver;
using testing_support::TestMachine;

namespace {

// The three addresses differ in segment, so a recorded es:di shows which slot a start came from.
// Nothing has to lie there, because the fake driver records the pointer without reading through
// it.
constexpr pc::FarPtr kA{0x3000, 0x0000}, kB{0x4000, 0x0010}, kLoading{0x5000, 0x0004};

// The samples that function 6 was asked to start.
std::vector<pc::FarPtr> started(const FakeDriver& d) {
    std::vector<pc::FarPtr> out;
    for (auto& c : d.calls)
        if (c.bx == 6) out.push_back({c.es, c.di});
    return out;
}

struct MusicRig {
    // The machine's constructor resets the show's modules, so the configuration and the slots are
    // filled in afterwards; set earlier, they would be lost. Loading makes no driver call, which
    // leaves the record empty for the test.
    MusicRig() : driver(t) {
        show::config.musicOn = 1;
        EXPECT_EQ(show::loadVoiceDriver(), show::loadResult::kLoaded);
        show::sampleSlots.musicSampleA.data = kA;
        show::sampleSlots.musicSampleB.data = kB;
        show::sampleSlots.loadingSample.data = kLoading;
    }
    // The machine has to come before the driver: the driver's constructor installs its trap in the
    // machine and writes into its directory, and in the reverse order of destruction the trap
    // handle goes while the machine still exists.
    TestMachine t;
    FakeDriver driver;
};

TEST(Music, AlternatingStartsABAAfterAReset) {
    MusicRig rig;
    for (int i = 0; i < 3; ++i) show::alternatingMusic();
    EXPECT_EQ(started(rig.driver), (std::vector<pc::FarPtr>{kA, kB, kA}));
    // The index counts what was started last: from 0 the first call starts A, the second B and the
    // third A again, which leaves 1.
    EXPECT_EQ(show::sampleSlots.sampleIndex, 1);

    // From 2 the next start is A with the index back at 1, the same outcome as from 0.
    show::sampleSlots.sampleIndex = 2;
    show::alternatingMusic();
    EXPECT_EQ(started(rig.driver).back(), kA);
    EXPECT_EQ(show::sampleSlots.sampleIndex, 1);

    show::sampleSlots.sampleIndex = 0;  // as an animation scene does when it begins
    rig.driver.calls.clear();
    for (int i = 0; i < 3; ++i) show::alternatingMusic();
    EXPECT_EQ(started(rig.driver), (std::vector<pc::FarPtr>{kA, kB, kA}));
}

TEST(Music, LoadingAndSingleMusicStartTheirSlots) {
    MusicRig rig;
    show::loadingMusic();
    show::singleMusic();
    EXPECT_EQ(started(rig.driver), (std::vector<pc::FarPtr>{kLoading, kA}));
    // started() filters for function 6, so a stray call to another function would show up only in
    // this full list.
    EXPECT_EQ(rig.driver.functions(), (std::vector<uint16_t>{6, 6})) << "one function 6 call each, nothing else";
}

TEST(Music, MusicOffStartsNothingAndLeavesTheIndex) {
    MusicRig rig;
    show::config.musicOn = 0;
    // The index starts at 2 because a call that did go through would change it to 1.
    show::sampleSlots.sampleIndex = 2;
    for (int i = 0; i < 5; ++i) {
        show::alternatingMusic();
        show::singleMusic();
        show::loadingMusic();
        show::pollMusic(show::alternatingMusic);
    }
    EXPECT_TRUE(rig.driver.calls.empty());
    EXPECT_EQ(show::sampleSlots.sampleIndex, 2);
}

TEST(Music, PollCallsTheRoutineOnlyWhenTheStatusLowByteIsZero) {
    MusicRig rig;
    pc::Memory& mem = rig.t.m().memory();
    const uint32_t status = show::voiceStatusAddress();
    struct Case {
        uint16_t word;
        bool calls;
    };
    // The word 0x0100 is nonzero but has a low byte of 0, so it must count as idle; 0x0001 must
    // not. The fake driver does not write the status word, so the value put there stays in force
    // for the poll.
    for (Case c : {Case{0x0000, true}, Case{0x0100, true}, Case{0x0001, false}, Case{0xFFFF, false}}) {
        rig.driver.calls.clear();
        mem.write16(status, c.word);
        show::pollMusic(show::singleMusic);
        EXPECT_EQ(rig.driver.calls.size(), c.calls ? 1u : 0u) << std::hex << c.word;
    }
    // The last case left 0xFFFF in the word. Without clearing it, the poll below would stop at the
    // status and the null routine would go untested.
    show::clearVoiceStatus();
    EXPECT_EQ(show::voiceStatusLow(), 0);
    show::pollMusic(nullptr);  // no routine: nothing to call
}

TEST(Music, MusicOffTouchesNoFileNoMemoryAndNoDriver) {
    for (bool fileThere : {false, true}) {
        TestMachine t;
        // These twelve bytes are long enough for the signature check and fail it, so a load
        // attempt would end the program as an invalid driver. The status of -1 below thus shows
        // that the file was not examined.
        if (fileThere) t.writeFile("CT-VOICE.DRV", {'n', 'o', 't', 'a', 'd', 'r', 'i', 'v', 'e', 'r', '!', '!'});
        show::config.musicOn = 0;
        uint32_t used = t.m().heap().used();
        auto end = t.run([] {
            show::prepareVoiceDriver();
            show::loadingMusic();
            show::singleMusic();
            show::alternatingMusic();
        });
        EXPECT_EQ(end.status, -1) << "a missing or invalid driver has no effect";
        EXPECT_EQ(t.m().heap().used(), used);
        EXPECT_TRUE(show::voice.voiceDriverEntry.isNull());
        EXPECT_EQ(t.m().voiceDriver().calls(), 0u);
        EXPECT_EQ(show::voiceStatusLow(), 0);
    }
}

// The contract with the built-in driver: a loop that polls every 10 ms keeps two
// samples alternating with no gap longer than one step. On the fast machine the
// driver's loading takes no time, so the card's output starts at 0.
TEST(Music, PollingKeepsTheMusicGoing) {
    TestMachine t(testing_support::fastMachine());
    t.writeFile("CT-VOICE.DRV", studio::driverImage());
    show::config.musicOn = 1;
    show::config.basePort = 0x220;
    show::config.irq = 7;
    show::prepareVoiceDriver();
    auto place = [&](const std::vector<uint8_t>& pcm) {
        std::string error;
        auto blocks = studio::voiceBlocks(pcm, 10000, error);
        EXPECT_TRUE(blocks) << error;
        pc::FarPtr p = t.m().getMem(uint32_t(blocks->size()));
        t.m().memory().writeBlock(p.linear(), blocks->data(), uint32_t(blocks->size()));
        return show::SampleSlot{p, uint16_t(blocks->size())};
    };
    std::vector<uint8_t> a(450), b(450);
    for (size_t i = 0; i < a.size(); ++i) {
        // The waves stay between 38 and 218, inside a byte, and loud enough for the loudness check
        // below.
        a[i] = uint8_t(128 + std::lround(90 * std::sin(i * 0.2)));
        b[i] = uint8_t(128 + std::lround(90 * std::sin(i * 0.5)));
    }
    show::sampleSlots.musicSampleA = place(a);  // 45 ms each
    show::sampleSlots.musicSampleB = place(b);

    show::clearVoiceStatus();
    int starts = 0;
    // Preparing the driver has already made calls of its own, so the count is taken as a
    // difference from here.
    uint64_t calls = t.m().voiceDriver().calls();
    for (int step = 0; step < 100; ++step) {
        show::pollMusic(show::alternatingMusic);
        t.m().clock().advanceBy(10 * pc::kNsPerMs);
    }
    starts = int(t.m().voiceDriver().calls() - calls);
    // Polls fall at 0, 10, 20 ms and so on. A sample begun at 0 ends at 45 and the poll at 50
    // starts the next, so 100 steps hold 100 / 5 = 20 starts.
    EXPECT_EQ(starts, 20) << "a 45 ms sample restarts at the next 10 ms step";
    show::stopVoiceOutput();
    t.m().soundBlaster().flushAudio();
    const auto& pcm = t.host().audio_;
    // One hundred steps of 10 ms are one second at 44100 Hz. The loops below index up to the last
    // of these samples unchecked, so a wrong length has to stop the test.
    ASSERT_EQ(pcm.size(), 44100u);
    // Sound in the first 45 ms of every 50, silence after the fade in the rest.
    for (int period = 0; period < 20; ++period) {
        double loud = 0, quiet = 0;
        // A period of 50 ms is 2205 output samples and 45 ms is 1984.5 of them, so the loud part
        // ends at 1984. The quiet part starts at 2050 to leave about 1.5 ms for the fade.
        for (int i = 0; i < 1984; ++i) loud += std::abs(pcm[size_t(period * 2205 + i)]);
        for (int i = 2050; i < 2205; ++i) quiet += std::abs(pcm[size_t(period * 2205 + i)]);
        EXPECT_GT(loud / 1984, 10000) << period;
        EXPECT_EQ(quiet, 0) << period;
    }
}

}  // namespace
