// The built-in voice driver: its functions, the block stream it plays, the
// status word in emulated time, and the audio it hands the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/voice_blocks.h"
#include "support/voice_driver_call.h"
#include "pc/machine.h"
#include "pc/voice_driver.h"

namespace {

using pc::FarPtr;
using pc::Nanoseconds;
using Bytes = std::vector<uint8_t>;

// Keeps what the machine hands its host so that tests can compare it sample by sample. `pcm` grows
// in the order of delivery. If audio was refused for a while, a place in `pcm` no longer tells an
// output time, which is what `taken` is for.
class AudioHost : public pc::HostLink {
public:
    void audio(const int16_t* samples, size_t count) override {
        if (machine) {
            // Where in the card's output these samples stand.
            uint64_t at = machine->soundBlaster().audioSamples() - count;
            // The card's counter already includes this batch, so subtracting `count` gives the
            // number of its first sample: with 500 counted and 100 handed over, they are samples
            // 400 to 499.
            for (size_t i = 0; i < count; ++i) taken.emplace_back(at + i, samples[i]);
        }
        pcm.insert(pcm.end(), samples, samples + count);
    }
    bool takesAudio() const override { return taking; }
    std::vector<int16_t> pcm;
    bool taking = true;
    // Null until a test sets it; until then only `pcm` is filled. It is set after construction
    // because the host has to exist before the machine that refers to it.
    pc::Machine* machine = nullptr;
    std::vector<std::pair<uint64_t, int16_t>> taken;  // output sample number and value
};

// Real-mode addresses: segment times 16 plus offset. The image stands at linear 20000h and the
// blocks at 30000h, far enough apart that a test's data does not overwrite the driver.
constexpr FarPtr kImage{0x2000, 0};
constexpr FarPtr kStatus{pc::layout::kProgramDataSeg, 0x0010};
constexpr FarPtr kData{0x3000, 0};

Bytes driverImage(uint16_t trap = pc::kVoiceDriverTrap) { return testing_support::voiceDriverImage(trap); }

// A machine with the driver image loaded, and calls into it.
struct Rig {
    explicit Rig(uint32_t audioRateHz = 44100, pc::SoundBlasterSettings card = {})
        : m(settings(audioRateHz, card), host) {
        put(kImage.linear(), driverImage());
    }
    // Static because the constructor calls it while initialising `m`, before the machine exists.
    static pc::Settings settings(uint32_t rate, pc::SoundBlasterSettings card) {
        pc::Settings s;
        s.audioRateHz = rate;
        s.soundBlaster = card;
        return s;
    }
    void put(uint32_t linear, const Bytes& bytes) {
        m.memory().writeBlock(linear, bytes.data(), uint32_t(bytes.size()));
    }
    pc::Registers call(uint16_t function, uint16_t ax = 0, FarPtr esdi = {}) {
        return testing_support::callVoiceDriver(m, kImage, function, ax, esdi);
    }
    // The order a program follows: function 1 gives the port, 2 the IRQ, 3 initialises and answers
    // 0 in AX on success, 5 says where the status word is. The numbers must match the default card
    // settings. A failing ASSERT returns from this function only, so the calling test goes on
    // without a status address.
    void init() {
        call(1, 0x220);
        call(2, 7);
        ASSERT_EQ(call(3).ax, 0);
        call(5, 0, kStatus);
    }
    // Function 6 takes the address of the first block in ES:DI. The blocks must already be in
    // memory, since a stream that ends at once is finished before the call returns.
    void start(const Bytes& blocks, FarPtr at = kData) {
        put(at.linear(), blocks);
        call(6, 0, at);
    }
    uint16_t status() { return m.memory().read16(kStatus.linear()); }
    // Runs events until the status word reads 0; gives that instant (or -1).
    Nanoseconds runUntilSilent(Nanoseconds limit = 30 * pc::kNsPerSecond) {
        while (status() != 0) {
            if (m.clock().nextEventTime() > limit || !m.clock().advanceToNextEvent()) return -1;
        }
        return m.clock().now();
    }
    // The samples handed over for [from, to), at the rig's rate.
    std::vector<int16_t> audioBetween(Nanoseconds from, Nanoseconds to, uint32_t rate) {
        // Samples up to the present may not have been handed over yet, so they are fetched before
        // indexing.
        m.soundBlaster().flushAudio();
        size_t a = size_t(from * rate / pc::kNsPerSecond), b = size_t(to * rate / pc::kNsPerSecond);
        return std::vector<int16_t>(host.pcm.begin() + std::ptrdiff_t(a), host.pcm.begin() + std::ptrdiff_t(b));
    }

    AudioHost host;
    pc::Machine m;
};

Bytes block(uint8_t type, const Bytes& body) { return testing_support::voiceBlock(type, body); }
Bytes cat(std::initializer_list<Bytes> parts) { return testing_support::concat(parts); }
// Unsigned 8-bit samples around the middle value 128; `amplitude` must stay at 127 or below, or
// the cast to a byte wraps.
Bytes sine(size_t n, double cyclesPerSample = 0.01, int amplitude = 100) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(128 + std::lround(amplitude * std::sin(6.283185307 * cyclesPerSample * double(i))));
    return b;
}
// The rate is 1000000 / (256 - time constant), so 131 gives 1000000 / 125 = 8000.
constexpr uint8_t kTc8000 = 256 - 125;  // 8000 Hz exactly
// A type 1 block starts with the time constant and the packing byte, 0 for plain 8-bit samples.
Bytes sound(const Bytes& pcm, uint8_t tc = kTc8000) { return block(1, cat({{tc, 0}, pcm})); }
// The 16-bit value expected for an unsigned byte when no resampling takes place: 128 becomes 0, 0
// becomes -32768 and 255 becomes 32512, so nothing overflows.
std::vector<int16_t> asOutput(const Bytes& pcm) {
    std::vector<int16_t> out;
    for (uint8_t v : pcm) out.push_back(int16_t((int(v) - 128) * 256));
    return out;
}

