#include <gtest/gtest.h>

#include <fstream>

#include "pc_test_host.h"

namespace {

TEST(MachineEndTest, ExitAndRuntimeErrorRunTheExitProcs) {
    pctest::Rig rig;
    std::string order;
    rig.m().addExitProc([&] { order += '1'; });
    rig.m().addExitProc([&] { order += '2'; });
    auto end = rig.run([&] { rig.m().exit(3); });
    EXPECT_EQ(end.status, 3);
    EXPECT_EQ(order, "21");  // last added first

    pctest::Rig rig2;
    int ran = 0;
    rig2.m().addExitProc([&] { ++ran; });
    rig2.m().crt().gotoXY(1, 5);
    auto error = rig2.run([&] { rig2.m().runtimeError(106, pc::FarPtr{0x0600, 0x00AB}); });
    EXPECT_EQ(error.status, 106);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(rig2.trimmedRow(5), "Runtime error 106 at 0600:00AB.");
}

TEST(MachineEndTest, RuntimeErrorMessageIsWrittenEvenWithABreakPending) {
    pctest::Rig rig;
    rig.m().keyboard().send(pctest::ctrlBreak());
    rig.m().clock().advanceBy(100 * pc::kNsPerMs);
    ASSERT_TRUE(rig.m().crt().breakPending());
    auto end = rig.run([&] { rig.m().runtimeError(2, pc::FarPtr{0x0600, 0x0010}); });
    EXPECT_EQ(end.status, 2);
    EXPECT_EQ(rig.trimmedRow(1), "Runtime error 2 at 0600:0010.");
}

// Jumping to FFFF:0000 restarts the machine; the status tells the byte last sent
// to the diagnostic port 80h, as fatal errors leave their code there.
struct RestartCase {
    int post;  // -1: none written
    bool warmFlag;
    int status;
};

class RestartTest : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartTest, StatusIs64PlusThePostByte) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    bool exitProcRan = false;
    m.addExitProc([&] { exitProcRan = true; });
    auto end = rig.run([&] {
        if (GetParam().warmFlag) m.memory().write16(pc::FarPtr{0x0040, 0x0072}, 0x1234);
        if (GetParam().post >= 0) m.io().out8(0x80, uint8_t(GetParam().post));
        m.jump(pc::FarPtr{0xFFFF, 0x0000});
    });
    EXPECT_EQ(end.status, GetParam().status);
    EXPECT_EQ(end.message, GetParam().warmFlag ? "warm restart" : "cold restart");
    EXPECT_FALSE(exitProcRan);  // a restart releases nothing
}

INSTANTIATE_TEST_SUITE_P(Codes, RestartTest,
                         ::testing::Values(RestartCase{12, true, 76}, RestartCase{8, true, 72},
                                           RestartCase{17, false, 81}, RestartCase{191, true, 255},
                                           RestartCase{192, true, 64}, RestartCase{0, true, 64},
                                           RestartCase{-1, true, 64}));

TEST(MachineInputTest, WaitingWithNothingToComeEnds125) {
    pctest::Rig rig;
    auto end = rig.run([&] { rig.m().biosKeyboard().readKey(); });
    EXPECT_EQ(end.status, 125);
}

TEST(MachineInputTest, WaitingWhileNothingReadsTheKeyboardEnds125) {
    // Interrupts are kept off, so the key's byte never leaves port 60h.
    pctest::Rig rig;
    rig.host().keys.push_back(pctest::stroke(0x1C));
    rig.m().cpu().cli();
    auto end = rig.run([&] { rig.m().biosKeyboard().readKey(); });
    EXPECT_EQ(end.status, 125);
    EXPECT_EQ(end.message, "waiting for a key, but nothing reads the keyboard");
    EXPECT_LT(rig.m().clock().now(), 2 * pc::kNsPerSecond);
}

TEST(MachinePortTest, UnansweredPortsFloatAndThePostByteReadsBack) {
    pctest::Rig rig;
    pc::IoBus& io = rig.m().io();
    EXPECT_EQ(io.in8(0x300), 0xFF);
    io.out8(0x300, 1);  // vanishes
    io.out8(0x80, 0x42);
    EXPECT_EQ(io.in8(0x80), 0x42);
    EXPECT_EQ(rig.m().postCode(), 0x42);
}

}  // namespace

namespace {

// What a host does to the machine goes through MachineControl: keys arrive as
// the program reads them, idle runs time to the next event or the bound, a
// scheduled action runs at its time, and stop ends the run with its status.
TEST(MachineControlTest, KeysIdleScheduleAndStop) {
    pctest::Rig rig;
    pc::MachineControl& c = rig.m();
    EXPECT_TRUE(c.keysDelivered());
    c.sendKeys({0x1E, 0x9E});  // A down and up
    EXPECT_FALSE(c.keysDelivered());
    for (int i = 0; i < 10 && !c.keysDelivered(); ++i) {
        rig.m().clock().advanceBy(pc::kNsPerMs);
        rig.m().io().in8(0x60);  // the program reads each byte
    }
    EXPECT_TRUE(c.keysDelivered());

    bool ran = false;
    const pc::Nanoseconds at = c.now() + 5 * pc::kNsPerMs;
    c.schedule(at, [&] { ran = true; });
    // The retrace comes first, 14 ms apart; idle runs events one at a time.
    while (!ran) ASSERT_TRUE(c.idle(at));
    EXPECT_EQ(c.now(), at);
    // With no event due before the bound, time stands at the bound.
    const pc::Nanoseconds soon = c.now() + 1000;
    EXPECT_FALSE(c.idle(soon));
    EXPECT_EQ(c.now(), soon);

    rig.m().vga().setMode(0x13);
    EXPECT_EQ(c.frame().mode, 0x13);
    c.setTextMode();
    EXPECT_EQ(c.frame().mode, 0x03);
    EXPECT_EQ(c.textCells(), rig.m().memory().raw(pc::layout::kTextBuffer));

    auto end = rig.run([&] { c.stop(42, "stopped by the host"); });
    EXPECT_EQ(end.status, 42);
    EXPECT_EQ(end.message, "stopped by the host");
}

// The host hears of each file the program opens, by the name the program gave,
// and of nothing that failed or was only made.
TEST(MachineControlTest, TheHostHearsOfEveryFileOpened) {
    pctest::Rig rig;
    std::ofstream(rig.dir() / "Scene.DAT") << "x";
    pc::Dos& dos = rig.m().dos();
    uint16_t h = 0;
    EXPECT_EQ(dos.open("scene.dat", 0, h), pc::dosError::kNone);
    dos.close(h);
    EXPECT_EQ(dos.open("missing.dat", 0, h), pc::dosError::kFileNotFound);
    EXPECT_EQ(dos.create("new.cfg", h), pc::dosError::kNone);
    dos.close(h);
    EXPECT_EQ(dos.open("SCENE.DAT", 2, h), pc::dosError::kNone);
    dos.close(h);
    EXPECT_EQ(rig.host().opened, (std::vector<std::string>{"scene.dat", "SCENE.DAT"}));
}

}  // namespace
