// lumorix-studio build DIR
#include <filesystem>
#include <iostream>
#include <sstream>

#include "cli/cli_util.h"
#include "cli/command_syntax.h"
#include "content/show_build.h"

namespace studio::cli {

namespace {
// The build's options as the command line gives them: the sources are in
// ./content unless --content says otherwise; the cache, when not given, is
// DIR/.render-cache.
struct BuildArgs : BuildOptions {
    BuildArgs() { contentDir = "content"; }
};
using Entry = CommandTable<BuildArgs>::Entry;

bool parseScenes(BuildArgs& o, const std::string& v, std::string& error) {
    o.mainDatafile = false;
    o.scenes.clear();
    std::stringstream in(v);
    for (std::string item; std::getline(in, item, ',');) {
        if (item == "main") {
            o.mainDatafile = true;
        } else if (item.size() == 1 && item[0] >= '1' && item[0] <= '8') {
            o.scenes.push_back(item[0] - '0');
        } else {
            return badValue(error, "--scenes", v, "scene numbers 1 to 8 and main, e.g. 1,4");
        }
    }
    if (o.scenes.empty() && !o.mainDatafile) {
        error = "--scenes lists nothing (scene numbers 1 to 8 and main, e.g. 1,4)";
        return false;
    }
    return true;
}

const CommandTable<BuildArgs>& syntax() {
    static const CommandTable<BuildArgs> s(
        "build",
        {.forms = {"DIR"},
         .description = "Makes every datafile of the show from its sources: \"lumorix.dat\",\n"
                        "\"lumorix1.dat\" to \"lumorix8.dat\" and \"CT-VOICE.DRV\", written into DIR.\n"
                        "POV-Ray (povray on PATH) renders the pictures and frames from the scene files;\n"
                        "the studio quantises them, draws the font with FreeType, plays the music\n"
                        "(scores or MIDI files) with FluidSynth and a General MIDI SoundFont and packs\n"
                        "it all. Every source is read and checked before the first render, and the\n"
                        "datafiles take their places in DIR only when all of them are made. The files\n"
                        "are the same, byte for byte, on every run and whatever the number of renders.\n"
                        "docs/authoring.md tells what goes where in the sources.\n",
         .notes = "Progress and the size of every chunk go to standard error.\n",
         .exitStatus = "0 on success, 1 on failure, 2 for a usage error.\n"},
        {
            fileName<BuildArgs>("--content", "SRC", "the folder of the sources", &BuildArgs::contentDir, true),
            fileName<BuildArgs>("--cache", "CACHE",
                                "where rendered images are kept between builds\n"
                                "(default DIR/.render-cache); only scenes whose\n"
                                "files or settings changed are rendered again",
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
        });
    return s;
}
}  // namespace

const CommandSyntax& buildSyntax() { return syntax(); }

int cmdBuild(const Args& args) {
    BuildArgs o;
    Args pos;
    if (auto done = syntax().read(args, o, pos)) return *done;
    if (pos.size() != 1) return syntax().usageError("give the folder to write the datafiles into");
    o.outDir = pos[0];
    if (o.cacheDir.empty()) o.cacheDir = (std::filesystem::path(o.outDir) / ".render-cache").string();
    BuildSummary summary;
    std::string error;
    if (!buildShow(o, std::cerr, summary, error)) return fail("build", error);
    std::cerr << "lumorix-studio build: done, " << summary.rendered << " images rendered, " << summary.cached
              << " from the cache\n";
    return kOk;
}

}  // namespace studio::cli