// ---- the stream and the status word ----

struct StreamCase {
    // Also becomes the test's name once other characters are replaced by underscores, so names
    // must still differ after that.
    const char* name;
    Bytes blocks;
    // 0 means that output has ended by the time the start call returns.
    Nanoseconds runsNs;             // how long the status word stays nonzero
    std::vector<int16_t> expected;  // what plays meanwhile (at 8000 Hz); empty: not checked
};

std::vector<StreamCase> streamCases() {
    // Two different pitches of 50 ms each, so that a swapped, dropped or doubled part shows up in
    // the samples and not just in the length.
    Bytes a = sine(400), b = sine(400, 0.03);
    Bytes stereo;
    for (size_t i = 0; i < 800; ++i) {
        // Left is 60 above the middle and right 20 below it; their mean is 20, so the mono output
        // expected is 20 * 256 in each sample.
        stereo.push_back(uint8_t(128 + 60));
        stereo.push_back(uint8_t(128 - 20));
    }
    Bytes pcm16;
    for (int i = 0; i < 800; ++i) {
        // Runs from -12000 to 799 * 37 - 12000 = 17563, so it crosses zero and fits 16 bits. The
        // bytes go in low first.
        int16_t v = int16_t(i * 37 - 12000);
        pcm16.push_back(uint8_t(v));
        pcm16.push_back(uint8_t(uint16_t(v) >> 8));
    }
    std::vector<int16_t> pcm16Out;
    for (int i = 0; i < 800; ++i) pcm16Out.push_back(int16_t(i * 37 - 12000));
    auto both = asOutput(cat({a, b}));
    auto twice = asOutput(cat({a, a}));
    const Nanoseconds ms = pc::kNsPerMs;
    // Silence lengths are stored less one: 0x018F is 399, hence 400 samples or 50 ms. The extended
    // block's 16-bit constant gives 256000000 / (65536 - value), counted over both channels:
    // 0x8300 gives 8000 for mono and 0xC180 gives 16000, which is 8000 stereo frames. The rate out
    // of range is 0x030D40 = 200000. The endless repeat around a marker never uses up time, so the
    // driver has to end it instead of looping inside the call.
    return {
        {"one sound block", cat({sound(cat({a, b})), {0}}), 100 * ms, both},
        {"continuation block", cat({sound(a), block(2, b), {0}}), 100 * ms, both},
        {"text and markers take no time", cat({block(5, {'h', 'i', 0}), sound(a), block(4, {1, 2}), sound(b), {0}}),
         100 * ms, both},
        {"repeat plays count + 1 times", cat({block(6, {1, 0}), sound(a), block(7, {}), {0}}), 100 * ms, twice},
        {"end of repeat without a repeat", cat({sound(a), block(7, {}), sound(a), {0}}), 100 * ms, twice},
        {"silence between sounds", cat({sound(a), block(3, {0x8F, 0x01, kTc8000}), sound(a), {0}}), 150 * ms, {}},
        {"silence alone", cat({block(3, {0x1F, 0x03, kTc8000}), {0}}), 100 * ms, std::vector<int16_t>(800, 0)},
        {"extended block sets the next sound block's rate",
         cat({block(8, {0x00, 0x83, 0, 0}), sound(cat({a, b}), 0), {0}}), 100 * ms, both},
        {"extended stereo mixes to mono", cat({block(8, {0x80, 0xC1, 0, 1}), sound(stereo, 0), {0}}), 100 * ms,
         std::vector<int16_t>(800, int16_t(20 * 256))},
        {"new format 8-bit", cat({block(9, cat({{0x40, 0x1F, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0}, a, b})), {0}}), 100 * ms,
         both},
        {"new format 16-bit", cat({block(9, cat({{0x40, 0x1F, 0, 0, 16, 1, 4, 0, 0, 0, 0, 0}, pcm16})), {0}}), 100 * ms,
         pcm16Out},
        {"sound then an unknown type", cat({sound(cat({a, b})), block(0x42, {1, 2, 3}), sound(a), {0}}), 100 * ms,
         both},
        {"unknown type first", cat({block(0x0A, {1, 2}), sound(a), {0}}), 0, {}},
        {"packing other than 8-bit PCM", cat({block(1, cat({{kTc8000, 1}, a})), {0}}), 0, {}},
        {"continuation with nothing before it", cat({block(2, a), {0}}), 0, {}},
        {"sound block too short for its fields", cat({block(1, {kTc8000}), {0}}), 0, {}},
        {"new-format rate out of range",
         cat({block(9, cat({{0x40, 0x0D, 0x03, 0, 8, 1, 0, 0, 0, 0, 0, 0}, a})), {0}}),
         0,
         {}},
        {"endless repeat of blocks that take no time",
         cat({block(6, {0xFF, 0xFF}), block(4, {1, 0}), block(7, {}), {0}}),
         0,
         {}},
        {"terminator first", {0}, 0, {}},
    };
}

