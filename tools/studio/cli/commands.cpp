// The table of lumorix-studio's commands.
#include "cli/commands.h"

#include "util/option_table.h"

namespace studio::cli {

// Each subcommand lives in a file of its own with its syntax; declare both here
// and list them below.
int cmdList(const Args& args);
const CommandSyntax& listSyntax();
int cmdCheck(const Args& args);
const CommandSyntax& checkSyntax();
int cmdExtract(const Args& args);
const CommandSyntax& extractSyntax();
int cmdPack(const Args& args);
const CommandSyntax& packSyntax();
int cmdPicture(const Args& args);
const CommandSyntax& pictureSyntax();
int cmdPreview(const Args& args);
const CommandSyntax& previewSyntax();
int cmdDriver(const Args& args);
const CommandSyntax& driverSyntax();
int cmdBuild(const Args& args);
const CommandSyntax& buildSyntax();
int cmdFrames(const Args& args);
const CommandSyntax& framesSyntax();
int cmdVoice(const Args& args);
const CommandSyntax& voiceSyntax();
int cmdFont(const Args& args);
const CommandSyntax& fontSyntax();
int cmdListen(const Args& args);
const CommandSyntax& listenSyntax();
int cmdAnimate(const Args& args);
const CommandSyntax& animateSyntax();
int cmdIcon(const Args& args);
const CommandSyntax& iconSyntax();
int cmdNew(const Args& args);
const CommandSyntax& newSyntax();

// clang-format off
const std::vector<Command>& commands() {
    // Built on the first call and then shared, so references to it stay valid while the program
    // runs. The rows hold functions, not syntaxes: filling the table builds no command's option
    // table. Fields are set by position, and name and summary have the same type, so swapping them
    // would still compile.
    static const std::vector<Command> table = {
        {"list",    "list the chunks of a datafile",                          cmdList,    listSyntax},
        {"check",   "validate a datafile and decode its images",              cmdCheck,   checkSyntax},
        {"extract", "write one chunk of a datafile to a file",                cmdExtract, extractSyntax},
        {"pack",    "make a datafile from chunk files",                       cmdPack,    packSyntax},
        {"picture", "make a picture chunk from a PNG",                        cmdPicture, pictureSyntax},
        {"preview", "write a picture or frame chunk as a PNG",                cmdPreview, previewSyntax},
        {"driver",  "write the voice driver file CT-VOICE.DRV",               cmdDriver,  driverSyntax},
        {"new",     "start a show of one's own from the show's sources",      cmdNew,     newSyntax},
        {"build",   "make every datafile of the show from content/",          cmdBuild,   buildSyntax},
        {"frames",  "make an animation datafile from 30 PNG frames",          cmdFrames,  framesSyntax},
        {"voice",   "make a voice chunk from a WAV or FLAC file",             cmdVoice,   voiceSyntax},
        {"font",    "make the font chunk from a TrueType font",               cmdFont,    fontSyntax},
        {"listen",  "write a score or a voice chunk as a WAV file",           cmdListen,  listenSyntax},
        {"animate", "show an animation datafile's loop as a GIF, MP4 or PNG", cmdAnimate, animateSyntax},
        {"icon",    "make a square icon from a picture",                      cmdIcon,    iconSyntax},
    };
    return table;
}
// clang-format on

std::string usage() {
    // Leaves room for the widest entry, "--version" with its 9 characters; think of this value
    // when adding a longer command name.
    constexpr size_t kColumn = 14;
    // kDescription is a plain pointer; making it a string first lets + join it to the literal
    // before it.
    std::string out = "Usage: lumorix-studio COMMAND [ARGS...]\n" + std::string(kDescription) + "\n\nCommands:\n";
    for (auto& c : commands()) out += util::helpLine(c.name, c.summary, kColumn);
    // These two belong to the program and not to a command, so they are not in commands() and a
    // further one has to be written here by hand.
    out += "\nOptions:\n" + util::helpLine("--help", "this list (also -h)", kColumn) +
           util::helpLine("--version", "the version", kColumn);
    out += "\nlumorix-studio COMMAND --help tells more about a command.\n\nExit status:\n";
    // A narrower column than above, as a status has at most three digits.
    for (auto& [status, meaning] : exitStatuses()) out += util::helpLine(status, meaning, 8);
    return out;
}

const std::vector<std::pair<std::string, std::string>>& exitStatuses() {
    // The statuses for signals are 128 plus the signal's number: SIGHUP 1 gives 129, SIGINT 2
    // gives 130, SIGPIPE 13 gives 141 and SIGTERM 15 gives 143. They are kept as text because they
    // are printed as the left column of a list and not computed with.
    static const std::vector<std::pair<std::string, std::string>> list = {
        {"0", "success"},
        {"1", "a failure: a file that cannot be read or written, a datafile with problems, a render that failed"},
        {"2", "a usage error: an unknown command or option, a bad value"},
        {"130", "stopped by Ctrl-C (SIGINT); nothing half written is left, the old files stay (build\n"
                "--watch: stopped watching)"},
        {"143", "stopped by SIGTERM, the same way"},
        {"129", "stopped by SIGHUP (the terminal went away), the same way"},
        {"141", "stopped by SIGPIPE (what read its output went away), the same way"},
    };
    return list;
}

}  // namespace studio::cli
