#include "host/launch.h"

#include <filesystem>
#include <iostream>

#include "host/common/show_location.h"
#include "host/common/user_folders.h"
#include "host/headless/headless_run.h"
#include "host/session/run_session.h"
#ifdef LUMORIX_HAVE_WINDOW
#include "host/window/window_run.h"
#endif
#ifdef LUMORIX_HAVE_RECORD
#include "host/record/record_run.h"
#endif

namespace host {

std::string buildHosts() {
    std::string hosts = "headless";
#ifdef LUMORIX_HAVE_WINDOW
    hosts += " window";
#endif
#ifdef LUMORIX_HAVE_RECORD
    hosts += " record";
#endif
    return hosts;
}

int launch(const Options& given) {
    Options o = given;
    // Say so before anything is opened when this build lacks the host asked for.
#ifndef LUMORIX_HAVE_RECORD
    if (!o.recordFile.empty()) {
        std::cerr << "lumorix: recording is not available in this build; try --headless\n";
        return hostStatus::kBadUsage;
    }
#endif
#ifndef LUMORIX_HAVE_WINDOW
    if (o.recordFile.empty() && !o.headless) {
        std::cerr << "lumorix: no window host in this build; try --headless or --record FILE\n";
        return hostStatus::kBadUsage;
    }
#endif
    // Without --dir: the installed show (or the build's), read only, with the
    // user's own folder over it.
    if (!o.dirGiven) {
        ShowSearch show = findShow(executableDir());
        if (show.found.empty()) {
            std::cerr << "lumorix: " << noShowMessage(show) << "\n";
            return hostStatus::kBadUsage;
        }
        std::string why;
        std::filesystem::path own = userFolders().settings;
        if (!makeUserFolder(own, why)) {
            std::cerr << "lumorix: " << why << "\n";
            return hostStatus::kBadUsage;
        }
        o.machine.directory = show.found;
        o.machine.writableDirectory = own;
    }
    std::string error;
    auto session = RunSession::open(o, error);
    if (!session) {
        std::cerr << "lumorix: " << error << "\n";
        return hostStatus::kBadUsage;
    }
#ifdef LUMORIX_HAVE_RECORD
    if (!o.recordFile.empty()) return runRecording(o, *session);
#endif
#ifdef LUMORIX_HAVE_WINDOW
    if (!o.headless) return runWindow(o, *session);
#endif
    return runHeadless(o, *session);
}

}  // namespace host