class StreamTest : public ::testing::TestWithParam<StreamCase> {};

// Checks each case from both sides: the status word must still be nonzero one nanosecond before
// the expected end and must be 0 at the end itself.
TEST_P(StreamTest, StatusRunsForTheDataAndTheCardPlaysIt) {
    const StreamCase& c = GetParam();
    Rig rig(8000);
    rig.init();
    // At 8000 Hz one second is exactly output sample 8000, so the first data byte falls on a
    // sample and the output can be compared without interpolation.
    const Nanoseconds t0 = pc::kNsPerSecond;  // on an output sample
    rig.m.clock().advanceTo(t0);
    rig.start(c.blocks);
    if (c.runsNs == 0) {
        EXPECT_EQ(rig.status(), 0) << "output ends at once";
    } else {
        EXPECT_NE(rig.status(), 0);
        rig.m.clock().advanceTo(t0 + c.runsNs - 1);
        // Looks at the low byte alone, which is stricter than testing the word. The marker case
        // passes because its value is 0x0201, with a low byte of 1.
        EXPECT_NE(rig.status() & 0xFF, 0) << "still running just before the end";
        rig.m.clock().advanceTo(t0 + c.runsNs);
        EXPECT_EQ(rig.status(), 0) << "ended at the end of the data";
    }
    EXPECT_FALSE(rig.m.voiceDriver().outputRunning());
    if (!c.expected.empty()) {
        EXPECT_EQ(rig.audioBetween(t0, t0 + c.runsNs, 8000), c.expected);
    }
    rig.m.clock().advanceBy(pc::kNsPerSecond);
    // Leaves 20 ms after the end for the output to settle to 0, then requires silence up to one
    // second after the end.
    auto after = rig.audioBetween(t0 + c.runsNs + 20 * pc::kNsPerMs, rig.m.clock().now(), 8000);
    EXPECT_EQ(after, std::vector<int16_t>(after.size(), 0)) << "silence once output has ended";
}

// Test names may hold only letters, digits and underscores, while the case names are written as
// phrases.
INSTANTIATE_TEST_SUITE_P(Blocks, StreamTest, ::testing::ValuesIn(streamCases()), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(VoiceDriver, MarkerValueIsTheStatusWhileOutputRuns) {
    Rig rig(8000);
    rig.init();
    // Each sound is 80 samples, or 10 ms. The marker between them takes no time, so its value,
    // stored low byte first, appears when the first sound ends at 10 ms and stays until 20 ms.
    rig.start(cat({sound(sine(80)), block(4, {0x34, 0x12}), sound(sine(80)), {0}}));
    EXPECT_EQ(rig.status(), 0xFFFF);
    rig.m.clock().advanceTo(15 * pc::kNsPerMs);  // in the second block
    EXPECT_EQ(rig.status(), 0x1234);
    EXPECT_EQ(rig.runUntilSilent(), 20 * pc::kNsPerMs);
}

TEST(VoiceDriver, DataThatRunsPastConventionalMemoryEndsOutputCleanly) {
    // In turn: a header just below A0000h whose body crosses it, a header that itself crosses it,
    // a start exactly on it, and a start in the last 16 bytes of the first megabyte. Each must end
    // output within the start call.
    for (uint32_t at : {0x9FFF0u, 0x9FFFEu, 0xA0000u, 0xFFFF0u}) {
        Rig rig(8000);
        rig.init();
        // A header that fits below A0000h, with a body that would not.
        Bytes blocks = block(1, cat({{kTc8000, 0}, sine(300)}));
        // Writes the four header bytes without the body, and never past the first megabyte. The
        // header alone announces 302 bytes, so at 9FFF0h the data would reach beyond A0000h.
        Bytes head(blocks.begin(), blocks.begin() + std::min<std::ptrdiff_t>(4, std::ptrdiff_t(0x100000 - at)));
        rig.put(at, head);
        rig.call(6, 0, FarPtr::fromLinear(at));
        EXPECT_EQ(rig.status(), 0) << std::hex << at;
        EXPECT_FALSE(rig.m.voiceDriver().outputRunning());
    }
}

// ---- start, stop, pause, loops ----

TEST(VoiceDriver, StopClearsTheStatusAtOnceAndNothingIsReadAfterwards) {
    Rig rig(8000);
    rig.init();
    // 200 ms of sound, so the stop at 50 ms comes well before the data ends and an end event could
    // still be due later.
    Bytes pcm = sine(1600);
    rig.start(cat({sound(pcm), {0}}));
    rig.m.clock().advanceTo(50 * pc::kNsPerMs);
    rig.call(8);
    EXPECT_EQ(rig.status(), 0);
    // The program may now reuse the memory and the status word.
    rig.put(kData.linear(), Bytes(2000, 0xFF));
    // A value the driver has no reason to write; if the stopped stream still had an event pending,
    // the word would change before the check at one second.
    rig.m.memory().write16(kStatus.linear(), 0x5555);
    rig.m.clock().advanceTo(pc::kNsPerSecond);
    EXPECT_EQ(rig.status(), 0x5555) << "the driver wrote the status word after the stop";
    auto played = rig.audioBetween(0, 50 * pc::kNsPerMs, 8000);
    // 50 ms at 8000 Hz is 400 samples: everything before the stop must be heard unchanged.
    auto expected = asOutput(Bytes(pcm.begin(), pcm.begin() + 400));
    EXPECT_EQ(played, expected);
    auto fade = rig.audioBetween(50 * pc::kNsPerMs, 60 * pc::kNsPerMs, 8000);
    // The level may only fall towards 0 after the stop. The 1 allows for rounding from one step to
    // the next.
    for (size_t i = 1; i < fade.size(); ++i) EXPECT_LE(std::abs(fade[i]), std::abs(fade[i - 1]) + 1) << i;
    auto after = rig.audioBetween(60 * pc::kNsPerMs, pc::kNsPerSecond, 8000);
    EXPECT_EQ(after, std::vector<int16_t>(after.size(), 0));
}

TEST(VoiceDriver, PauseHoldsTheStatusAndContinueGoesOnWhereItStopped) {
    Rig rig(8000);
    rig.init();
    Bytes pcm = sine(800);
    rig.start(cat({sound(pcm), {0}}));
    const Nanoseconds ms = pc::kNsPerMs;
    // 320 of the 800 samples have played here. The remaining 480 take 60 ms, so continuing at 540
    // ms must end at 600 ms.
    rig.m.clock().advanceTo(40 * ms);
    rig.call(10);
    rig.m.clock().advanceTo(540 * ms);
    EXPECT_EQ(rig.status(), 0xFFFF);
    rig.call(11);
    EXPECT_EQ(rig.runUntilSilent(), 600 * ms);
    auto first = rig.audioBetween(0, 40 * ms, 8000);
    auto second = rig.audioBetween(540 * ms, 600 * ms, 8000);
    // Joined together, the parts before and after the pause must be the original samples, which
    // shows that none was lost or played twice.
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, asOutput(pcm));
}

