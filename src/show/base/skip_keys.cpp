/*
 * Lets a key press cut the show's waits short. The interrupt 9 handler and the timed wait share
 * one flag: the handler sets it, and the wait clears it at the start and tests it after each step.
 * Installing saves the old vector, which restoring writes back, so the two belong in pairs.
 */
#include "show/base/skip_keys.h"

#include "show/base/machine_access.h"
#include "pc/ports_and_modes.h"

namespace show {

SkipKeys skipKeys;

namespace {

constexpr uint8_t kScanEsc = 0x01, kScanEnter = 0x1C, kScanSpace = 0x39;
constexpr uint16_t kKeyboardData = pc::port::kKeyboardData, kPortB = pc::port::kKeyboardPortB,
                   kPicCommand = pc::port::kPicCommand;
constexpr uint8_t kAcknowledge = pc::portValue::kKeyboardAcknowledge, kEndOfInterrupt = pc::portValue::kEndOfInterrupt;
constexpr uint16_t kStepMs = 10;

}  // namespace

void keyboardHandler() {
    pc::IoBus& io = machine().io();
    uint8_t code = io.in8(kKeyboardData);
    // Acknowledge: bit 7 of port B set, then clear, the other bits as they were.
    uint8_t b = io.in8(kPortB);
    io.out8(kPortB, uint8_t(b | kAcknowledge));
    io.out8(kPortB, uint8_t(b & ~kAcknowledge));
    // Only make codes count; keypad Enter (E0h 1Ch) counts through its second byte.
    if (code == kScanEsc || code == kScanEnter || code == kScanSpace) skipKeys.skipFlag = 1;
    // Without the end of interrupt the controller would hold back further keyboard interrupts.
    io.out8(kPicCommand, kEndOfInterrupt);
}

void installKeyboardHandler() {
    pc::Machine& m = machine();
    // The trap is made at the first install and its address reused by later ones.
    if (skipKeys.handlerAddress.isNull())
        skipKeys.handlerAddress =
            m.traps().installIn(pc::layout::kProgramCodeSeg, [](pc::Registers&) { keyboardHandler(); }).detach();
    skipKeys.savedKeyboardVector = m.getVector(9);
    m.setVector(9, skipKeys.handlerAddress);
    skipKeys.installed = true;
}

void restoreKeyboardVector() {
    machine().setVector(9, skipKeys.savedKeyboardVector);
    skipKeys.installed = false;
}

bool keyboardHandlerInstalled() { return skipKeys.installed; }

void releaseKeyboardForConsole() {
    // Before any install the saved vector is still null, and writing it would leave interrupt 9
    // pointing at 0000:0000.
    if (skipKeys.installed) restoreKeyboardVector();
}

void timedWait(uint16_t durationMs, MusicRoutine music) {
    skipKeys.skipFlag = 0;
    // Rounds down: 95 ms gives 9 steps, or 90 ms, and below 10 ms there is no wait and no music
    // call.
    uint16_t steps = durationMs / kStepMs;
    for (uint16_t i = 0; i < steps; ++i) {
        pollMusic(music);
        crt().delay(kStepMs);
        // The flag stays set, so the caller can tell a skipped wait from a full one.
        if (skipKeys.skipFlag) return;
    }
}

void resetSkipKeys() { skipKeys = {}; }

}  // namespace show
