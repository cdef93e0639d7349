#include "show/base/skip_keys.h"

#include "show/base/machine_access.h"

namespace show {

volatile uint8_t skipFlag = 0;

namespace {

constexpr uint8_t kScanEsc = 0x01, kScanEnter = 0x1C, kScanSpace = 0x39;
constexpr uint16_t kKeyboardData = 0x60, kPortB = 0x61, kPicCommand = 0x20;
constexpr uint8_t kAcknowledge = 0x80, kEndOfInterrupt = 0x20;
constexpr uint16_t kStepMs = 10;

pc::FarPtr savedKeyboardVector{};
pc::FarPtr handlerAddress{};
bool installed = false;

}  // namespace

void keyboardHandler() {
    pc::IoBus& io = machine().io();
    uint8_t code = io.in8(kKeyboardData);
    // Acknowledge: bit 7 of port B set, then clear, the other bits as they were.
    uint8_t b = io.in8(kPortB);
    io.out8(kPortB, uint8_t(b | kAcknowledge));
    io.out8(kPortB, uint8_t(b & ~kAcknowledge));
    // Only make codes count; keypad Enter (E0h 1Ch) counts through its second byte.
    if (code == kScanEsc || code == kScanEnter || code == kScanSpace) skipFlag = 1;
    io.out8(kPicCommand, kEndOfInterrupt);
}

void installKeyboardHandler() {
    pc::Machine& m = machine();
    if (handlerAddress.isNull())
        handlerAddress = m.traps().installIn(pc::layout::kProgramCodeSeg, [](pc::Registers&) { keyboardHandler(); }).detach();
    savedKeyboardVector = m.getVector(9);
    m.setVector(9, handlerAddress);
    installed = true;
}

void restoreKeyboardVector() {
    machine().setVector(9, savedKeyboardVector);
    installed = false;
}

bool keyboardHandlerInstalled() { return installed; }

void releaseKeyboardForConsole() {
    if (installed) restoreKeyboardVector();
}

void timedWait(uint16_t durationMs, MusicRoutine music) {
    skipFlag = 0;
    uint16_t steps = durationMs / kStepMs;
    for (uint16_t i = 0; i < steps; ++i) {
        pollMusic(music);
        crt().delay(kStepMs);
        if (skipFlag) return;
    }
}

void initKeyboard() {
    skipFlag = 0;
    savedKeyboardVector = {};
    handlerAddress = {};
    installed = false;
}

}  // namespace show