TEST(VoiceDriver, BreakLoopEndsAnEndlessRepeatAfterItsPass) {
    Rig rig(8000);
    rig.init();
    rig.start(cat({block(6, {0xFF, 0xFF}), sound(sine(80)), block(7, {}), {0}}));  // 10 ms a pass
    // The middle of the 101st pass. Breaking the loop lets that pass finish, so the end comes at
    // 1010 ms and not at once.
    rig.m.clock().advanceTo(1005 * pc::kNsPerMs);
    EXPECT_EQ(rig.status(), 0xFFFF) << "an endless loop keeps playing";
    // AX tells whether there was a loop to break: 0 here, and 1 once output has ended.
    EXPECT_EQ(rig.call(12).ax, 0);
    EXPECT_EQ(rig.runUntilSilent(), 1010 * pc::kNsPerMs);
    EXPECT_EQ(rig.call(12).ax, 1) << "no loop plays";
}

TEST(VoiceDriver, StartingAgainReplacesWhatPlays) {
    Rig rig(8000);
    rig.init();
    rig.start(cat({sound(sine(1600)), {0}}));
    rig.m.clock().advanceTo(30 * pc::kNsPerMs);
    // The second stream goes to another segment, leaving the first one's data intact. Without a
    // true replacement the first would go on to 200 ms; the new 10 ms sound must end at 40 ms.
    rig.start(cat({sound(sine(80)), {0}}), FarPtr{0x4000, 0});
    EXPECT_EQ(rig.status(), 0xFFFF);
    EXPECT_EQ(rig.runUntilSilent(), 40 * pc::kNsPerMs);
}

// ---- functions ----

struct InitCase {
    const char* name;
    bool present;
    // What the program tells the driver; the card itself stays at port 0x220 and IRQ 5 in each
    // case.
    uint16_t askPort, askIrq;
    // AX of function 3: 0 for success, 1 for no card, 2 for a wrong port, 3 for a wrong IRQ.
    uint16_t answer;
};

class InitTest : public ::testing::TestWithParam<InitCase> {};

