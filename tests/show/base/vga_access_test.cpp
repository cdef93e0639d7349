#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "pc/ports_and_modes.h"
#include "show/base/vga_access.h"
#include "show_support/test_machine.h"

using testing_support::TestMachine;

namespace {

constexpr uint32_t kScreen = 0xA0000;
constexpr uint32_t kBuffer = 0x20000;  // a buffer in conventional memory

std::vector<uint8_t> bytesAt(pc::Machine& m, uint32_t lin, uint32_t count) {
    const uint8_t* p = m.memory().raw(lin);
    return std::vector<uint8_t>(p, p + count);
}

// Screen memory and the buffer filled with a pattern that differs per byte.
void fillPattern(pc::Machine& m) {
    uint8_t* screen = m.memory().raw(kScreen);
    for (uint32_t i = 0; i < 64000; ++i) screen[i] = uint8_t(i * 7 + i / 320);
    uint8_t* buffer = m.memory().raw(kBuffer);
    for (uint32_t i = 0; i < 1000; ++i) buffer[i] = uint8_t(0x80 + i);
}

struct CopyCase {
    const char* name;
    uint32_t src, dst;  // linear
    uint16_t count;
};

class CopyBlockTest : public ::testing::TestWithParam<CopyCase> {};

// Whatever the alignment, the result is that of a byte-by-byte copy from the
// lowest address upward, and nothing outside the destination changes.
TEST_P(CopyBlockTest, ActsAsAnAscendingByteCopy) {
    TestMachine t;
    pc::Machine& m = t.m();
    fillPattern(m);
    auto& c = GetParam();
    std::vector<uint8_t> before = bytesAt(m, 0, pc::kAddressSpace);
    std::vector<uint8_t> expected = before;
    for (uint32_t i = 0; i < c.count; ++i) expected[c.dst + i] = expected[c.src + i];

    show::copyBlock(pc::FarPtr::fromLinear(c.src), pc::FarPtr::fromLinear(c.dst), c.count);
    std::vector<uint8_t> after = bytesAt(m, 0, pc::kAddressSpace);
    auto firstDiff = std::mismatch(after.begin(), after.end(), expected.begin()).first - after.begin();
    EXPECT_EQ(firstDiff, ptrdiff_t(after.size())) << c.name << ": first wrong byte at " << std::hex << firstDiff;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyBlockTest,
    ::testing::Values(CopyCase{"count 4 to offset 1", kBuffer, kScreen + 1, 4},
                      CopyCase{"odd count, even destination", kBuffer, kScreen + 2, 5},
                      CopyCase{"odd destination, odd source", kBuffer + 1, kScreen + 321, 7},
                      CopyCase{"a frame row", kBuffer, kScreen + 25 * 320 + 85, 150},
                      CopyCase{"the scroller's row, 3 bytes lower", kScreen + 60 * 320 + 3, kScreen + 60 * 320, 317},
                      CopyCase{"the credits window, one row up", kScreen + 42 * 320, kScreen + 41 * 320, 37760},
                      CopyCase{"a picture", kBuffer, kScreen, 64000},
                      CopyCase{"count 0 copies nothing", kBuffer, kScreen, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(CopyBlockTest, ScreenScrollsAsTheCreditsNeedThem) {
    TestMachine t;
    pc::Machine& m = t.m();
    fillPattern(m);
    auto row = [&](int r) { return bytesAt(m, kScreen + uint32_t(r) * 320, 320); };
    auto row42 = row(42), row159 = row(159);

    show::copyBlock(show::screenAt(0, 42), show::screenAt(0, 41), 37760);
    EXPECT_EQ(row(41), row42);
    EXPECT_EQ(row(158), row159);
    EXPECT_EQ(row(159), row159);  // the last source row stays

    auto row60 = row(60);
    show::copyBlock(show::screenAt(3, 60), show::screenAt(0, 60), 317);
    auto shifted = row(60);
    EXPECT_TRUE(std::equal(shifted.begin(), shifted.begin() + 317, row60.begin() + 3));
    EXPECT_TRUE(std::equal(shifted.begin() + 317, shifted.end(), row60.begin() + 317));
}

TEST(CopyBlockTest, ScreenMemoryCopiesTakeBusTime) {
    TestMachine t;  // the default 8 MB/s bus
    pc::Clock& clock = t.m().clock();
    pc::Nanoseconds start = clock.now();
    show::copyBlock(show::screenAt(0, 42), show::screenAt(0, 41), 37760);
    pc::Nanoseconds scroll = clock.now() - start;
    EXPECT_EQ(scroll, 2 * 37760 * 125);  // about 10 ms: read and written over the bus
    start = clock.now();
    show::copyBlock(pc::FarPtr{0x2000, 0}, pc::FarPtr{0x3000, 0}, 64000);
    EXPECT_EQ(clock.now(), start);  // conventional memory costs nothing
}

// Emulated time after `waitRetrace` entered at `at`.
pc::Nanoseconds waitFrom(pc::Machine& m, pc::Nanoseconds at) {
    m.clock().advanceTo(at);
    show::waitRetrace();
    return m.clock().now();
}

TEST(WaitRetraceTest, ReturnsAtTheStartOfTheNextRetrace) {
    using pc::Vga;
    TestMachine t;
    pc::Machine& m = t.m();
    // In the display period: the next retrace.
    EXPECT_EQ(waitFrom(m, Vga::retraceStart(3) + 5 * pc::kNsPerMs), Vga::retraceStart(4));
    // During a retrace: that one is let pass, the following one counts.
    EXPECT_EQ(waitFrom(m, Vga::retraceStart(6) + 20000), Vga::retraceStart(7));
    EXPECT_EQ(waitFrom(m, Vga::retraceStart(9)), Vga::retraceStart(10));
    // Two calls in a row are a whole frame apart.
    show::waitRetrace();
    EXPECT_EQ(m.clock().now(), Vga::retraceStart(11));
    EXPECT_TRUE(m.vga().status() & 0x08);  // the caller is at the beginning of a retrace
}

TEST(PaletteTest, WrittenPaletteReadsBack) {
    TestMachine t;
    pc::Machine& m = t.m();
    pc::FarPtr written = m.getMem(show::kPaletteBytes), read = m.getMem(show::kPaletteBytes);
    for (uint32_t i = 0; i < 768; ++i) m.memory().write8(written.linear() + i, uint8_t((i * 5) % 64));
    show::writePalette(written);
    EXPECT_TRUE(m.vga().status() & 0x08);  // written right at the start of a retrace
    EXPECT_TRUE(m.cpu().interruptsEnabled());
    show::readPalette(read);
    EXPECT_EQ(bytesAt(m, read.linear(), 768), bytesAt(m, written.linear(), 768));
    EXPECT_EQ(bytesAt(m, read.linear(), 768), std::vector<uint8_t>(m.vga().dac().begin(), m.vga().dac().end()));
}

TEST(VideoModeTest, ModeThirteenLeavesScreenMemoryBlack) {
    TestMachine t;
    pc::Machine& m = t.m();
    std::fill_n(m.memory().raw(kScreen), 65536, uint8_t(0xAB));
    show::setVideoMode(pc::videoMode::kGraphics);
    EXPECT_EQ(m.vga().mode(), pc::videoMode::kGraphics);
    EXPECT_EQ(bytesAt(m, kScreen, 64000), std::vector<uint8_t>(64000, 0));
    // The switch happened at a retrace start.
    EXPECT_EQ(m.clock().now(), pc::Vga::retraceStart(pc::Vga::frameAt(m.clock().now())));
    show::setVideoMode(pc::videoMode::kText);
    EXPECT_EQ(m.vga().mode(), pc::videoMode::kText);
    EXPECT_EQ(t.screenLines()[0], std::string(80, ' '));
}

struct DisplayCase {
    pc::Display display;
    bool present;
};

class VgaPresentTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(VgaPresentTest, AnswerPerDisplay) {
    pc::Settings s;
    s.display = GetParam().display;
    TestMachine t(s);
    EXPECT_EQ(show::vgaPresent(), GetParam().present);
}

INSTANTIATE_TEST_SUITE_P(Displays, VgaPresentTest,
                         ::testing::Values(DisplayCase{pc::Display::VgaColour, true},
                                           DisplayCase{pc::Display::VgaMono, true},
                                           DisplayCase{pc::Display::Mcga, true},  // a VGA-class BIOS
                                           DisplayCase{pc::Display::None, false}));

}  // namespace
