/*
 * Hooks interrupt 9 so that Esc, Enter or Space sets skipFlag, which timedWait polls to end early.
 * Installing saves the old vector, so each install needs a restore before the next, or the handler
 * would be saved as its own predecessor.
 */
#include "app/keyboard.h"

#include "app/machine_access.h"

namespace show {

uint8_t skipFlag = 0;

namespace {

constexpr uint8_t kScanEsc = 0x01, kScanEnter = 0x1C, kScanSpace = 0x39;

pc::FarPtr savedKeyboardVector{};
pc::FarPtr handlerAddress{};
bool installed = false;

}  // namespace

void keyboardHandler() {
    pc::IoBus& io = machine().io();
    uint8_t code = io.in8(0x60);
    uint8_t b = io.in8(0x61);
    io.out8(0x61, uint8_t(b | 0x80));
    io.out8(0x61, b);
    // Releases don't count: their codes have bit 7 set, as 0x9C for Enter.
    if (code == kScanEsc || code == kScanEnter || code == kScanSpace) skipFlag = 1;
    // Without this end of interrupt, the controller would deliver no further keys.
    io.out8(0x20, 0x20);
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
    // Rounds down: 1005 ms gives 100 steps, and under 10 ms returns without polling the music.
    uint16_t steps = durationMs / 10;
    for (uint16_t i = 0; i < steps; ++i) {
        pollMusic(music);
        crt().delay(10);
        if (skipFlag) return;
    }
}

// Clearing handlerAddress makes the next install register a new trap.
void initKeyboard() {
    skipFlag = 0;
    savedKeyboardVector = {};
    handlerAddress = {};
    installed = false;
}

}  // namespace show
