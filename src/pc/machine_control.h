// What a host may do to the machine that runs the program, the one way in from
// the host's side (pc::HostLink is the way out). Machine implements it; hosts and
// the run session hold only a MachineControl&.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/host_link.h"

namespace pc {

class MachineControl {
public:
    virtual ~MachineControl() = default;

    // Set-1 bytes for the keyboard controller, delivered one after another as the
    // program reads them (each raises IRQ 1).
    virtual void sendKeys(const std::vector<uint8_t>& bytes) = 0;
    // True when every byte sent has been delivered and read.
    virtual bool keysDelivered() const = 0;

    // Lets emulated time run to the next event that is due, running it, but not
    // past `until`; false when none is due by then (time then stands at `until`).
    virtual bool idle(Nanoseconds until) = 0;
    // Runs `action` at emulated time `at`, in the program's line of control;
    // `name` is the event's in the trace.
    virtual void schedule(Nanoseconds at, std::function<void()> action, const char* name = "host") = 0;
    virtual Nanoseconds now() const = 0;

    // What the display shows now (retrace: the retraces so far).
    virtual FrameView frame() const = 0;
    // The 80x25 cells (character, attribute) of the text buffer.
    virtual const uint8_t* textCells() const = 0;

    // Sets text mode as the BIOS's mode set does, for a run that a host ends in
    // the middle of the show (the window closed): the screen a DOS prompt would
    // come back to.
    virtual void setTextMode() = 0;
    // Ends the run now with an exit status and a message for the user.
    [[noreturn]] virtual void stop(int status, std::string message) = 0;
};

}  // namespace pc
