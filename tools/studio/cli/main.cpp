// lumorix-studio: makes and inspects the show's datafiles.
#include <iostream>

#include "cli/commands.h"

namespace studio::cli {

// Each subcommand lives in a file of its own; declare it here and list it below.
int cmdList(const Args& args);
int cmdCheck(const Args& args);
int cmdExtract(const Args& args);
int cmdPack(const Args& args);
int cmdPicture(const Args& args);
int cmdPreview(const Args& args);
int cmdDriver(const Args& args);
int cmdBuild(const Args& args);
int cmdFrames(const Args& args);
int cmdVoice(const Args& args);
int cmdFont(const Args& args);
int cmdListen(const Args& args);
int cmdAnimate(const Args& args);

const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"list", "list the chunks of a datafile", cmdList},
        {"check", "validate a datafile and decode its images", cmdCheck},
        {"extract", "write one chunk of a datafile to a file", cmdExtract},
        {"pack", "make a datafile from chunk files", cmdPack},
        {"picture", "make a picture chunk from a PNG", cmdPicture},
        {"preview", "write a picture or frame chunk as a PNG", cmdPreview},
        {"driver", "write the voice driver file CT-VOICE.DRV", cmdDriver},
        {"build", "make every datafile of the show from content/", cmdBuild},
        {"frames", "make an animation datafile from 30 PNG frames", cmdFrames},
        {"voice", "make a voice chunk from a WAV or FLAC file", cmdVoice},
        {"font", "make the font chunk from a TrueType font", cmdFont},
        {"listen", "write a score or a voice chunk as a WAV file", cmdListen},
        {"animate", "show an animation datafile's loop as a GIF, MP4 or PNG", cmdAnimate},
    };
    return table;
}

bool wantsHelp(const Args& args) {
    for (auto& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

}  // namespace studio::cli

int main(int argc, char** argv) {
    using namespace studio::cli;
    Args args(argv + 1, argv + argc);
    auto usage = [] {
        std::cout << "Usage: lumorix-studio COMMAND [ARGS...]\n"
                     "Makes and inspects the datafiles of the Lumorix show.\n\nCommands:\n";
        for (auto& c : commands()) std::cout << "  " << c.name << std::string(10 - std::string(c.name).size(), ' ') << c.summary << "\n";
        std::cout << "\nlumorix-studio COMMAND --help tells more about a command.\n";
    };
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        usage();
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--version") {
        std::cout << "lumorix-studio 0.1.0\n";
        return 0;
    }
    for (auto& c : commands()) {
        if (args[0] == c.name) return c.run(Args(args.begin() + 1, args.end()));
    }
    std::cerr << "lumorix-studio: unknown command '" << args[0] << "' (see --help)\n";
    return 2;
}
