#include <gtest/gtest.h>

#include "pc_test_host.h"

namespace {

constexpr uint32_t kStart = 0x10000, kSize = 64 * 1024;

TEST(HeapTest, BlocksAreTakenAndGivenBackWithTheirSizes) {
    pc::Heap heap;
    heap.reset(kStart, kSize);
    EXPECT_EQ(heap.totalFree(), kSize);
    EXPECT_EQ(heap.largestFree(), kSize);

    auto a = heap.allocate(1000);  // rounded up to 1000 (a multiple of 8)
    auto b = heap.allocate(3);     // 8
    auto c = heap.allocate(20000);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->linear(), kStart);
    EXPECT_EQ(b->linear(), kStart + 1000);
    EXPECT_EQ(c->linear(), kStart + 1008);
    EXPECT_EQ(heap.totalFree(), kSize - 21008);

    // Freeing the middle block leaves a hole: the total grows, the largest not.
    EXPECT_TRUE(heap.release(*b, 3));
    EXPECT_EQ(heap.totalFree(), kSize - 21000);
    EXPECT_EQ(heap.largestFree(), kSize - 21008);
    // A block must be given back with the size it was taken with, once.
    EXPECT_FALSE(heap.release(*a, 2000));
    EXPECT_FALSE(heap.release(*b, 3));
    EXPECT_FALSE(heap.release(pc::FarPtr::fromLinear(kStart + 4), 8));
    // Neighbours merge again: everything free is one block.
    EXPECT_TRUE(heap.release(*a, 1000));
    EXPECT_TRUE(heap.release(*c, 20000));
    EXPECT_EQ(heap.largestFree(), kSize);
    EXPECT_EQ(heap.blockCount(), 0u);
}

TEST(HeapTest, FirstFitReusesTheHole) {
    pc::Heap heap;
    heap.reset(kStart, kSize);
    auto a = heap.allocate(4096);
    auto b = heap.allocate(4096);
    ASSERT_TRUE(a && b);
    heap.release(*a, 4096);
    auto small = heap.allocate(100);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->linear(), kStart);
    EXPECT_FALSE(heap.allocate(kSize));  // more than is free
}

TEST(HeapTest, SizeComesFromTheMachineSettings) {
    pc::Settings s;
    s.conventionalKb = 100;
    pctest::Rig rig(s);
    EXPECT_EQ(rig.m().heap().totalFree(), 100u * 1024);
    EXPECT_EQ(rig.m().heap().largestFree(), 100u * 1024);
}

// The runtime heap: what it cannot meet stops the program with error 203, a block
// it never gave out with 204.
TEST(HeapTest, RuntimeErrorsFromGetMemAndFreeMem) {
    pc::Settings s;
    s.conventionalKb = 64;
    pctest::Rig rig(s);
    pc::Machine& m = rig.m();
    pc::FarPtr p = m.getMem(60000);
    EXPECT_EQ(m.heap().totalFree(), 64u * 1024 - 60000);
    m.freeMem(p, 60000);
    EXPECT_EQ(m.heap().totalFree(), 64u * 1024);

    auto overflow = rig.run([&] {
        m.getMem(60000);
        m.getMem(60000);
    });
    EXPECT_EQ(overflow.status, 203);
    EXPECT_EQ(rig.trimmedRow(1), "Runtime error 203 at 0600:0203.");

    pctest::Rig rig2(s);
    auto bad = rig2.run([&] { rig2.m().freeMem(pc::FarPtr{0x2000, 0}, 16); });
    EXPECT_EQ(bad.status, 204);
}

}  // namespace
