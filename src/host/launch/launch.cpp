#include "host/launch/launch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <vector>

#include "host/common/environment.h"
#include "host/common/key_script.h"
#include "host/common/settings_file.h"
#include "host/common/show_location.h"
#include "host/common/user_folders.h"
#include "host/headless/headless_run.h"
#include "host/launch/usage.h"
#include "util/stop_signals.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// The host programs, one row each, as --version lists them. Exactly one row
// wants any options: that host runs them.
struct HostRow {
    HostProgram host;
    const char* name;     // as --version lists it
    const char* program;  // its executable
    // What it needs that a build may leave out, as the message says when this
    // build has no such program (nullptr: every build has it).
    const char* missing;
    bool (*wanted)(const Options&);
};

// clang-format off
constexpr HostRow kHosts[] = {
    // --list-chapters is a list, without a window or a recording.
    {HostProgram::headless, "headless", "lumorix", nullptr,
     [](const Options& o) { return o.listChapters || (o.headless && o.recordFile.empty()); }},
    {HostProgram::window, "window", "lumorix-window", "no window host in this build; try --headless or --record FILE",
     [](const Options& o) { return !o.listChapters && !o.headless && o.recordFile.empty(); }},
    {HostProgram::record, "record", "lumorix-record", "recording is not available in this build; try --headless",
     [](const Options& o) { return !o.listChapters && !o.recordFile.empty(); }},
};
// clang-format on

const HostRow& rowOf(HostProgram h) {
    for (const HostRow& r : kHosts)
        if (r.host == h) return r;
    return kHosts[0];
}

// The folder of lumorix itself: this program's, or for a host's program in its
// libexec folder the bin folder it belongs to (beside it in the build tree).
fs::path lumorixDir(HostProgram self) {
    fs::path dir = executableDir();
    if (self == HostProgram::headless || dir.empty() || ::access((dir / "lumorix").c_str(), X_OK) == 0) return dir;
    return (dir / LUMORIX_BIN_FROM_HOST_PROGRAMS).lexically_normal();
}

// Runs the host's own program with this command line; returns only when it
// cannot (with the exit status).
int execHost(HostProgram h, char** argv) {
    std::string path = hostProgramPath(h);
    std::error_code ec;
    if (!path.empty() && fs::equivalent(path, "/proc/self/exe", ec)) path.clear();  // not itself again
    if (path.empty()) {
        std::cerr << "lumorix: " << rowOf(h).missing << "\n";
        return hostStatus::kBadUsage;
    }
    std::vector<char*> args;
    args.push_back(path.data());
    for (char** a = argv + 1; *a; ++a) args.push_back(*a);
    args.push_back(nullptr);
    ::execv(path.c_str(), args.data());
    std::cerr << "lumorix: cannot run " << path << ": " << std::strerror(errno) << "\n";
    return 1;
}

// --list-chapters: the survey's chapters and its end, one line each.
int listChapters(RunSession& session) {
    const Survey& s = session.survey();
    std::printf("%-10s %8s %10s  %s\n", "chapter", "retrace", "seconds", "time");
    for (size_t i = 0; i < s.chapters.size(); ++i)
        std::printf("%-10s %8llu %10.3f  %s\n", chapterName(i, s.chapters.size()).c_str(),
                    static_cast<unsigned long long>(s.chapters[i].retrace), double(s.chapters[i].time) / 1e9,
                    clockText(s.chapters[i].time).c_str());
    std::printf("%-10s %8llu %10.3f  %s  (status %d)\n", "end", static_cast<unsigned long long>(s.endRetrace),
                double(s.endTime) / 1e9, clockText(s.endTime).c_str(), s.end.status);
    if (std::string message = endMessage(s.end); !message.empty())
        std::fprintf(stderr, "lumorix: %s\n", message.c_str());
    return s.end.status;
}

// A run's status, or the status of the stop signal that came while it ran or
// while its end was written (the screen to a reader that had gone).
int signalled(int status) {
    if (int signal = util::StopSignals::received()) return util::StopSignals::status(signal);
    return status;
}

