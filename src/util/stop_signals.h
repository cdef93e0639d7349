// The signals that ask a program to stop, and what the programs do with them.
//
//   SIGINT    Ctrl-C                                  status 130
//   SIGTERM   kill, a service manager, timeout(1)     status 143
//   SIGHUP    the terminal went away                  status 129
//   SIGPIPE   the reader of its output went away      status 141
//
// A program holds a StopSignals for as long as it wants them handled; the
// handlers before it come back when the handle goes. Two ways:
//   kNote   the first signal is noted (received() says which) and the program
//           stops at a point of its own choosing, finishing or dropping what it
//           writes; a second signal (not SIGPIPE, which every further write to
//           the broken pipe raises again) ends it as kLeave does
//   kLeave  the part files registered (part_files.h) are removed and the
//           program ends by the signal at once
// Handles nest: a kNote inside a kLeave notes while it lasts. A signal that was
// ignored when the handle was made (nohup's SIGHUP, a shell's SIGINT for a
// command run in the background) stays ignored.
//
// SIGXFSZ, sent when a write passes the file-size limit, is ignored by both
// programs for their whole run: the write fails (EFBIG, "File too large") and
// is reported as any failed write is.
#pragma once
#include <csignal>
#include <string>

namespace util {

class StopSignals {
public:
    enum class Mode { kNote, kLeave };
    explicit StopSignals(Mode mode);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first stop signal noted, or 0.
    static int received();
    // The same as a flag for a loop that waits on one: 1 once a signal is noted.
    static const volatile std::sig_atomic_t& receivedFlag();
    // A shell's status for a program that a signal ended.
    static int status(int signal) { return 128 + signal; }
    // "SIGINT", "SIGTERM", ...
    static std::string name(int signal);

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    struct sigaction previous_[4] = {};
    bool handled_[4] = {};
};

// SIGXFSZ ignored from now on (for the program and what it starts).
void ignoreFileSizeSignal();

}  // namespace util
