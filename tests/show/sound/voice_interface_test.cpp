// Loading the voice driver file and calling it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fake_driver.h"
#include "lib/voice_data.h"
#include "show/base/config.h"
#include "show/base/fatal.h"
#include "show/sound/music.h"
#include "show/sound/voice_interface.h"
#include "show_support/test_machine.h"

using sound_test::FakeDriver;
using testing_support::TestMachine;

namespace {

using Bytes = std::vector<uint8_t>;

// Fills the image with 0x90, puts three lead bytes first and the signature from offset 3. The lead
// bytes are written unchecked, so size must be at least 3. A smaller size cuts the signature
// short: 11 bytes hold all eight characters of "CT-VOICE", while 10 hold only "CT-VOIC".
Bytes withSignature(const std::string& sig, size_t size, uint8_t byte2 = 0x00) {
    Bytes b(size, 0x90);
    b[0] = 'x';
    b[1] = 'y';
    b[2] = byte2;
    for (size_t i = 0; i < sig.size() && 3 + i < size; ++i) b[3 + i] = uint8_t(sig[i]);
    return b;
}

// The status a run ends with for a fatal code: the codes are offsets from the reboot base.
int fatalStatus(uint8_t code) { return pc::exitStatus::kRebootBase + code; }

// ---- loading ----

struct LoadCase {
    const char* name;
    std::optional<Bytes> file;  // none: no file
    uint8_t result;
    int fatalCode;  // what the show's preparation ends with (0: none)
};

// The block is the file size plus 16, and the large cases sit at the 16-bit limit: 65519 + 16 =
// 65535 still fits a word, 65520 + 16 = 65536 does not. A size of 65536 + 20 would look like 20 if
// it were cut to 16 bits, so it shows that the full size is judged.
std::vector<LoadCase> loadCases() {
    return {
        {"missingFile", std::nullopt, show::loadResult::kCannotOpen, show::fatal::kDriverNotFound},
        {"lowerCaseSignature", withSignature("ct-voice", 40), show::loadResult::kNoSignature,
         show::fatal::kInvalidDriver},
        {"spaceForHyphen", withSignature("CT VOICE", 40), show::loadResult::kNoSignature, show::fatal::kInvalidDriver},
        {"elevenBytes", withSignature("CT-VOICE", 11, 0xFF), show::loadResult::kLoaded, 0},
        {"largestThatFits", withSignature("CT-VOICE", 65519), show::loadResult::kLoaded, 0},
        {"tooLargeForAWordSizedBlock", withSignature("CT-VOICE", 65520), show::loadResult::kNoMemory,
         show::fatal::kNotEnoughRam},
        {"farTooLarge", withSignature("CT-VOICE", 65536 + 20), show::loadResult::kNoMemory, show::fatal::kNotEnoughRam},
    };
}

class LoadTest : public ::testing::TestWithParam<LoadCase> {};

// Each case with a fatal code runs twice: first the loader alone, for its result and its use of
// the heap, then the whole preparation on a fresh machine, for the status it ends with.
TEST_P(LoadTest, ResultAndFatalCode) {
    const LoadCase& c = GetParam();
    {
        // The inner scope destroys this machine before the second part builds its own.
        TestMachine t;
        if (c.file) t.writeFile("CT-VOICE.DRV", *c.file);
        uint32_t usedBefore = t.m().heap().used();
        EXPECT_EQ(show::loadVoiceDriver(), c.result);
        EXPECT_EQ(t.m().dos().openCount(), 0) << "the file is closed";
        if (c.result == show::loadResult::kLoaded) {
            // The 16 extra bytes leave room to move the image up to a paragraph boundary.
            EXPECT_EQ(show::voice.voiceDriverSize, c.file->size() + 16);
            EXPECT_EQ(show::voice.voiceDriverEntry, show::driverEntryFor(show::voice.voiceDriverBlock));
            // Reads the image back from the entry, not from the block's start, since the two can
            // differ by up to 15 bytes.
            Bytes placed(c.file->size());
            t.m().memory().readBlock(show::voice.voiceDriverEntry.linear(), placed.data(), uint32_t(placed.size()));
            EXPECT_EQ(placed, *c.file);
            // At least, not exactly: the heap works in 8-byte units, so the 11-byte file's block
            // of 27 bytes takes 32.
            EXPECT_GE(t.m().heap().used(), usedBefore + show::voice.voiceDriverSize);
            show::releaseVoiceDriver();
            EXPECT_EQ(t.m().heap().used(), usedBefore);
        } else {
            EXPECT_TRUE(show::voice.voiceDriverEntry.isNull());
            EXPECT_EQ(t.m().heap().used(), usedBefore) << "no memory taken";
        }
    }
    if (c.fatalCode) {
        TestMachine t;
        if (c.file) t.writeFile("CT-VOICE.DRV", *c.file);
        show::config.musicOn = 1;
        // Queued before the run, so that a wait for a key on the way finds one.
        t.type({"Enter"});
        auto end = t.run([] { show::prepareVoiceDriver(); });
        EXPECT_EQ(end.status, fatalStatus(uint8_t(c.fatalCode)));
        EXPECT_EQ(t.m().voiceDriver().calls(), 0u) << "no driver call after a failed load";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LoadTest, ::testing::ValuesIn(loadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Ten bytes end one character short of the signature. This ends the program with a runtime error
// instead of giving a load result, which is why the call goes through run.
TEST(VoiceLoad, FileShorterThanTheSignatureIsAReadError) {
    TestMachine t;
    t.writeFile("CT-VOICE.DRV", withSignature("CT-VOICE", 10));
    auto end = t.run([] { show::loadVoiceDriver(); });
    EXPECT_EQ(end.status, pc::runtimeErrorCode::kDiskRead);
}

TEST(VoiceLoad, TooLittleMemoryForTheBlock) {
    TestMachine t;
    t.writeFile("CT-VOICE.DRV", withSignature("CT-VOICE", 2000));
    pc::Heap& heap = t.m().heap();
    // 2008 bytes would hold the 2000-byte file alone, so the refusal shows that the 16 extra bytes
    // are counted in the request.
    t.m().getMem(heap.largestFree() - 2008);  // leaves 2008 bytes: less than 2016
    EXPECT_EQ(show::loadVoiceDriver(), show::loadResult::kNoMemory);
}

TEST(VoiceLoad, EntryIsTheNextParagraphBoundary) {
    struct Case {
        pc::FarPtr block, entry;
    };
    // The linear address is rounded up to a multiple of 16 and given with offset 0. For
    // 0x1234:0xFFF8 that is 0x12340 + 0xFFF8 = 0x22338, rounded up to 0x22340, which is 0x2234:0.
    // An address already on a boundary stays: 0x1000:0x0010 is 0x1001:0.
    const Case cases[] = {
        {{0x1000, 0x0000}, {0x1000, 0}}, {{0x1000, 0x0001}, {0x1001, 0}}, {{0x1000, 0x000F}, {0x1001, 0}},
        {{0x1000, 0x0010}, {0x1001, 0}}, {{0x1000, 0x0018}, {0x1002, 0}}, {{0x1234, 0xFFF8}, {0x2234, 0}},
    };
    for (auto& c : cases) EXPECT_EQ(show::driverEntryFor(c.block), c.entry) << c.block.seg << ":" << c.block.off;

    // The heap hands out 8-byte units: a block lands on or 8 bytes past a boundary.
    for (uint32_t before : {16u, 8u}) {
        TestMachine t;
        Bytes file = studio::driverImage();
        t.writeFile("CT-VOICE.DRV", file);
        // Shifts the driver's block: after 16 bytes it starts on a paragraph boundary, after 8
        // bytes halfway between two.
        t.m().getMem(before);
        ASSERT_EQ(show::loadVoiceDriver(), show::loadResult::kLoaded);
        uint32_t block = show::voice.voiceDriverBlock.linear(), entry = show::voice.voiceDriverEntry.linear();
        EXPECT_EQ(block % 16, before % 16);
        EXPECT_EQ(entry, (block + 15) / 16 * 16);
        EXPECT_EQ(show::voice.voiceDriverEntry.off, 0);
        // Rounding up skips 8 bytes in the shifted case, and the block's 16 extra bytes must cover
        // them.
        EXPECT_LE(entry + file.size(), block + show::voice.voiceDriverSize) << "the image fits the block";
    }
}

// ---- initialising ----

TEST(VoiceInit, AnswersOfTheInitialiseFunction) {
    struct Case {
        uint16_t answer;
        int fatalCode;
    };
    // Just 1, 2 and 3 are failures; 4 and 0xFFFF show that other nonzero answers pass.
    const Case cases[] = {{0, 0},
                          {1, show::fatal::kCardFailure},
                          {2, show::fatal::kIoFailure},
                          {3, show::fatal::kDmaIrqFailure},
                          {4, 0},
                          {0xFFFF, 0}};
    for (auto& c : cases) {
        TestMachine t;
        // Declared after the machine, so it is destroyed first, along with the trap handle whose
        // routine points into it.
        FakeDriver driver(t);
        driver.initAnswer = c.answer;
        show::config.musicOn = 1;
        show::config.basePort = 0x240;
        show::config.irq = 5;
        t.type({"Enter"});
        auto end = t.run([] { show::prepareVoiceDriver(); });
        if (c.fatalCode) {
            EXPECT_EQ(end.status, fatalStatus(uint8_t(c.fatalCode))) << c.answer;
            // The run stops at the failed function 3, so function 5, which hands over the status
            // word's address, is not reached.
            EXPECT_EQ(driver.functions(), (std::vector<uint16_t>{1, 2, 3})) << c.answer;
            continue;
        }
        EXPECT_EQ(end.status, -1) << "answer " << c.answer << " counts as success";
        // An assertion, because the lines below index up to the fourth call.
        ASSERT_EQ(driver.functions(), (std::vector<uint16_t>{1, 2, 3, 5}));
        EXPECT_EQ(driver.calls[0].ax, 0x240);
        EXPECT_EQ(driver.calls[1].ax, 5);
        EXPECT_EQ(driver.calls[3].es, show::voiceStatusPointer().seg);
        EXPECT_EQ(driver.calls[3].di, show::voiceStatusPointer().off);
        EXPECT_EQ(driver.calls[3].ds, pc::layout::kProgramDataSeg);
    }
}

TEST(VoiceInit, BuiltInDriverAnswersForTheMachinesCard) {
    struct Case {
        bool present;
        uint16_t basePort, irq;
        int fatalCode;
    };
    // The first row matches the machine's card; each other row changes one thing, so that its
    // failure has a single cause.
    const Case cases[] = {{true, 0x220, 7, 0},
                          {false, 0x220, 7, show::fatal::kCardFailure},
                          {true, 0x240, 7, show::fatal::kIoFailure},
                          {true, 0x220, 5, show::fatal::kDmaIrqFailure}};
    for (auto& c : cases) {
        pc::Settings s;
        s.soundBlaster.present = c.present;
        // The card's presence has to be set before this, as the machine is built from the
        // settings.
        TestMachine t(s);
        t.writeFile("CT-VOICE.DRV", studio::driverImage());
        show::config.musicOn = 1;
        show::config.basePort = c.basePort;
        show::config.irq = c.irq;
        t.type({"Enter"});
        auto end = t.run([] { show::prepareVoiceDriver(); });
        EXPECT_EQ(end.status, c.fatalCode ? fatalStatus(uint8_t(c.fatalCode)) : -1) << c.basePort << " " << c.irq;
        EXPECT_EQ(t.m().voiceDriver().initialised(), c.fatalCode == 0);
    }
}

// ---- calls ----

TEST(VoiceCalls, RecordKeepsWhatTheLastCallReturned) {
    TestMachine t;
    FakeDriver driver(t);
    ASSERT_EQ(show::loadVoiceDriver(), show::loadResult::kLoaded);
    // Only function 0 changes registers here, so the stop call further down leaves the record's
    // values as they are.
    driver.answer = [](pc::Registers& r) {
        if (r.bx != 0) return;
        r.ax = 0x1234;
        r.cx = 0x5678;
        r.dx = 0x9ABC;
        r.es = 0x4321;
        r.di = 0x8765;
    };
    // A reference to the module's own record, so it shows what each later call leaves there.
    show::VoiceRegisters& regs = show::voice.voiceRegisters;
    show::callVoiceDriver(0, regs);
    EXPECT_EQ(regs.ax, 0x1234);
    // The byte fields must follow the word: 0x1234 splits into 0x34 low and 0x12 high.
    EXPECT_EQ(regs.al, 0x34);
    EXPECT_EQ(regs.ah, 0x12);
    EXPECT_EQ(regs.cx, 0x5678);
    EXPECT_EQ(regs.dx, 0x9ABC);
    EXPECT_EQ(regs.es, 0x4321);
    EXPECT_EQ(regs.di, 0x8765);
    // The next call takes what it does not set from the record.
    show::stopVoiceOutput();
    EXPECT_EQ(driver.calls.back().bx, 8);
    EXPECT_EQ(driver.calls.back().ax, 0x1234);
    EXPECT_EQ(driver.calls.back().es, 0x4321);
    EXPECT_EQ(driver.calls.back().di, 0x8765);

    // Starting output goes around the record.
    driver.answer = [](pc::Registers& r) {
        r.ax = 0xAAAA;
        r.es = 0xBBBB;
        r.di = 0xCCCC;
    };
    // A copy, since regs itself would change along with the record.
    show::VoiceRegisters before = regs;
    show::startVoiceOutput(pc::FarPtr{0x3456, 0x0007});
    EXPECT_EQ(driver.calls.back().bx, 6);
    EXPECT_EQ(driver.calls.back().es, 0x3456);
    EXPECT_EQ(driver.calls.back().di, 0x0007);
    // The driver returned 0xAAAA in AX, so an unchanged record proves that the start call did not
    // store its results.
    EXPECT_EQ(regs.ax, before.ax);
    EXPECT_EQ(regs.es, before.es);
    EXPECT_EQ(regs.di, before.di);
    show::terminateVoiceDriver();
    // The list starts with 0, so loading the file made no driver call of its own.
    EXPECT_EQ(driver.functions(), (std::vector<uint16_t>{0, 8, 6, 9}));
}

TEST(VoiceCalls, BuiltInDriverPlaysAndStopsThroughTheProgramsStatusWord) {
    TestMachine t;
    t.writeFile("CT-VOICE.DRV", studio::driverImage());
    show::config.musicOn = 1;
    show::config.basePort = 0x220;
    show::config.irq = 7;
    uint32_t usedBefore = t.m().heap().used();
    show::prepareVoiceDriver();
    std::string error;
    // 1000 samples at 10000 per second last 100 ms, the length the clock steps below rely on.
    auto blocks = studio::voiceBlocks(Bytes(1000, 0x90), 10000, error);  // 100 ms
    ASSERT_TRUE(blocks) << error;
    pc::FarPtr sample = t.m().getMem(uint32_t(blocks->size()));
    t.m().memory().writeBlock(sample.linear(), blocks->data(), uint32_t(blocks->size()));

    show::startVoiceOutput(sample);
    EXPECT_NE(show::voiceStatusLow(), 0);
    // One nanosecond before the end the status must still be nonzero; the next step reaches the
    // end exactly.
    t.m().clock().advanceBy(100 * pc::kNsPerMs - 1);
    EXPECT_NE(show::voiceStatusLow(), 0);
    t.m().clock().advanceBy(1);
    EXPECT_EQ(show::voiceStatusLow(), 0);

    show::startVoiceOutput(sample);
    // Stops 30 ms into the 100 ms sample, so the zero status comes from the stop and not from the
    // sample running out.
    t.m().clock().advanceBy(30 * pc::kNsPerMs);
    show::stopVoiceOutput();
    EXPECT_EQ(show::voiceStatusLow(), 0);
    t.m().freeMem(sample, uint32_t(blocks->size()));
    // Terminating calls into the driver's image, so it has to come before the image's memory is
    // released.
    show::terminateVoiceDriver();
    show::releaseVoiceDriver();
    EXPECT_EQ(t.m().heap().used(), usedBefore);
    EXPECT_FALSE(t.m().voiceDriver().initialised());
}

}  // namespace
