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

// A device's hook gives the vector back when it goes, unless a program hooked
// the vector after it: then the program's handler stays.
TEST(VectorHookTest, PutsTheVectorBackOnlyWhileItStillHoldsIt) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    const pc::FarPtr before = m.getVector(0x62);
    std::string calls;
    {
        pc::VectorHook hook(m, 0x62, [&](pc::Registers&) { calls += "hook;"; });
        EXPECT_EQ(m.getVector(0x62), hook.address());
        EXPECT_EQ(hook.previous(), before);
        pc::Registers r;
        m.interrupt(0x62, r);
        EXPECT_EQ(calls, "hook;");
    }
    EXPECT_EQ(m.getVector(0x62), before);

    auto program = pctest::routine(m, [](pc::Registers&) {});
    {
        pc::VectorHook hook(m, 0x62, [](pc::Registers&) {});
        pc::VectorHook moved = std::move(hook);  // the hook goes with the move
        EXPECT_EQ(m.getVector(0x62), moved.address());
        m.setVector(0x62, program.address());
    }
    EXPECT_EQ(m.getVector(0x62), program.address());
}

// Ports mapped by a range go back to the floating bus with it; a port that a
// later range took over stays with that range.
TEST(PortRangeTest, GivesBackOnlyThePortsItStillRoutes) {
    pc::IoBus io;
    auto constant = [](uint8_t v) { return [v](uint16_t) { return v; }; };
    {
        pc::IoBus::PortRange first = io.map(0x300, 4, constant(0x11), nullptr);
        EXPECT_EQ(io.in8(0x303), 0x11);
        pc::IoBus::PortRange second = io.map(0x302, 1, constant(0x22), nullptr);
        first.reset();
        EXPECT_EQ(io.in8(0x300), 0xFF);
        EXPECT_EQ(io.in8(0x303), 0xFF);
        EXPECT_EQ(io.in8(0x302), 0x22);
    }
    EXPECT_EQ(io.in8(0x302), 0xFF);
}

// The port a program talks to is looked up once for a run of accesses; a range
// mapped or given back in between is seen at once. A string of writes reaches
// a device that takes strings in one call, others byte by byte.
TEST(PortRangeTest, RepeatedAndStringAccessesFollowTheRoutes) {
    pc::IoBus io;
    std::vector<std::string> log;
    auto writer = [&](const char* who) {
        return [&log, who](uint16_t port, uint8_t v) {
            log.push_back(std::string(who) + " " + std::to_string(port) + " " + std::to_string(v));
        };
    };
    pc::IoBus::PortRange bytes = io.map(0x300, 1, nullptr, writer("bytes"));
    io.out8(0x300, 1);
    {
        pc::IoBus::PortRange later = io.map(0x300, 1, nullptr, writer("later"));
        io.out8(0x300, 2);
    }
    io.out8(0x300, 3);  // given back: nobody routes 300h now
    pc::IoBus::PortRange again = io.map(0x300, 1, nullptr, writer("again"));
    const uint8_t string[] = {4, 5, 6};
    io.outs8(0x300, string, 3);
    pc::IoBus::PortRange strings =
        io.map(0x301, 1, nullptr, writer("one"), [&log](uint16_t port, const uint8_t* b, size_t n) {
            log.push_back("string " + std::to_string(port) + " " + std::string(b, b + n));
        });
    const uint8_t text[] = {'a', 'b'};
    io.outs8(0x301, text, 2);
    io.outs8(0x302, text, 2);  // nobody there
    EXPECT_EQ(log, (std::vector<std::string>{"bytes 768 1", "later 768 2", "again 768 4", "again 768 5", "again 768 6",
                                             "string 769 ab"}));
}

}  // namespace
