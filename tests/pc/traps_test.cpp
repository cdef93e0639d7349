#include <gtest/gtest.h>

#include "pc_test_host.h"

namespace {

TEST(VectorTest, VectorsLiveInTheFirstKilobyte) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    m.setVector(0x60, pc::FarPtr{0x1234, 0x5678});
    EXPECT_EQ(m.memory().read16(0x60 * 4), 0x5678);
    EXPECT_EQ(m.memory().read16(0x60 * 4 + 2), 0x1234);
    m.memory().write16(0x61 * 4, 0x0010);
    m.memory().write16(0x61 * 4 + 2, 0x2000);
    EXPECT_EQ(m.getVector(0x61), (pc::FarPtr{0x2000, 0x0010}));
}

TEST(VectorTest, AProgramHooksAVectorChainsAndPutsItBack) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    std::string calls;
    auto bios = pctest::routine(m, [&](pc::Registers& r) {
        calls += "bios;";
        r.bx = 0xB105;
    });
    m.setVector(0x61, bios.address());

    pc::FarPtr saved = m.getVector(0x61);
    auto hook = pctest::routine(m, [&](pc::Registers& r) {
        calls += "hook;";
        m.farCall(saved, r);  // chain to the old handler
    });
    m.setVector(0x61, hook.address());

    pc::Registers r;
    m.interrupt(0x61, r);
    EXPECT_EQ(calls, "hook;bios;");
    EXPECT_EQ(r.bx, 0xB105);

    m.setVector(0x61, saved);
    calls.clear();
    m.interrupt(0x61, r);
    EXPECT_EQ(calls, "bios;");
}

TEST(VectorTest, UntouchedVectorsReturnAtOnce) {
    pctest::Rig rig;
    pc::Registers r;
    r.ax = 0x1234;
    rig.m().interrupt(0x66, r);
    EXPECT_EQ(r.ax, 0x1234);
}

// Far calls land on trap bytes, through any jumps in front of them.
TEST(FarCallTest, JumpsInFrontOfATrapAreFollowed) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    int ran = 0;
    auto h = m.traps().install(0x0042, [&](pc::Registers& r) {
        ++ran;
        r.ax = 0x4242;
    });
    pc::Memory& mem = m.memory();
    uint32_t image = 0x30000;  // 3000:0000, as a driver loaded from a file
    m.traps().writeTrap(image + 0x40, 0x0042);
    mem.write8(image + 0x00, 0xEB);  // short jump to +10h
    mem.write8(image + 0x01, 0x0E);
    mem.write8(image + 0x10, 0xE9);  // near jump to +40h
    mem.write16(image + 0x11, 0x002D);
    mem.write8(image + 0x20, 0xEA);  // far jump to 3000:0000
    mem.write16(image + 0x21, 0x0000);
    mem.write16(image + 0x23, 0x3000);

    for (uint16_t entry : {0x00, 0x10, 0x20, 0x40}) {
        pc::Registers r;
        m.farCall(pc::FarPtr{0x3000, entry}, r);
        EXPECT_EQ(r.ax, 0x4242) << entry;
    }
    EXPECT_EQ(ran, 4);
}

TEST(FarCallTest, CodeTheMachineCannotRunStopsTheProgram) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    auto none = rig.run([&] {
        pc::Registers r;
        m.farCall(pc::FarPtr{0x3000, 0x0000}, r);  // zero bytes, no trap
    });
    EXPECT_EQ(none.status, 216);
    EXPECT_EQ(rig.trimmedRow(1), "Runtime error 216 at 3000:0000.");

    // A routine whose handle is gone no longer answers.
    pctest::Rig rig2;
    pc::FarPtr where;
    {
        auto h = pctest::routine(rig2.m(), [](pc::Registers&) {});
        where = h.address();
    }
    auto gone = rig2.run([&] {
        pc::Registers r;
        rig2.m().farCall(where, r);
    });
    EXPECT_EQ(gone.status, 216);
}

TEST(FarCallTest, TheResetAddressRestartsTheMachine) {
    pctest::Rig rig;
    auto end = rig.run([&] {
        pc::Registers r;
        rig.m().farCall(pc::FarPtr{0xF000, 0xFFF0}, r);  // the same address as FFFF:0000
    });
    EXPECT_EQ(end.status, 64);
}

}  // namespace
