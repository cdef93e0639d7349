#include "host/window/window_run.h"

#include <iostream>

#include "host/window/window_host.h"

namespace host {

int runWindow(const Options& o, RunSession& session, std::vector<double> screenshots) {
    std::string error;
    auto window = WindowHost::open(o, error);
    if (!window) {
        std::cerr << "lumorix: no display to open a window on (" << error
                  << "); run it with --headless, or record it with --record FILE\n";
        return hostStatus::kBadUsage;
    }
    window->screenshotsAt(std::move(screenshots));
    // The chapters and the length for the title, from a run in virtual time.
    session.survey();
    window->navigate(session);
    session.setPresenter(window.get());
    pc::ProgramEnd end = session.run();
    session.setPresenter(nullptr);
    // A viewer who closed the window wants it gone, not the program's screen
    // on the terminal.
    const bool closed = window->closed();
    window.reset();
    return session.report(end, !closed);
}

}  // namespace host
