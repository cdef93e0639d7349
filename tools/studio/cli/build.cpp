// lumorix-studio build DIR
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "cli/build_watch.h"
#include "cli/cli_util.h"
#include "content/show_build.h"

namespace studio::cli {

namespace {
constexpr const char* kUsageLine =
    "[--content=SRC] [--cache=CACHE] [--jobs=N] [--render-time-limit=S] [--quick] [--scenes=LIST] [--watch] [DIR]";
constexpr const char* kDefaultOutDir = "datafiles";

// Renders are kept where the user's caches go, so that every show of one's own
// shares them (a render is found by what makes it); without a home, beside the
// datafiles.
std::string defaultCacheDir(const std::string& outDir) {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') return (std::filesystem::path(xdg) / "lumorix-studio" / "renders").string();
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return (std::filesystem::path(home) / ".cache" / "lumorix-studio" / "renders").string();
    return (std::filesystem::path(outDir) / ".render-cache").string();
}
constexpr const char* kHelp =
    "Usage: lumorix-studio build [OPTIONS] [DIR]\n"
    "Makes every datafile of the show from its sources: \"lumorix.dat\",\n"
    "\"lumorix1.dat\" to \"lumorix8.dat\" and \"CT-VOICE.DRV\", written into DIR\n"
    "(default: ./datafiles, as in a folder that \"lumorix-studio new\" made).\n"
    "POV-Ray (povray on PATH) renders the pictures and frames from the scene files;\n"
    "the studio quantises them, draws the font with FreeType, plays the music\n"
    "(scores or MIDI files) with FluidSynth and a General MIDI SoundFont and packs\n"
    "it all. Every source is read and checked before the first render, and the\n"
    "datafiles take their places in DIR only when all of them are made. The files\n"
    "are the same, byte for byte, on every run and whatever the number of renders.\n"
    "\n"
    "  --content=SRC   the sources (default: ./content); the tutorial (see\n"
    "                  man lumorix-studio) tells what goes where\n"
    "  --cache=CACHE   where rendered images are kept between builds (default:\n"
    "                  $XDG_CACHE_HOME/lumorix-studio/renders, that is\n"
    "                  ~/.cache/lumorix-studio/renders, shared by all of one's\n"
    "                  shows); only scenes whose files or settings changed are\n"
    "                  rendered again\n"
    "  --jobs=N        POV-Ray processes at once (default: three for each CPU this\n"
    "                  process may run on, as POV-Ray idles on timed sleeps)\n"
    "  --render-time-limit=S  stop a POV-Ray run that takes longer than S seconds\n"
    "                  and fail, naming its scene (default 300)\n"
    "  --quick         render at a fifth of the size without antialiasing and\n"
    "                  scale up: complete datafiles in seconds, for tests\n"
    "  --scenes=LIST   only these animation datafiles (e.g. 1,4), without\n"
    "                  \"lumorix.dat\" unless 'main' is in the list\n"
    "  --watch         after the build, build again whenever a file under the\n"
    "                  sources is saved, one build at a time, with a line for\n"
    "                  each (its time, what changed, how long it took); a\n"
    "                  failed build leaves the datafiles as they were. Ctrl-C\n"
    "                  stops it (status 130)\n"
    "Progress and the size of every chunk go to standard error.\n"
    "Exit status: 0 on success, 1 on failure, 2 for a usage error.\n";
}  // namespace

int cmdBuild(const Args& args) {
    CommandLine line;
    if (auto done = startCommand(
            "build", kUsageLine, kHelp, args,
            {"--content=", "--cache=", "--jobs=", "--render-time-limit=", "--quick", "--scenes=", "--watch"}, line))
        return *done;
    const std::vector<std::string>& options = line.options;
    const Args& pos = line.positional;
    if (pos.size() > 1) return usageError("build", kUsageLine, "give one folder to write the datafiles into");
    BuildOptions o;
    o.outDir = pos.empty() ? kDefaultOutDir : pos[0];
    o.contentDir = optionValue(options, "--content").value_or("content");
    o.cacheDir = optionValue(options, "--cache").value_or(defaultCacheDir(o.outDir));
    o.quick = hasOption(options, "--quick");
    if (auto jobs = optionValue(options, "--jobs")) {
        try {
            size_t used = 0;
            o.parallel = std::stoi(*jobs, &used);
            if (used != jobs->size() || o.parallel < 1 || o.parallel > 256) throw std::invalid_argument("jobs");
        } catch (const std::exception&) {
            return usageError("build", kUsageLine, "--jobs takes a number from 1 to 256");
        }
    }
    if (auto limit = optionValue(options, "--render-time-limit")) {
        try {
            size_t used = 0;
            o.renderTimeLimitSeconds = std::stoi(*limit, &used);
            if (used != limit->size() || o.renderTimeLimitSeconds < 1 || o.renderTimeLimitSeconds > 86400)
                throw std::invalid_argument("limit");
        } catch (const std::exception&) {
            return usageError("build", kUsageLine, "--render-time-limit takes seconds from 1 to 86400");
        }
    }
    if (auto list = optionValue(options, "--scenes")) {
        o.mainDatafile = false;
        o.scenes.clear();
        std::stringstream in(*list);
        std::string item;
        while (std::getline(in, item, ',')) {
            if (item == "main") {
                o.mainDatafile = true;
                continue;
            }
            if (item.size() != 1 || item[0] < '1' || item[0] > '8')
                return usageError("build", kUsageLine, "--scenes lists scene numbers 1 to 8 and 'main'");
            o.scenes.push_back(item[0] - '0');
        }
        if (o.scenes.empty() && !o.mainDatafile) return usageError("build", kUsageLine, "--scenes lists nothing");
    }
    if (hasOption(options, "--watch")) return watchAndBuild(o);
    BuildSummary summary;
    std::string error;
    if (!buildShow(o, std::cerr, summary, error)) return fail("build", error);
    std::cerr << "lumorix-studio build: done, " << summary.rendered << " images rendered, " << summary.cached
              << " from the cache\n";
    return kOk;
}

}  // namespace studio::cli
