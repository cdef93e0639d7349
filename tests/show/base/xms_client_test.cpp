#include <gtest/gtest.h>

#include "show/base/xms_client.h"
#include "show_support/test_machine.h"

using testing_support::TestMachine;

namespace {

// A size of 0 KB gives a machine without a driver.
pc::Settings withXms(uint32_t kb, uint16_t handles = 32) {
    pc::Settings s;
    s.xmsKb = kb;
    s.xmsHandles = handles;
    return s;
}

TEST(XmsClientTest, WithoutADriverNothingIsCalledAndNothingRecorded) {
    TestMachine t(withXms(0));
    show::detectXmsDriver();
    EXPECT_EQ(t.screenLines()[0].substr(0, 19), "XMS not supported! ");
    EXPECT_EQ(show::xmsClient.xmsPresent, 0);
    EXPECT_FALSE(show::xmsInstalled());
    // A driver entry that would notice a call.
    int calls = 0;
    // The spy answers like a failing driver, so a wrapper that called it would raise the count and
    // could also leave 8Eh as the last error.
    auto spy = t.m().traps().installIn(0x7000, [&](pc::Registers& r) {
        ++calls;
        r.ax = 0;
        r.setBl(0x8E);
    });
    // Set after the detection, so xmsPresent stays 0 and only that keeps the wrappers from
    // calling.
    show::xmsClient.xmsEntry = spy.address();
    EXPECT_EQ(show::xmsAllocate(10), 0);
    EXPECT_EQ(show::xmsTotalFreeKb(), 0);
    show::xmsFree(1);
    show::xmsStore(pc::FarPtr{0x2000, 0}, 1, 22500);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(show::xmsClient.xmsLastError, 0);
}

TEST(XmsClientTest, FreeSpaceInTwoBlocks) {
    TestMachine t(withXms(1100));
    show::detectXmsDriver();
    EXPECT_EQ(show::xmsClient.xmsPresent, 1);
    uint16_t a = show::xmsAllocate(600);
    // This block stays allocated between the other two, so the freed 600 and 400 KB cannot join:
    // 1000 KB in total, 600 KB at most in one piece.
    show::xmsAllocate(100);
    uint16_t c = show::xmsAllocate(400);
    EXPECT_EQ(show::xmsClient.xmsLastError, 0);
    show::xmsFree(a);
    show::xmsFree(c);
    EXPECT_EQ(show::xmsTotalFreeKb(), 1000);
    EXPECT_EQ(show::xmsLargestFreeKb(), 600);
}

TEST(XmsClientTest, StoreAndFetchAFrame) {
    TestMachine t;
    show::detectXmsDriver();
    pc::Memory& mem = t.m().memory();
    pc::FarPtr frame{0x2000, 0x0010}, other{0x3000, 0x0004};
    // Mixing in the high byte of the index makes neighbouring 256-byte stretches differ, so data
    // displaced by a whole stretch would show.
    for (uint32_t i = 0; i < 22500; ++i) mem.write8(frame.linear() + i, uint8_t(i ^ (i >> 8)));
    uint16_t h = show::xmsAllocate(22);  // 22528 bytes
    ASSERT_EQ(show::xmsClient.xmsLastError, 0);
    show::xmsStore(frame, h, 22500);
    EXPECT_EQ(show::xmsClient.xmsLastError, 0);
    show::xmsFetch(h, other, 22500);
    EXPECT_EQ(show::xmsClient.xmsLastError, 0);
    for (uint32_t i = 0; i < 22500; ++i) ASSERT_EQ(mem.read8(other.linear() + i), uint8_t(i ^ (i >> 8))) << i;
}

// The move records as the driver receives them.
TEST(XmsClientTest, MoveRecordsFollowTheDriversLayout) {
    TestMachine t;
    show::detectXmsDriver();
    std::vector<std::vector<uint32_t>> records;
    auto spy = t.m().traps().installIn(0x7000, [&](pc::Registers& r) {
        ASSERT_EQ(r.ah(), 0x0B);
        pc::Memory& mem = t.m().memory();
        uint32_t at = pc::FarPtr{r.ds, r.si}.linear();
        records.push_back(
            {mem.read32(at), mem.read16(at + 4), mem.read32(at + 6), mem.read16(at + 10), mem.read32(at + 12)});
        r.ax = 1;
    });
    show::xmsClient.xmsEntry = spy.address();
    show::xmsStore(pc::FarPtr{0x2000, 0x0010}, 5, 22500);
    show::xmsFetch(7, pc::FarPtr{0x3456, 0x0002}, 22500);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (std::vector<uint32_t>{22500, 0, 0x20000010, 5, 0}));
    EXPECT_EQ(records[1], (std::vector<uint32_t>{22500, 7, 0, 0, 0x34560002}));
}

TEST(XmsClientTest, ErrorsStayUntilTheNextOperation) {
    TestMachine t(withXms(100, 2));
    show::detectXmsDriver();
    uint16_t a = show::xmsAllocate(10);
    EXPECT_EQ(show::xmsClient.xmsLastError, 0);
    EXPECT_EQ(show::xmsAllocate(200), 0);
    EXPECT_EQ(show::xmsClient.xmsLastError, 0xA0);  // no block that large
    show::xmsAllocate(10);
    EXPECT_EQ(show::xmsAllocate(10), 0);
    EXPECT_EQ(show::xmsClient.xmsLastError, 0xA1);  // no handle left
    show::xmsFree(0x4242);
    EXPECT_EQ(show::xmsClient.xmsLastError, 0xA2);  // a refused free leaves the driver's code
    show::xmsFree(a);
    EXPECT_EQ(show::xmsClient.xmsLastError, 0);  // success clears it
    show::xmsFetch(0x4242, pc::FarPtr{0x2000, 0}, 22500);
    EXPECT_EQ(show::xmsClient.xmsLastError, 0xA3);
    EXPECT_EQ(show::xmsLargestFreeKb(), 80);
    EXPECT_EQ(show::xmsClient.xmsLastError, 0);
    EXPECT_EQ(show::xmsTotalFreeKb(), 90);
}

TEST(XmsClientTest, QueriesAnswerZeroWhenTheDriverFails) {
    TestMachine t(withXms(64));
    show::detectXmsDriver();
    // This takes all the memory; the driver then reports even a query as an error, A0h.
    show::xmsAllocate(64);
    EXPECT_EQ(show::xmsTotalFreeKb(), 0);
    EXPECT_EQ(show::xmsClient.xmsLastError, 0xA0);
    EXPECT_EQ(show::xmsLargestFreeKb(), 0);
    EXPECT_EQ(show::xmsClient.xmsLastError, 0xA0);
}

}  // namespace
