#include <gtest/gtest.h>

#include <numeric>

#include "pc_test_host.h"

namespace {

// Calls the driver the way a program does: INT 2Fh for the entry point, then far
// calls with the function in AH.
class XmsTest : public ::testing::Test {
protected:
    // The tests rely on the exact default size: 600 + 600 + 400 KB fill it, and one 1600 KB block
    // takes it all.
    explicit XmsTest(uint32_t kb = 1600, uint16_t handles = 32) : rig_(settings(kb, handles)) {}
    static pc::Settings settings(uint32_t kb, uint16_t handles) {
        pc::Settings s;
        s.xmsKb = kb;
        s.xmsHandles = handles;
        return s;
    }
    pc::Machine& m() { return rig_.m(); }

    pc::Registers call(uint8_t function, uint16_t dx = 0) {
        pc::Registers r;
        r.ax = 0x4310;
        m().interrupt(0x2F, r);
        pc::FarPtr entry{r.es, r.bx};
        pc::Registers c;
        c.setAh(function);
        c.dx = dx;
        c.bx = 0x5500;
        m().farCall(entry, c);
        return c;
    }
    uint16_t allocate(uint16_t kb) {
        auto r = call(0x09, kb);
        EXPECT_EQ(r.ax, 1) << "allocating " << kb << " KB";
        return r.dx;
    }
    // Function 0Bh with a move record at 0800:0200.
    pc::Registers move(uint32_t length, uint16_t srcHandle, uint32_t srcOffset, uint16_t dstHandle,
                       uint32_t dstOffset) {
        pc::Memory& mem = m().memory();
        uint32_t rec = 0x8200;
        mem.write32(rec, length);
        mem.write16(rec + 4, srcHandle);
        mem.write32(rec + 6, srcOffset);
        mem.write16(rec + 10, dstHandle);
        mem.write32(rec + 12, dstOffset);
        pc::Registers r;
        r.ax = 0x4310;
        m().interrupt(0x2F, r);
        pc::Registers c;
        c.setAh(0x0B);
        c.ds = 0x0800;
        c.si = 0x0200;
        m().farCall(pc::FarPtr{r.es, r.bx}, c);
        return c;
    }

    pctest::Rig rig_;
};

TEST_F(XmsTest, FoundThroughTheMultiplexInterrupt) {
    pc::Registers r;
    r.ax = 0x4300;
    m().interrupt(0x2F, r);
    EXPECT_EQ(r.al(), 0x80);
    auto v = call(0x00);
    EXPECT_EQ(v.ax, 0x0300);
    EXPECT_EQ(call(0x03).ax, 0);  // functions not offered here
    EXPECT_EQ(call(0x03).bl(), 0x80);
}

TEST(XmsAbsentTest, NothingAnswersWithoutADriver) {
    pc::Settings s;
    s.xmsKb = 0;
    pctest::Rig rig(s);
    pc::Registers r;
    r.ax = 0x4300;
    rig.m().interrupt(0x2F, r);
    EXPECT_EQ(r.ax, 0x4300);
    r.ax = 0x4310;
    // Marker values: with no driver to fill in an entry point, ES:BX must come back as it went in.
    r.es = 0x1111;
    r.bx = 0x2222;
    rig.m().interrupt(0x2F, r);
    EXPECT_EQ(r.es, 0x1111);
    EXPECT_EQ(r.bx, 0x2222);
}

TEST_F(XmsTest, HolesMakeTheLargestBlockSmallerThanTheTotal) {
    auto q = call(0x08);
    EXPECT_EQ(q.ax, 1600);
    EXPECT_EQ(q.dx, 1600);
    uint16_t a = allocate(600), b = allocate(600), c = allocate(400);
    EXPECT_EQ(call(0x0A, a).ax, 1);
    EXPECT_EQ(call(0x0A, c).ax, 1);
    q = call(0x08);
    EXPECT_EQ(q.ax, 600);                   // the largest free block
    EXPECT_EQ(q.dx, 1000);                  // all that is free
    EXPECT_EQ(call(0x09, 700).bl(), 0xA0);  // no block that large
    // Freeing the middle one joins all three again.
    EXPECT_EQ(call(0x0A, b).ax, 1);
    EXPECT_EQ(call(0x08).ax, 1600);
}

TEST_F(XmsTest, NothingFreeIsAnErrorOfQueryFree) {
    allocate(1600);
    auto q = call(0x08);
    EXPECT_EQ(q.ax, 0);
    EXPECT_EQ(q.dx, 0);
    EXPECT_EQ(q.bl(), 0xA0);
    // A block of 0 KB still takes a handle.
    auto z = call(0x09, 0);
    EXPECT_EQ(z.ax, 1);
    EXPECT_EQ(call(0x0A, z.dx).ax, 1);
}

TEST_F(XmsTest, FreeingWhatIsNotAHandleFails) {
    uint16_t h = allocate(10);
    EXPECT_EQ(call(0x0A, h).ax, 1);
    // The first value was a valid handle until the line above freed it, so this also covers a
    // double free.
    for (uint16_t bad : {h, uint16_t(0), uint16_t(0xBEEF)}) {
        auto r = call(0x0A, bad);
        EXPECT_EQ(r.ax, 0);
        EXPECT_EQ(r.bl(), 0xA2);
    }
}

class XmsFewHandlesTest : public XmsTest {
protected:
    // With only three handles, a fourth 1 KB request fails for want of a handle while 1597 KB are
    // still free.
    XmsFewHandlesTest() : XmsTest(1600, 3) {}
};

TEST_F(XmsFewHandlesTest, HandlesRunOut) {
    uint16_t a = allocate(1);
    allocate(1);
    allocate(1);
    auto r = call(0x09, 1);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bl(), 0xA1);
    // Freeing a block gives back its handle too, which the next request can use.
    call(0x0A, a);
    EXPECT_EQ(call(0x09, 1).ax, 1);
}

