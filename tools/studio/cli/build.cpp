// lumorix-studio build [DIR]
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "cli/build_watch.h"
#include "cli/cli_util.h"
#include "cli/command_syntax.h"
#include "content/show_build.h"

namespace studio::cli {

namespace {
// The build's options as the command line gives them: the sources are in
// ./content unless --content says otherwise, the datafiles go to ./datafiles
// (as in a folder that "lumorix-studio new" made); the cache, when not given,
// is the user's (defaultCacheDir).
struct BuildArgs : BuildOptions {
    // contentDir is a member of the base BuildOptions, so this default has to be set in a
    // constructor body. It runs before the command line is read, so a value given with --content
    // replaces it.
    BuildArgs() { contentDir = "content"; }
    // Looked at in cmdBuild alone: watchAndBuild takes the plain BuildOptions part, which does not
    // carry this flag.
    bool watch = false;
};
using Entry = CommandTable<BuildArgs>::Entry;

// Relative, so it is taken from the directory the command is run in.
constexpr const char* kDefaultOutDir = "datafiles";

// Renders are kept where the user's caches go, so that every show of one's own
// shares them (a render is found by what makes it); without a home, beside the
// datafiles.
std::string defaultCacheDir(const std::string& outDir) {
    // A variable that is set but empty fails the test for '/' just as a relative path does, so
    // both fall through to the next choice. XDG_CACHE_HOME=/var/c gives
    // /var/c/lumorix-studio/renders; XDG_CACHE_HOME=c is passed over and HOME is tried.
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') return (std::filesystem::path(xdg) / "lumorix-studio" / "renders").string();
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return (std::filesystem::path(home) / ".cache" / "lumorix-studio" / "renders").string();
    // This last choice depends on outDir, so the output folder must be settled before the call:
    // "datafiles" gives datafiles/.render-cache.
    return (std::filesystem::path(outDir) / ".render-cache").string();
}
// Starts from an empty selection, so the list replaces what o held instead of adding to it. "1,4"
// gives scenes {1, 4} without the main datafile; "main,2" gives {2} with it. Order and repeats
// stay as typed. When an item is refused, o keeps what was read before it, so the caller must not
// build from o after a failure.
bool parseScenes(BuildArgs& o, const std::string& v, std::string& error) {
    o.mainDatafile = false;
    o.scenes.clear();
    std::stringstream in(v);
    // A comma at the end adds no item ("1," is just 1), but one at the start or two in a row give
    // an empty item, which matches neither branch and is refused.
    for (std::string item; std::getline(in, item, ',');) {
        if (item == "main") {
            o.mainDatafile = true;
        } else if (item.size() == 1 && item[0] >= '1' && item[0] <= '8') {
            // The size test above makes this one digit, so '4' - '0' is 4 and "12" never gets here
            // as scene 1.
            o.scenes.push_back(item[0] - '0');
        } else {
            return badValue(error, "--scenes", v, "scene numbers 1 to 8 and main, e.g. 1,4");
        }
    }
    // Each item either selects something or returns early, so only an empty LIST, for which the
    // loop never runs, ends here.
    if (o.scenes.empty() && !o.mainDatafile) {
        error = "--scenes lists nothing (scene numbers 1 to 8 and main, e.g. 1,4)";
        return false;
    }
    return true;
}

// The one table for this command, made at the first call and kept until the program ends, so
// references to it stay valid. cmdBuild reads its arguments with it and buildSyntax hands out the
// same object, so the described options and the accepted ones cannot drift apart.
const CommandTable<BuildArgs>& syntax() {
    static const CommandTable<BuildArgs> s(
        "build",
        {.forms = {"[DIR]"},
         .description = "Makes every datafile of the show from its sources: \"lumorix.dat\",\n"
                        "\"lumorix1.dat\" to \"lumorix8.dat\" and \"CT-VOICE.DRV\", written into DIR\n"
                        "(default: ./datafiles, as in a folder that \"lumorix-studio new\" made).\n"
                        "POV-Ray (povray on PATH) renders the pictures and frames from the scene files;\n"
                        "the studio quantises them, draws the font with FreeType, plays the music\n"
                        "(scores or MIDI files) with FluidSynth and a General MIDI SoundFont and packs\n"
                        "it all. Every source is read and checked before the first render, and the\n"
                        "datafiles take their places in DIR only when all of them are made. The files\n"
                        "are the same, byte for byte, on every run and whatever the number of renders.\n"
                        "The tutorial (see FILES in lumorix-studio(1)) tells what goes where in the\n"
                        "sources.\n",
         .notes = "Progress and the size of every chunk go to standard error.\n",
         .exitStatus = "0 on success, 1 on failure, 2 for a usage error.\n"},
        {
            fileName<BuildArgs>("--content", "SRC", "the folder of the sources", &BuildArgs::contentDir, true),
            fileName<BuildArgs>("--cache", "CACHE",
                                "where rendered images are kept between builds\n"
                                "(default $XDG_CACHE_HOME/lumorix-studio/renders,\n"
                                "~/.cache/lumorix-studio/renders, shared by all of\n"
                                "one's shows); only scenes whose files or settings\n"
                                "changed are rendered again",
                                &BuildArgs::cacheDir),
            wholeNumber<BuildArgs>("--jobs", "N",
                                   "POV-Ray processes at once, 1 to 256 (default:\n"
                                   "three for each CPU this process may run on, as\n"
                                   "POV-Ray idles on timed sleeps)",
                                   1, 256, &BuildArgs::parallel, false),
            wholeNumber<BuildArgs>("--render-time-limit", "S",
                                   "stop a POV-Ray run after S seconds\n"
                                   "and fail, naming its scene; S is 1 to 86400",
                                   1, 86400, &BuildArgs::renderTimeLimitSeconds),
            flag<BuildArgs>("--quick",
                            "render at a fifth of the size without\n"
                            "antialiasing and scale up: complete datafiles\n"
                            "in seconds, for tests",
                            &BuildArgs::quick),
            Entry{"--scenes",
                  "LIST",
                  "only these animation datafiles (e.g. 1,4), without\n"
                  "lumorix.dat unless main is in the list",
                  "",
                  parseScenes,
                  {}},
            flag<BuildArgs>("--watch",
                            "after the build, build again whenever a file\n"
                            "under the sources is saved, one build at a time,\n"
                            "with a line for each (its time, what changed,\n"
                            "how long it took); a failed build leaves the\n"
                            "datafiles as they were. Ctrl-C stops it (status\n"
                            "130)",
                            &BuildArgs::watch),
        });
    return s;
}
}  // namespace

const CommandSyntax& buildSyntax() { return syntax(); }

int cmdBuild(const Args& args) {
    BuildArgs o;
    Args pos;
    // A value here means the command is already over and is its exit status; only an empty result
    // goes on to build.
    if (auto done = syntax().read(args, o, pos)) return *done;
    if (pos.size() > 1) return syntax().usageError("give one folder to write the datafiles into");
    // The order of these two steps matters: defaultCacheDir may place the cache inside outDir, and
    // watchAndBuild compares both folders with the sources, so both must be filled in first.
    o.outDir = pos.empty() ? kDefaultOutDir : pos[0];
    if (o.cacheDir.empty()) o.cacheDir = defaultCacheDir(o.outDir);
    // The watch does its own first build, reports it and picks the exit status, so nothing below
    // runs for it.
    if (o.watch) return watchAndBuild(o);
    BuildSummary summary;
    std::string error;
    if (!buildShow(o, std::cerr, summary, error)) return fail("build", error);
    std::cerr << "lumorix-studio build: done, " << summary.rendered << " images rendered, " << summary.cached
              << " from the cache\n";
    return kOk;
}

}  // namespace studio::cli