int run(const Options& given, char** argv, HostProgram self, const HostRunner& runSelf) {
    HostProgram wanted = hostFor(given);
    if (wanted != self && wanted != HostProgram::headless) return execHost(wanted, argv);
    Options o = given;
    // Without --dir: the installed show (or the build's), read only, with the
    // user's own folder over it.
    if (!o.dirGiven) {
        ShowSearch show = findShow(lumorixDir(self));
        if (show.found.empty()) {
            std::cerr << "lumorix: " << noShowMessage(show) << "\n";
            return hostStatus::kBadUsage;
        }
        std::string why;
        fs::path own = userFolders().settings;
        if (!makeUserFolder(own, why)) {
            std::cerr << "lumorix: " << why << "\n";
            return hostStatus::kBadUsage;
        }
        o.machine.directory = show.found;
        o.machine.writableDirectory = own;
    }
    const bool own = wanted == self;
    if (own && runSelf.prepare) runSelf.prepare(o);
    bool defaultKeys = o.keyItems.empty() && wantsDefaultKeys(o);
    std::string error;
    if (defaultKeys) o.keyItems = *parseKeyScript(kDefaultKeys, error);
    auto session = RunSession::open(o, error);
    if (!session) {
        std::cerr << "lumorix: " << error << "\n";
        return hostStatus::kBadUsage;
    }
    if (defaultKeys)
        std::cerr << "lumorix: no key script: typing " << kDefaultKeys
                  << " at the setup screen so that the show runs (--keys sets another)\n";
    if (o.listChapters) return signalled(listChapters(*session));
    // The window ends its own way on a stop signal (it closes, as its button
    // does); every other run stops with the signal's status.
    if (own && self == HostProgram::window) return runSelf.run(o, *session);
    return signalled(own ? runSelf.run(o, *session) : runHeadless(o, *session));
}

}  // namespace

HostProgram hostFor(const Options& o) {
    for (const HostRow& r : kHosts)
        if (r.wanted(o)) return r.host;
    return HostProgram::window;
}

std::string hostProgramPath(HostProgram h) {
    fs::path dir = executableDir();
    if (dir.empty()) return {};
    const char* name = rowOf(h).program;
    for (const fs::path& p : {dir / LUMORIX_HOST_PROGRAMS / name, dir / name}) {
        if (::access(p.c_str(), X_OK) == 0) return p.lexically_normal().string();
    }
    return {};
}

std::string buildHosts() {
    std::string hosts;
    for (const HostRow& r : kHosts)
        if (!r.missing || !hostProgramPath(r.host).empty()) hosts += hosts.empty() ? r.name : std::string(" ") + r.name;
    return hosts;
}

int programMain(int argc, char** argv, HostProgram self, const HostRunner& runSelf) {
    // A stop signal ends the run at its next retrace, its outputs whole (see
    // RunSession::stopAtSignals); a file-size limit is a failed write.
    util::StopSignals stopSignals(util::StopSignals::Mode::kNote);
    util::ignoreFileSizeSignal();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    // The user's settings first; the command line over them.
    Options start;
    UserFolders folders = userFolders();
    start.screenshotDir = folders.pictures.string();
    if (!folders.settings.empty() && !readSettingsFile(folders.settings / kSettingsFileName, start, error)) {
        std::cerr << "lumorix: " << error << "\n";
        return hostStatus::kBadUsage;
    }
    auto options = parseOptions(args, error, start);
    if (!options) {
        std::cerr << "lumorix: " << error << "\n";
        return hostStatus::kBadUsage;
    }
    if (options->help) {
        std::cout << usage();
        return 0;
    }
    if (options->version) {
        // The hosts line tells scripts what this build can do.
        std::cout << versionText() << "hosts: " << buildHosts() << "\n";
        return 0;
    }
    // The program sees this process's environment (BLASTER is what it reads).
    options->machine.environment = processEnvironment();
    try {
        return run(*options, argv, self, runSelf);
    } catch (const std::exception& e) {
        // Nothing the program or its files do should get here; if it does, say
        // so rather than abort.
        std::cerr << "lumorix: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace host
