/*
 * Builds the --help text from fixed prose and three lists: the option table, the viewer's keys and
 * the exit statuses, so a new entry in one of them appears without an edit here.
 */
#include "host/launch/usage.h"

#include "host/common/options.h"
#include "host/player/viewer_commands.h"
#include "util/option_table.h"

namespace host {

std::string windowKeysHelp() {
    std::string out;
    for (const KeyHelp& k : viewerKeyHelp()) out += util::helpLine(k.keys, k.what, 25);
    return out;
}

std::string usage() {
    // Neighbouring literals join before any + applies; each + needs a string object on one side.
    std::string out =
        "Usage: lumorix [options]\n"
        "Runs the Lumorix show on a virtual PC, in a window with sound, or headless.\n"
        "Options take their value as --name VALUE or --name=VALUE. Numbers are\n"
        "decimal (12, 0.5); only --sb's port is hexadecimal.\n"
        "\n" +
        optionTable().help() +
        "\n"
        "In the window (Alt and its keys never reach the PC):\n" +
        windowKeysHelp() +
        "@SECONDS:F12 in a key script takes a screenshot.\n"
        "With no key script, --record, --start-at, --list-chapters and --loop headless\n"
        "type Enter at the setup screen.\n";
    out +=
        "Recording: FILE.mp4 (or .mov) is H.264 with AAC; FILE.mkv is lossless FFV1 with FLAC.\n"
        "Settings: lines NAME = VALUE in $XDG_CONFIG_HOME/lumorix/lumorix.conf set the window's\n"
        "options (man lumorix); the command line wins.\n"
        "\n"
        "Exit status:\n";
    // These lines follow the heading that ends the text above, so other prose belongs before it.
    for (const ExitStatus& e : exitStatuses()) out += util::helpLine(e.status, e.meaning, 9);
    return out;
}

}  // namespace host
