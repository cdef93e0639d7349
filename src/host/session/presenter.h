// A host of a run, as the run session sees it: it is handed the frames and the
// audio, paces emulated time and may answer for input, and it drives the
// machine only through pc::MachineControl (the session's own, which forwards to
// the machine of the moment and keeps the keys a presenter sends as part of the
// run's history).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/host_link.h"
#include "pc/machine_control.h"

namespace host {

class Presenter {
public:
    virtual ~Presenter() = default;
    // The run is presented from now on, on this control: at power-on (the key
    // script's timed keys are scheduled), or where a seek has brought a new
    // machine.
    virtual void start(pc::MachineControl&) {}
    virtual void frame(const pc::FrameView&) {}
    virtual void audio(const int16_t* /*samples*/, size_t /*count*/) {}
    // Whether audio() is wanted now (see pc::HostLink::takesAudio).
    virtual bool takesAudio() const { return true; }
    // Emulated time is about to move to `target` (see pc::HostLink::pace).
    virtual void pace(pc::Nanoseconds /*target*/) {}
    // The program is about to open a file (see pc::HostLink::fileOpening); in
    // every pass, also those that replay the run unseen.
    virtual void fileOpening(std::string_view /*dosName*/) {}
    // Whether pace() is wanted (see pc::HostLink::pacesTime).
    virtual bool pacesTime() const { return true; }
    // The program waits for a key; the key script has had its turn. True when
    // input may still come from here.
    virtual bool waitingForInput(pc::MachineControl&) { return false; }
    // The machine given to start() is no longer presented: the program has ended
    // (the machine is still there), or a seek is about to replace it.
    virtual void end(pc::MachineControl&) {}
    // A pass of a loop has ended with the program (after end()); the next pass
    // follows once this returns. The host may show the end as it stands for
    // `holdNs` of wall time (a pass that failed: the window shows it while it
    // waits to try again). False: no next pass, the run ends here (the viewer
    // closed the window).
    virtual bool passEnded(pc::Nanoseconds /*holdNs*/) { return true; }
};

}  // namespace host
