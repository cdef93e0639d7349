// The machine's trace: its categories, what each device says, and nothing at
// all while it is off.
#include <gtest/gtest.h>

#include <algorithm>

#include "pc/machine.h"
#include "pc/ports_and_modes.h"
#include "pc/trace.h"
#include "pc/vga.h"
#include "pc_test_host.h"

namespace {

namespace tc = pc::traceCategory;

// Names match by exact case, so "DOS" is refused, and repeats are harmless because each name only
// sets its bit. An empty list or a trailing comma fails with an empty bad name.
TEST(TraceCategories, ParseAsAListOfNames) {
    struct Case {
        const char* list;
        bool ok;
        uint32_t mask;
        const char* bad;
    };
    const Case cases[] = {
        {"dos", true, tc::kDos, ""},
        {"dos,xms", true, tc::kDos | tc::kXms, ""},
        {"ports,interrupts,dos,xms,driver,events", true, tc::kAll, ""},
        {"all", true, tc::kAll, ""},
        {"dos,dos", true, tc::kDos, ""},
        {"dos,bogus", false, 0, "bogus"},
        {"", false, 0, ""},
        {"dos,", false, 0, ""},
        {"DOS", false, 0, "DOS"},
    };
    for (const Case& c : cases) {
        uint32_t mask = 0;
        std::string bad;
        EXPECT_EQ(pc::parseTraceCategories(c.list, mask, bad), c.ok) << c.list;
        // The mask is compared only on success and the rejected name only on failure, so neither
        // output is pinned down in the other case.
        if (c.ok) EXPECT_EQ(mask, c.mask) << c.list;
        else EXPECT_EQ(bad, c.bad) << c.list;
    }
    // Walks the bits 1, 2, 4 and so on up to kEvents, so the categories must be consecutive bits
    // with kEvents the highest; one added above it would go untested here.
    for (uint32_t bit = 1; bit <= tc::kEvents; bit <<= 1) {
        uint32_t mask = 0;
        std::string bad;
        EXPECT_TRUE(pc::parseTraceCategories(pc::traceCategoryName(bit), mask, bad));
        EXPECT_EQ(mask, bit);
    }
}

// What a few steps of a program make each category say.
void steps(pc::Machine& m) {
    m.io().in8(0x201);  // a game port: no device
    m.io().out8(pc::port::kDacWriteIndex, 7);
    pc::Registers r;
    r.ax = 0x5500;  // no such video service
    m.interrupt(pc::vector::kVideo, r);
    r.ax = 0x0013;
    m.interrupt(pc::vector::kVideo, r);
    uint16_t handle = 0;
    // The open is meant to fail: its result is ignored here, and the dos case looks for "error 2"
    // in the trace.
    m.dos().open("NOSUCH.DAT", 0, handle);
    pc::Registers x;
    x.ax = 0x0800;  // XMS: query free
    m.xms().call(x);
    pc::Registers v;  // the voice driver: its version
    m.voiceDriver().call(v);
    // The events category has its retrace line only because the clock is moved up to the first
    // retrace.
    m.clock().advanceTo(pc::Vga::retraceStart(1));
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(Trace, EachCategorySaysItsEventsAndWhatThePcIgnores) {
    struct Case {
        uint32_t mask;
        std::vector<std::string> want;
    };
    // Each list names lines that must appear, not all that do. Their numbers come from the values
    // in steps(), so change both together.
    const Case cases[] = {
        {tc::kPorts, {"ports 0 in 0201h = FFh (no device: ignored)", "ports 0 out 03C8h <- 07h"}},
        {tc::kInterrupts,
         {"interrupts 0 INT 10h AX=5500 BX=0000 CX=0000 DX=0000",
          "interrupts 0 INT 10h AX=5500h: no such video service (ignored)"}},
        {tc::kDos, {"dos 0 open \"NOSUCH.DAT\" mode 0: error 2"}},
        {tc::kXms, {"xms 0 08h query free DX=0000 DS:SI=0000:0000: AX=4000 BL=00h DX=4000"}},
        {tc::kDriver, {"driver 0 function 0 AX=0000 ES:DI=0000:0000: AX=0100"}},
        {tc::kEvents, {"events 0 retrace"}},
    };
    for (const Case& c : cases) {
        pctest::Rig rig;
        rig.m().trace().setMask(c.mask);
        steps(rig.m());
        const auto& lines = rig.host().traces;
        for (const std::string& w : c.want)
            EXPECT_TRUE(has(lines, w)) << w << "\nin:\n" << ::testing::PrintToString(lines);
        // Only the category asked for.
        const std::string name = pc::traceCategoryName(c.mask);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the line begins with the category's name and a space.
        for (const std::string& l : lines) EXPECT_EQ(l.rfind(name + " ", 0), 0u) << l;
    }
}

// The mask is never set here, so this also checks that a new machine starts with tracing off.
TEST(Trace, OffItSaysNothing) {
    pctest::Rig rig;
    steps(rig.m());
    EXPECT_TRUE(rig.host().traces.empty());
}

}  // namespace
