// The table of lumorix-studio's commands.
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
int cmdIcon(const Args& args);
int cmdNew(const Args& args);

const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"list", "list the chunks of a datafile", cmdList},
        {"check", "validate a datafile and decode its images", cmdCheck},
        {"extract", "write one chunk of a datafile to a file", cmdExtract},
        {"pack", "make a datafile from chunk files", cmdPack},
        {"picture", "make a picture chunk from a PNG", cmdPicture},
        {"preview", "write a picture or frame chunk as a PNG", cmdPreview},
        {"driver", "write the voice driver file CT-VOICE.DRV", cmdDriver},
        {"new", "start a show of one's own from the show's sources", cmdNew},
        {"build", "make every datafile of the show from content/", cmdBuild},
        {"frames", "make an animation datafile from 30 PNG frames", cmdFrames},
        {"voice", "make a voice chunk from a WAV or FLAC file", cmdVoice},
        {"font", "make the font chunk from a TrueType font", cmdFont},
        {"listen", "write a score or a voice chunk as a WAV file", cmdListen},
        {"animate", "show an animation datafile's loop as a GIF, MP4 or PNG", cmdAnimate},
        {"icon", "make a square icon from a picture", cmdIcon},
    };
    return table;
}

std::string usage() {
    std::string out = "Usage: lumorix-studio COMMAND [ARGS...]\n" + std::string(kDescription) + "\n\nCommands:\n";
    for (auto& c : commands())
        out += "  " + std::string(c.name) + std::string(10 - std::string(c.name).size(), ' ') + c.summary + "\n";
    return out + "\nlumorix-studio COMMAND --help tells more about a command.\n";
}

bool wantsHelp(const Args& args) {
    for (auto& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

}  // namespace studio::cli
