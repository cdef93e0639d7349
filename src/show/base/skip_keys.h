// The show's keyboard handler, the skip flag and the timed wait.
#pragma once
#include <cstdint>

#include "pc/far_ptr.h"
#include "show/base/music_poll.h"

namespace show {

struct SkipKeys {
    // 1 once Esc, Enter or Space has gone down since the flag was last cleared.
    // The keyboard interrupt writes it between any two steps of the main line,
    // so every test reads it afresh.
    volatile uint8_t skipFlag = 0;
    pc::FarPtr savedKeyboardVector{};  // vector 9 as the handler found it
    pc::FarPtr handlerAddress{};       // the handler's trap, made once per machine
    bool installed = false;
};
extern SkipKeys skipKeys;

// Interrupt 9 handler: reads the scan code, acknowledges it, sets `skipFlag` for
// the make codes of Esc, Enter and Space, and ends the interrupt.
void keyboardHandler();

// Saves vector 9 and puts `keyboardHandler` in its place; restores it.
void installKeyboardHandler();
void restoreKeyboardVector();
bool keyboardHandlerInstalled();
// Writes the saved vector back if the handler is in place, so that the console
// receives keys again (used by the fatal error screen and the run-time stops).
void releaseKeyboardForConsole();

// Waits `durationMs` in 10 ms steps, offering music before each step; ends early
// when `skipFlag` is set.
void timedWait(uint16_t durationMs, MusicRoutine music);

void resetSkipKeys();

}  // namespace show