// A refused initialisation must leave the driver uninitialised and the speaker off, and a later
// start must be refused too.
TEST_P(InitTest, InitialiseAnswersWhatTheCardSays) {
    const InitCase& c = GetParam();
    pc::SoundBlasterSettings card;
    card.present = c.present;
    card.basePort = 0x220;
    card.irq = 5;
    Rig rig(44100, card);
    rig.call(1, c.askPort);
    rig.call(2, c.askIrq);
    EXPECT_EQ(rig.call(3).ax, c.answer);
    EXPECT_EQ(rig.m.voiceDriver().initialised(), c.answer == 0);
    EXPECT_EQ(rig.m.soundBlaster().speakerOn(), c.answer == 0);
    // Output starts only on an initialised card.
    rig.call(5, 0, kStatus);
    // No blocks have been written at `kData`, so this looks only at the answer in AX and not at
    // any sound.
    EXPECT_EQ(rig.call(6, 0, kData).ax, c.answer == 0 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cards, InitTest,
                         ::testing::Values(InitCase{"answers", true, 0x220, 5, 0},
                                           InitCase{"noCard", false, 0x220, 5, 1},
                                           InitCase{"otherPort", true, 0x240, 5, 2},
                                           InitCase{"otherIrq", true, 0x220, 7, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VoiceDriver, VersionSpeakerAndTerminate) {
    Rig rig(8000);
    // Asked before `init`, since function 0 has to answer without an initialised card.
    EXPECT_EQ(rig.call(0).ax, pc::VoiceDriver::kVersion);
    rig.init();
    rig.start(cat({sound(sine(800, 0.05)), {0}}));
    rig.call(4, 0);  // speaker off: silent, but output still runs
    EXPECT_FALSE(rig.m.soundBlaster().speakerOn());
    rig.m.clock().advanceTo(50 * pc::kNsPerMs);
    EXPECT_EQ(rig.status(), 0xFFFF);
    // The first 10 ms are left out, as the output may still be settling after the speaker is
    // turned off.
    auto muted = rig.audioBetween(10 * pc::kNsPerMs, 50 * pc::kNsPerMs, 8000);
    EXPECT_EQ(muted, std::vector<int16_t>(muted.size(), 0));
    rig.call(4, 1);
    rig.m.clock().advanceTo(60 * pc::kNsPerMs);
    // The 800 samples last 100 ms, so at 60 ms the stream still has data. That it is heard again
    // shows that it ran on while muted.
    auto loud = rig.audioBetween(50 * pc::kNsPerMs, 60 * pc::kNsPerMs, 8000);
    EXPECT_NE(loud, std::vector<int16_t>(loud.size(), 0));
    // Terminates in the middle of the sound: the status word must clear as it does for a stop, and
    // the driver must need initialising again.
    rig.call(9);
    EXPECT_EQ(rig.status(), 0);
    EXPECT_FALSE(rig.m.voiceDriver().initialised());
    EXPECT_EQ(rig.call(6, 0, kData).ax, 1) << "a terminated driver plays nothing";
    // BX carried the function number in, and finding it unchanged shows that the call came back
    // without touching it.
    EXPECT_EQ(rig.call(77).bx, 77) << "unknown functions are ignored";
}

// Tries an image with a different trap number and one with a jump and a name but only zeros where
// the jump lands. The call must end the program by a `ProgramEnd` exception, so coming back
// normally counts as a failure.
TEST(VoiceDriver, FarCallToAnImageWithoutAKnownTrapIsRuntimeError216) {
    for (Bytes image :
         {driverImage(0x0BAD), Bytes{0xEB, 0x09, 0x00, 'C', 'T', '-', 'V', 'O', 'I', 'C', 'E', 0, 0, 0}}) {
        Rig rig;
        rig.put(kImage.linear(), image);
        try {
            rig.call(0);
            ADD_FAILURE() << "the call returned";
        } catch (const pc::ProgramEnd& e) {
            EXPECT_EQ(e.status, 216);
        }
    }
}

// ---- the audio stream ----

TEST(VoiceDriver, AudioStreamFollowsEmulatedTimeToTheEndOfTheRun) {
    // A complete run on a machine of its own, so that calling it twice can show that nothing
    // depends on the host's clock or on leftover state.
    auto run = [] {
        Rig rig;
        rig.init();
        // Deliberately not on an output sample: 123456789 ns is sample 5444.44 at 44100 Hz.
        rig.m.clock().advanceTo(123456789);
        rig.start(cat({sound(sine(2000, 0.02), 165), block(3, {0xFF, 0x00, 165}), sound(sine(500, 0.1), 165), {0}}));
        rig.m.clock().advanceTo(987654321);
        try {
            // Ending the program throws `ProgramEnd`, which is expected here. There is no explicit
            // flush, so the size check below also shows that the exit hands over the last samples.
            rig.m.exit(0);
        } catch (const pc::ProgramEnd&) {
        }
        return rig.host.pcm;
    };
    auto pcm = run();
    // Every output sample before the end instant: ceil(t * rate).
    EXPECT_EQ(pcm.size(), size_t((987654321ull * 44100 + 999999999) / 1000000000));
    size_t before = size_t(123456789ull * 44100 / 1000000000);
    for (size_t i = 0; i < before; ++i) ASSERT_EQ(pcm[i], 0) << i;
    int peak = 0;
    for (int16_t v : pcm) peak = std::max(peak, std::abs(int(v)));
    // The sine reaches 100 * 256 = 25600; the lower bound leaves room for peaks that fall between
    // output samples.
    EXPECT_GT(peak, 20000);
    EXPECT_EQ(run(), pcm) << "the same run gives the same audio";
}

TEST(VoiceDriver, AHostThatTakesNoAudioIsHandedNoneAndLaterGetsTheSamplesItWouldHaveGot) {
    // Sounds at rates the output does not share (resampled), in 8 and 16 bits,
    // stereo, with fades from a speaker turned off and from a stop; `taking` says
    // at each step whether the host takes audio from then on.
    const Nanoseconds ms = pc::kNsPerMs;
    Bytes stereo16;
    for (int i = 0; i < 3000; ++i) {
        for (int16_t v : {int16_t(9000 * std::sin(i * 0.07)), int16_t(-7000 * std::cos(i * 0.05))}) {
            stereo16.push_back(uint8_t(v));
            stereo16.push_back(uint8_t(uint16_t(v) >> 8));
        }
    }
    // About 273 ms of 8-bit sound, 17 samples of silence, then about 136 ms of 16-bit stereo at
    // 22050 Hz. Started at 3.3 ms, the first sound is still playing at every step up to the stop
    // at 251 ms.
    Bytes blocks = cat({sound(sine(3000, 0.013), 165),
                        block(3, {0x10, 0x00, 165}),
                        block(9, cat({{0x22, 0x56, 0, 0, 16, 2, 4, 0, 0, 0, 0, 0}, stereo16})),
                        {0}});
    struct Step {
        Nanoseconds at;
        // Value 8 stops the output and then starts the same blocks again at the same instant.
        int call;  // -1: none; otherwise the driver function (4: speaker off, then on again)
        bool taking;
    };
    auto run = [&](const std::vector<Step>& steps, bool takingAtFirst) {
        Rig rig;
        // Turns on the recording of sample numbers, without which runs with gaps could not be
        // lined up with the full one.
        rig.host.machine = &rig.m;
        rig.host.taking = takingAtFirst;
        rig.init();
        rig.m.clock().advanceTo(3300 * pc::kNsPerUs);
        rig.start(blocks);
        std::vector<uint16_t> statuses;
        bool speakerOff = false;
        for (const Step& st : steps) {
            rig.m.clock().advanceTo(st.at);
            // Samples due so far must be dealt with under the old setting. Switching `taking`
            // first would hand over, or withhold, audio from before this step.
            rig.m.soundBlaster().flushAudio();
            rig.host.taking = st.taking;
            if (st.call == 4) {
                speakerOff = !speakerOff;
                rig.call(4, speakerOff ? 0 : 1);
            } else if (st.call == 8) {
                rig.call(8);
                rig.start(blocks);
            }
            // Read at each step so that the runs can be compared: the program must see the same
            // status whether or not the host listens.
            statuses.push_back(rig.status());
        }
        rig.m.clock().advanceTo(900 * ms);
        rig.m.soundBlaster().flushAudio();
        return std::make_tuple(rig.m.soundBlaster().audioSamples(), rig.host.pcm, rig.host.taken, statuses);
    };
    std::vector<Step> always = {{100 * ms, -1, true}, {130 * ms, 4, true}, {131 * ms, -1, true}, {160 * ms, 4, true},
                                {250 * ms, -1, true}, {251 * ms, 8, true}, {400 * ms, -1, true}, {600 * ms, -1, true}};
    // Same instants and calls as `always`, but audio is taken only from 0 to 100 ms, 130 to 131,
    // 251 to 400 and from 600 on. The switches back on fall exactly on the speaker turning off and
    // on the restart, where the output depends on the level reached while nothing was rendered for
    // the host.
    std::vector<Step> sometimes = {{100 * ms, -1, false}, {130 * ms, 4, true},   {131 * ms, -1, false},
                                   {160 * ms, 4, false},  {250 * ms, -1, false}, {251 * ms, 8, true},
                                   {400 * ms, -1, false}, {600 * ms, -1, true}};
    std::vector<Step> never = always;
    for (Step& st : never) st.taking = false;

    auto [count, pcm, all, statusesAll] = run(always, true);
    auto [countSome, pcmSome, some, statusesSome] = run(sometimes, true);
    auto [countNone, pcmNone, none, statusesNone] = run(never, false);
    // With one entry for each counted sample, a sample's number is also its index in `all`, which
    // the loop below relies on.
    ASSERT_EQ(all.size(), count);
    EXPECT_EQ(countSome, count) << "every sample is counted";
    EXPECT_EQ(countNone, count);
    EXPECT_TRUE(pcmNone.empty()) << "a host that takes no audio is handed none";
    EXPECT_EQ(statusesSome, statusesAll);
    EXPECT_EQ(statusesNone, statusesAll);
    // The fades of the speaker at 130 ms and of the stop at 251 ms begin after
    // stretches that were only counted.
    ASSERT_GT(some.size(), count / 3);
    size_t fadeSamples = 0;
    for (const auto& [at, value] : some) {
        ASSERT_EQ(value, all[at].second) << "output sample " << at;
        // 130 ms is output sample 5733. Nonzero values are counted because two runs that both cut
        // straight to 0 would agree as well.
        if (at >= 130 * 44100 / 1000 && at < 130 * 44100 / 1000 + pc::SoundBlaster::kFadeSamples && value != 0)
            ++fadeSamples;
    }
    EXPECT_GT(fadeSamples, 0u) << "the speaker's fade is heard";
}

// Each output sample is its run's frames interpolated: for output sample k of a
// run that starts on an output sample, position k * rate / 44100 frames, the
// frame below it plus the difference to the next times the fraction, cut
// towards 0 (exact integers; the last frame holds).
struct ResampleCase {
    const char* name;
    Bytes blocks;
    // Kept as a fraction because rates from a time constant are not whole: 165 gives 1000000 / 91,
    // about 10989.01 Hz.
    uint64_t rateNum, rateDen;  // frames a second = rateNum / rateDen
    int bits, channels;
    // 6 for a type 1 block, with four header bytes and two fields, and 16 for a type 9 block, with
    // four header bytes and twelve of format. `frames` counts one sample for each channel as one
    // frame.
    size_t dataOffset, frames;  // of the samples in the blocks
};

class ResampleTest : public ::testing::TestWithParam<ResampleCase> {};

// Works out each output sample anew from the block's bytes in whole numbers and requires equality,
// so even a rounding difference of 1 fails.
TEST_P(ResampleTest, EveryOutputSampleIsTheInterpolationOfItsFrames) {
    const ResampleCase& c = GetParam();
    Rig rig;
    rig.init();
    const Nanoseconds t0 = pc::kNsPerSecond;  // output sample 44100
    rig.m.clock().advanceTo(t0);
    rig.start(c.blocks);
    rig.m.clock().advanceTo(t0 + pc::kNsPerSecond / 4);
    auto got = rig.audioBetween(t0, t0 + pc::kNsPerSecond / 4, 44100);
    const uint8_t* data = c.blocks.data() + c.dataOffset;
    // One frame as a mono 16-bit value. For 8-bit stereo, the sum less 256 times 128 is the mean
    // scaled by 256; for 16-bit stereo the halving cuts towards 0, and the driver's output must
    // round the same way.
    auto value = [&](uint64_t f) -> int64_t {
        const uint8_t* p = data + f * uint64_t(c.channels * c.bits / 8);
        if (c.bits == 8) return c.channels == 1 ? (int64_t(p[0]) - 128) * 256 : (int64_t(p[0]) + p[1] - 256) * 128;
        int64_t l = int16_t(uint16_t(p[0] | p[1] << 8));
        if (c.channels == 1) return l;
        return (l + int16_t(uint16_t(p[2] | p[3] << 8))) / 2;
    };
    // Positions are counted in parts of 1 / `unit` frame. With 1000000 / 91 the unit is 4013100:
    // output sample 5 stands at 5000000, which is frame 1 and a phase of 986900.
    const uint64_t unit = c.rateDen * 44100;
    size_t wrong = 0, compared = 0;
    for (size_t k = 0; k < got.size(); ++k, ++compared) {
        unsigned __int128 position = (unsigned __int128)k * c.rateNum;
        uint64_t frame = uint64_t(position / unit), phase = uint64_t(position % unit);
        if (frame >= c.frames) break;  // the run has ended by then
        int64_t want = value(frame);
        // The casts keep the product signed; with an unsigned phase a falling slope would wrap to
        // a huge value. The last frame has no successor and is held.
        if (frame + 1 < c.frames) want += (value(frame + 1) - want) * int64_t(phase) / int64_t(unit);
        // Counts each mismatch but prints only the first three, as one wrong step usually spoils
        // thousands of samples.
        if (got[k] != want && ++wrong <= 3)
            ADD_FAILURE() << "output sample " << k << ": " << got[k] << " instead of " << want;
    }
    EXPECT_EQ(wrong, 0u);
    // Guards against a loop that ends early and so proves nothing. The shortest case, 3000 frames
    // at 48000 Hz, still covers 2757 output samples.
    EXPECT_GT(compared, 2500u);
}

std::vector<ResampleCase> resampleCases() {
    Bytes mono8 = sine(3000, 0.031, 120), stereo8, mono16, stereo16;
    for (int i = 0; i < 3000; ++i) {
        stereo8.push_back(uint8_t(128 + 100 * std::sin(i * 0.05)));
        stereo8.push_back(uint8_t(128 - 90 * std::cos(i * 0.03)));
        // One loud sine and one sawtooth over the full 16-bit range, whose jumps from top to
        // bottom test the largest differences between neighbouring frames.
        for (int16_t v : {int16_t(30000 * std::sin(i * 0.11)), int16_t(-32768 + (i * 997) % 65536)}) {
            stereo16.push_back(uint8_t(v));
            stereo16.push_back(uint8_t(uint16_t(v) >> 8));
        }
        int16_t m = int16_t(32767 * std::sin(i * 0.2));
        mono16.push_back(uint8_t(m));
        mono16.push_back(uint8_t(uint16_t(m) >> 8));
    }
    // Builds a type 9 block: the rate in four bytes, low first, then bits, channels, a two-byte
    // format code of 4 for 16-bit and 0 for 8-bit, and four zero bytes.
    auto newFormat = [](uint32_t rate, uint8_t bits, uint8_t channels, const Bytes& pcm) {
        Bytes head = {uint8_t(rate),
                      uint8_t(rate >> 8),
                      uint8_t(rate >> 16),
                      uint8_t(rate >> 24),
                      bits,
                      channels,
                      uint8_t(bits == 16 ? 4 : 0),
                      0,
                      0,
                      0,
                      0,
                      0};
        return cat({block(9, cat({head, pcm})), {0}});
    };
    // In the 44100 Hz case the phase is 0 at each output sample, so the frames must come through
    // unchanged.
    return {
        {"8-bit at time constant 165 (10989 Hz)", cat({sound(mono8, 165), {0}}), 1000000, 91, 8, 1, 6, 3000},
        {"8-bit at 10 kHz", cat({sound(mono8, 156), {0}}), 1000000, 100, 8, 1, 6, 3000},
        {"8-bit stereo at 22050 Hz", newFormat(22050, 8, 2, stereo8), 22050, 1, 8, 2, 16, 3000},
        {"16-bit stereo at 11025 Hz", newFormat(11025, 16, 2, stereo16), 11025, 1, 16, 2, 16, 3000},
        {"16-bit at 48000 Hz (fewer output samples than frames)", newFormat(48000, 16, 1, mono16), 48000, 1, 16, 1, 16,
         3000},
        {"8-bit at 44100 Hz (copied)", newFormat(44100, 8, 1, mono8), 44100, 1, 8, 1, 16, 3000},
    };
}

INSTANTIATE_TEST_SUITE_P(Rates, ResampleTest, ::testing::ValuesIn(resampleCases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// ---- a voice file written by another program ----

std::filesystem::path scratch() {
    // The process number keeps test programs running at the same time out of each other's files.
    auto d = std::filesystem::temp_directory_path() / ("lumorix-voice-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
}
Bytes slurp(const std::filesystem::path& p) {
    // A file that cannot be opened gives an empty result, which the callers' size checks then
    // catch.
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
bool haveSox() { return std::system("sox --version >/dev/null 2>&1") == 0; }
bool sh(const std::string& cmd) { return std::system((cmd + " 2>/dev/null").c_str()) == 0; }

// The block stream of a .VOC file (the header says where it starts).
Bytes vocBlocks(const Bytes& file) {
    if (file.size() < 26) return {};
    size_t first = size_t(file[20] | (file[21] << 8));
    return Bytes(file.begin() + std::ptrdiff_t(first), file.end());
}

TEST(VoiceDriverSox, PlaysASoxVoiceFileSampleForSampleAtItsOwnRate) {
    if (!haveSox()) GTEST_SKIP() << "sox is not installed";
    auto dir = scratch();
    std::string voc = (dir / "tone8000.voc").string(), raw = (dir / "tone8000.raw").string();
    ASSERT_TRUE(sh("sox -n -r 8000 -c 1 -b 8 -e unsigned-integer " + voc +
                   " synth 0.2 sine 440 sine 1250 remix 1v0.45,2v0.45"));
    // The reference samples are taken from the voice file, not synthesised again, so they are the
    // very bytes the driver gets to play.
    ASSERT_TRUE(sh("sox " + voc + " -t raw -e unsigned-integer -b 8 -c 1 " + raw));
    Bytes blocks = vocBlocks(slurp(voc)), pcm = slurp(raw);
    ASSERT_EQ(pcm.size(), 1600u);
    // These checks pin the layout that the comparison needs: one type byte, three length bytes,
    // then the time constant.
    ASSERT_EQ(blocks[0], 1) << "sox writes a type 1 block";
    ASSERT_EQ(blocks[4], kTc8000);

    Rig rig(8000);
    rig.init();
    // 375 ms is exactly output sample 3000 at 8000 Hz, so the samples can be compared one to one.
    const Nanoseconds t0 = 3 * pc::kNsPerSecond / 8;
    rig.m.clock().advanceTo(t0);
    rig.start(blocks);
    EXPECT_EQ(rig.runUntilSilent(), t0 + 200 * pc::kNsPerMs) << "1600 samples at 8000 Hz";
    EXPECT_EQ(rig.audioBetween(t0, t0 + 200 * pc::kNsPerMs, 8000), asOutput(pcm));
    std::filesystem::remove_all(dir);
}

TEST(VoiceDriverSox, ResamplesASoxVoiceFileToTheOutputRate) {
    if (!haveSox()) GTEST_SKIP() << "sox is not installed";
    auto dir = scratch();
    std::string voc = (dir / "tone.voc").string(), raw = (dir / "tone44k.raw").string();
    ASSERT_TRUE(sh("sox -n -r 11025 -c 1 -b 8 -e unsigned-integer " + voc + " synth 0.2 sine 440"));
    // sox's own conversion of the file to the output rate: the reference.
    ASSERT_TRUE(sh("sox " + voc + " -t raw -e signed-integer -b 16 -c 1 -r 44100 " + raw));
    Bytes blocks = vocBlocks(slurp(voc)), refBytes = slurp(raw);
    std::vector<int16_t> ref(refBytes.size() / 2);
    for (size_t i = 0; i < ref.size(); ++i) ref[i] = int16_t(refBytes[2 * i] | (refBytes[2 * i + 1] << 8));

    Rig rig(44100);
    rig.init();
    rig.start(blocks);
    Nanoseconds end = rig.runUntilSilent();
    uint8_t tc = blocks[4];
    // The low 16 bits of the block length, less the two field bytes. That is enough here, as 0.2 s
    // at 11025 Hz is about 2205 samples.
    size_t samples = (size_t(blocks[1] | (blocks[2] << 8)) - 2);
    // The duration follows the time constant in the file, not the 11025 Hz asked for, which would
    // need 90.7 µs a sample. At a constant of 165, 2205 samples last 2205 * 91 = 200655 µs.
    EXPECT_EQ(end, Nanoseconds(samples) * (256 - tc) * pc::kNsPerUs);
    auto ours = rig.audioBetween(0, end, 44100);
    // The two programs may round the length differently at the end, so a difference of two samples
    // is accepted.
    ASSERT_NEAR(double(ours.size()), double(ref.size()), 2.0);
    // Compare away from the edges, where sox's filter rings.
    double err = 0, power = 0;
    size_t n = std::min(ours.size(), ref.size());
    // Leaves out 200 samples at either end, about 4.5 ms each.
    for (size_t i = 200; i + 200 < n; ++i) {
        double d = double(ours[i]) - double(ref[i]);
        err += d * d;
        power += double(ref[i]) * double(ref[i]);
    }
    // The error is measured against the reference's own power, so the limit does not depend on how
    // loud the tone is. Equality cannot be asked for, since sox filters while the driver
    // interpolates in straight lines.
    EXPECT_LT(std::sqrt(err / power), 0.02) << "within 2% (RMS) of sox's resampling";
    std::filesystem::remove_all(dir);
}

}  // namespace
