/*
 * Takes parsed options to a finished run and returns its exit status. launch rejects a host this
 * build lacks, settles the program's folders and the keys to type, opens one RunSession, then
 * hands it to the chapter list, the recorder, the window or the headless host. The session is
 * opened from the adjusted copy of the options, so changes to them belong before that call.
 * Failures on the way print one line to standard error and give kBadUsage.
 */
#include "host/launch.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "host/common/show_location.h"
#include "host/common/user_folders.h"
#include "host/headless/headless_run.h"
#include "host/session/run_session.h"
#ifdef LUMORIX_HAVE_WINDOW
#include "host/window/window_host.h"
#include "host/window/window_run.h"
#endif
#ifdef LUMORIX_HAVE_RECORD
#include "host/record/record_run.h"
#endif

namespace host {

// Headless is in each build; the other names follow the same macros that compile their branches in
// launch, so the list matches what can be run.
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

namespace {

// --list-chapters: the survey's chapters and its end, one line each.
int listChapters(RunSession& session) {
    const Survey& s = session.survey();
    std::printf("%-10s %8s %10s  %s\n", "chapter", "retrace", "seconds", "time");
    for (size_t i = 0; i < s.chapters.size(); ++i)
        std::printf("%-10s %8llu %10.3f  %s\n", chapterName(i, s.chapters.size()).c_str(),
                    static_cast<unsigned long long>(s.chapters[i].retrace), double(s.chapters[i].time) / 1e9,
                    clockText(s.chapters[i].time).c_str());
    // Times are in nanoseconds: 1500000000 prints as 1.500 seconds.
    std::printf("%-10s %8llu %10.3f  %s  (status %d)\n", "end", static_cast<unsigned long long>(s.endRetrace),
                double(s.endTime) / 1e9, clockText(s.endTime).c_str(), s.end.status);
    // The two restart messages are left out as ordinary ends; other messages go to standard error,
    // which keeps the table on standard output unmixed.
    if (!s.end.message.empty() && s.end.message != "warm restart" && s.end.message != "cold restart")
        std::fprintf(stderr, "lumorix: %s\n", s.end.message.c_str());
    return s.end.status;
}

}  // namespace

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
    // The chapter list needs no window, so it is let through here.
    if (o.recordFile.empty() && !o.headless && !o.listChapters) {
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
        // May be empty when the user has no home; makeUserFolder then fails and supplies the
        // message.
        std::filesystem::path own = userFolders().settings;
        if (!makeUserFolder(own, why)) {
            std::cerr << "lumorix: " << why << "\n";
            return hostStatus::kBadUsage;
        }
        o.machine.directory = show.found;
        o.machine.writableDirectory = own;
    }
    // With no window host, the check above has already returned for these options, so this is
    // false by the time a host is chosen.
    bool windowed = o.recordFile.empty() && !o.headless && !o.listChapters;
    std::vector<double> screenshots;
#ifdef LUMORIX_HAVE_WINDOW
    // The window takes the key script's timed F12 as its screenshots; they never
    // reach the PC, not even in the runs that find the chapters.
    if (windowed) screenshots = WindowHost::takeScreenshotKeys(o.keyItems);
#endif
    // Decided after the screenshot keys are taken out, so a script that held nothing else counts
    // as empty here.
    bool defaultKeys = o.keyItems.empty() && wantsDefaultKeys(o);
    std::string error;
    // The result is used unchecked: kDefaultKeys must be a script that parses.
    if (defaultKeys) o.keyItems = *parseKeyScript(kDefaultKeys, error);
    auto session = RunSession::open(o, error);
    if (!session) {
        std::cerr << "lumorix: " << error << "\n";
        return hostStatus::kBadUsage;
    }
    // Said only once the session is open, so that a failed start prints just its error.
    if (defaultKeys)
        std::cerr << "lumorix: no key script: typing " << kDefaultKeys
                  << " at the setup screen so that the show runs (--keys sets another)\n";
    // Comes before the hosts, so --list-chapters wins when --record is given too.
    if (o.listChapters) return listChapters(*session);
#ifdef LUMORIX_HAVE_RECORD
    if (!o.recordFile.empty()) return runRecording(o, *session);
#endif
#ifdef LUMORIX_HAVE_WINDOW
    if (windowed) return runWindow(o, *session, std::move(screenshots));
#endif
    (void)windowed;
    return runHeadless(o, *session);
}

}  // namespace host
