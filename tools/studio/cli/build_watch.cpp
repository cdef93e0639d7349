#include "cli/build_watch.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "cli/cli_util.h"
#include "content/source_watch.h"
#include "util/stop_signals.h"

namespace studio::cli {

namespace fs = std::filesystem;

namespace {

// An editor's save is a few events within a few milliseconds.
constexpr int kQuietMs = 150;

std::string timeOfDay() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
    return buf;
}

// "content/texts.txt", "content/texts.txt and 2 more".
std::string changedNames(const std::string& content, const std::vector<std::string>& changed) {
    std::string first = (fs::path(content) / changed.front()).string();
    if (changed.size() == 1) return first;
    return first + " and " + std::to_string(changed.size() - 1) + " more";
}

// Whether `inner` lies in `outer` (or is it).
bool within(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
    fs::path a = fs::weakly_canonical(inner, ec), b = fs::weakly_canonical(outer, ec);
    auto [end, unused] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    (void)unused;
    return end == b.end();
}

// One build; its progress goes to `log`.
bool buildOnce(const BuildOptions& o, std::ostream& log, BuildSummary& summary, std::string& error, double& seconds) {
    auto started = std::chrono::steady_clock::now();
    bool ok = buildShow(o, log, summary, error);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return ok;
}

std::string secondsText(double s) {
    std::ostringstream out;
    out.precision(s < 10 ? 2 : 3);
    out << s << " s";
    return out.str();
}

}  // namespace

int watchAndBuild(const BuildOptions& o) {
    for (auto& [dir, what] : {std::pair{o.outDir, "output folder"}, std::pair{o.cacheDir, "render cache"}})
        if (within(dir, o.contentDir))
            return fail("build", std::string("the ") + what + " " + dir + " lies in the content folder " +
                                     o.contentDir + "; a watch would see its own writes");
    std::string error;
    auto watch = SourceWatch::open(o.contentDir, error);
    if (!watch) return fail("build", error);
    // A stop signal is noted, whether it comes while the watch waits or while
    // a build runs (which then stops and leaves nothing behind).
    util::StopSignals stop(util::StopSignals::Mode::kNote);

    BuildSummary summary;
    double seconds = 0;
    if (buildOnce(o, std::cerr, summary, error, seconds))
        std::cerr << "lumorix-studio build: " << timeOfDay() << " built in " << secondsText(seconds) << ", "
                  << summary.rendered << " images rendered, " << summary.cached << " from the cache\n";
    else std::cerr << "lumorix-studio build: " << timeOfDay() << " " << error << " (nothing written)\n";
    std::cerr << "lumorix-studio build: watching " << o.contentDir << " for changes; Ctrl-C stops" << std::endl;

    std::vector<std::string> changed;
    for (;;) {
        SourceWatch::Wait w = watch->waitForChange(kQuietMs, util::StopSignals::receivedFlag(), changed);
        if (w == SourceWatch::Wait::gone) return fail("build", "the content folder " + o.contentDir + " went");
        if (w == SourceWatch::Wait::stopped) break;
        std::ostringstream log;
        bool ok = buildOnce(o, log, summary, error, seconds);
        // The build's warnings still reach the author; its progress does not.
        std::istringstream lines(log.str());
        for (std::string l; std::getline(lines, l);)
            if (l.find("warning:") != std::string::npos) std::cerr << l << "\n";
        std::cerr << "lumorix-studio build: " << timeOfDay() << " " << changedNames(o.contentDir, changed)
                  << " changed: ";
        if (ok)
            std::cerr << "rebuilt in " << secondsText(seconds) << ", " << summary.rendered << " images rendered, "
                      << summary.cached << " from the cache" << std::endl;
        else std::cerr << error << " (nothing written)" << std::endl;
        if (util::StopSignals::received()) break;
    }
    std::cerr << "lumorix-studio build: stopped watching" << std::endl;
    // A shell's status for the signal that stopped the watch (130 for Ctrl-C).
    return util::StopSignals::status(util::StopSignals::received());
}

}  // namespace studio::cli
