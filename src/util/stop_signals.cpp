#include "util/stop_signals.h"

#include <atomic>

#include "util/part_files.h"

namespace util {

namespace {

std::atomic<int> noted{0};
volatile std::sig_atomic_t notedFlag = 0;
std::atomic<int> installed{0};

// Gone now: the registered parts removed, then the signal's own end (its
// default action) for this process.
void leaveNow(int sig) {
    removeRegisteredParts();
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(sig, &plain, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
}

void onNote(int sig) {
    int none = 0;
    if (noted.compare_exchange_strong(none, sig)) {
        notedFlag = 1;
        return;
    }
    // Every write to a broken pipe raises SIGPIPE again: only another signal
    // insists.
    if (sig != SIGPIPE) leaveNow(sig);
}

void onLeave(int sig) { leaveNow(sig); }

}  // namespace

StopSignals::StopSignals(Mode mode) {
    if (installed.fetch_add(1) == 0) {
        noted.store(0);
        notedFlag = 0;
    }
    struct sigaction action {};
    action.sa_handler = mode == Mode::kNote ? onNote : onLeave;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    // No SA_RESTART: a wait (poll, a read of a pipe) returns so that the
    // program can look at what it was asked.
    action.sa_flags = 0;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        // A signal the program was started with ignored stays ignored: nohup's
        // SIGHUP, a shell's SIGINT for a command run in the background.
        ::sigaction(kSignals[i], nullptr, &previous_[i]);
        handled_[i] = previous_[i].sa_handler != SIG_IGN;
        if (handled_[i]) ::sigaction(kSignals[i], &action, nullptr);
    }
}

StopSignals::~StopSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (handled_[i]) ::sigaction(kSignals[i], &previous_[i], nullptr);
    installed.fetch_sub(1);
}

int StopSignals::received() { return noted.load(); }

const volatile std::sig_atomic_t& StopSignals::receivedFlag() { return notedFlag; }

std::string StopSignals::name(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGPIPE: return "SIGPIPE";
        default: return "signal " + std::to_string(signal);
    }
}

void ignoreFileSizeSignal() {
#ifdef SIGXFSZ
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
#endif
}

}  // namespace util