TEST_F(XmsTest, MovesBetweenConventionalMemoryAndABlock) {
    // 23 KB are 23552 bytes, enough for the 22500 moved below.
    uint16_t h = allocate(23);
    pc::Memory& mem = m().memory();
    for (uint32_t i = 0; i < 22500; ++i) mem.write8(0x20000 + i, uint8_t(i * 7));
    // Handle 0 addresses conventional memory as segment:offset (2000:0000).
    EXPECT_EQ(move(22500, 0, 0x20000000, h, 0).ax, 1);
    EXPECT_EQ(move(22500, h, 0, 0, 0x30000010).ax, 1);  // to 3000:0010
    for (uint32_t i = 0; i < 22500; ++i) ASSERT_EQ(mem.read8(0x30010 + i), uint8_t(i * 7)) << i;
    // Block to block at an offset.
    uint16_t g = allocate(1);
    EXPECT_EQ(move(2, h, 100, g, 1000).ax, 1);
    EXPECT_EQ(move(2, g, 1000, 0, 0x40000000).ax, 1);
    // The two bytes came from offset 100 of the first block, which was filled from 20000h, hence
    // 20000h + 100 = 20064h.
    EXPECT_EQ(mem.read16(0x40000), mem.read16(0x20064));
}

struct MoveError {
    const char* name;
    uint32_t length;
    // The real handle is known only once the test has allocated its block, so the table carries a
    // marker that the test replaces.
    uint16_t srcHandle, dstHandle;  // 0xFFFF: the valid block's
    uint32_t srcOffset, dstOffset;
    uint8_t code;
};

class XmsMoveErrorTest : public XmsTest, public ::testing::WithParamInterface<MoveError> {};

TEST_P(XmsMoveErrorTest, RefusedWithItsCode) {
    uint16_t h = allocate(1);  // 1024 bytes
    auto& c = GetParam();
    uint16_t src = c.srcHandle == 0xFFFF ? h : c.srcHandle;
    uint16_t dst = c.dstHandle == 0xFFFF ? h : c.dstHandle;
    auto r = move(c.length, src, c.srcOffset, dst, c.dstOffset);
    EXPECT_EQ(r.ax, 0) << c.name;
    EXPECT_EQ(r.bl(), c.code) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, XmsMoveErrorTest,
    ::testing::Values(MoveError{"odd length", 3, 0, 0xFFFF, 0x20000000, 0, 0xA7},
                      MoveError{"bad source handle", 2, 77, 0, 0, 0x20000000, 0xA3},
                      MoveError{"bad destination handle", 2, 0, 77, 0x20000000, 0, 0xA5},
                      MoveError{"source offset past the block", 2, 0xFFFF, 0, 2000, 0x20000000, 0xA4},
                      MoveError{"destination offset past the block", 2, 0, 0xFFFF, 0x20000000, 2000, 0xA6},
                      MoveError{"too long for the block", 1026, 0, 0xFFFF, 0x20000000, 0, 0xA7},
                      MoveError{"past the first megabyte", 64, 0, 0, 0xFFFF0000, 0x20000000, 0xA7}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
