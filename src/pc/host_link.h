// What the virtual PC asks of the host that drives it: show a frame, play sound,
// pace time, supply input when the program waits for it. A host implements the
// calls it needs; the defaults do nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/clock.h"
#include "pc/trace.h"

namespace pc {

class MachineControl;

// What the display showed at the start of a vertical retrace.
struct FrameView {
    uint64_t retrace = 0;                      // retrace number since power-on
    Nanoseconds time = 0;                      // emulated time of its start
    uint8_t mode = 0x03;                       // 03h text or 13h graphics
    const uint8_t* pixels = nullptr;           // mode 13h: 64000 palette indices
    const uint8_t* dac = nullptr;              // 768 bytes, 6-bit components
    const uint8_t* text = nullptr;             // mode 03h: 80x25 cells of character, attribute
    uint8_t cursorColumn = 0, cursorRow = 0;   // 0-based
    uint8_t cursorStart = 13, cursorEnd = 14;  // scan lines of the cursor
    bool cursorVisible = true;
    // The text blink phase of this retrace: whether the cursor (and a
    // character with the blink attribute) is in its shown half. Always true in
    // mode 13h, which does not blink.
    bool blinkOn = true;
    // Two frames of the same non-zero serial show the same picture: nothing on
    // the display (screen memory, DAC, mode, cursor) changed from one to the
    // other. 0: not known to equal any other frame.
    uint64_t serial = 0;
};

class HostLink {
public:
    virtual ~HostLink() = default;
    // Called at the start of every vertical retrace.
    virtual void frame(const FrameView&) {}
    // Emulated time is about to move to `target`. A real-time host sleeps here
    // until wall time has caught up; a headless host does nothing.
    virtual void pace(Nanoseconds /*target*/) {}
    // Whether the host paces time at all; asked once, when the machine is
    // built. One that does not is not called at every step of the clock.
    virtual bool pacesTime() const { return true; }
    // Audio that the sound card produced: mono signed 16-bit samples at the
    // machine's output rate, in emulated-time order.
    virtual void audio(const int16_t* /*samples*/, size_t /*count*/) {}
    // Whether the host takes that audio now; asked before each stretch is made.
    // A host that does not is handed nothing and the card does not make the
    // samples, but it keeps count of them and plays on exactly as if it had, so
    // that what a host takes later is the same sample for sample.
    virtual bool takesAudio() const { return true; }
    // The program waits for console input and nothing is queued. The host may
    // send or schedule input now through the control; it answers false when no
    // input will ever come.
    virtual bool waitingForInput(MachineControl&) { return false; }
    // The program is about to open a file of its directory (DOS name as it
    // gives it). A host that brings the show's files in as they are needed (the
    // page) puts this one in place before it returns; emulated time stands still
    // meanwhile.
    virtual void fileOpening(std::string_view /*dosName*/) {}
    // The program has opened a file of its directory (DOS name as it gave it).
    virtual void fileOpened(std::string_view /*dosName*/) {}
    // A line of the machine's trace (see pc/trace.h), when one is on.
    virtual void trace(const TraceEvent& /*event*/) {}
};

}  // namespace pc
