// The command line of `lumorix`: host options and machine settings, from one
// table (util::OptionTable) that makes both the parser and --help.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/common/key_script.h"
#include "pc/machine.h"
#include "util/option_table.h"

namespace host {

struct Options {
    bool help = false, version = false;
    bool headless = false;
    bool realtime = false;
    pc::Settings machine;
    bool dirGiven = false;          // --dir: the program's one folder, instead of the
                                    // installed show under the user's own folder
    std::string keys;               // the key script, comma-separated, as given
    std::vector<KeyItem> keyItems;  // the same, parsed
    std::string captureDir;         // PNG of each changed frame
    std::string frameLog;           // one line per retrace
    std::string wavFile;            // the audio the card played
    std::string recordFile;         // a video of the run
    // Window options.
    int scale = 0;
    bool integerScaling = false, fullscreen = false, noPauseInactive = false;
    int volumePercent = 100;
    std::string screenshotDir;      // empty: the current folder
    bool rawScreenshots = false;    // 320x200 (720x400), not 4:3
    double maxSeconds = 0;          // emulated seconds after which the run is stopped (0: never)
};

// Every option of `lumorix`, in the order --help lists them.
const util::OptionTable<Options>& optionTable();

// Parses the command line over `start` (the settings file's options). On a bad
// option or value, returns nothing and sets `error` to a one-line message.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error, Options start = {});
// The same for the settings of a URL query (name without dashes, value): only
// the options the table lets a query set, none that names a file or folder.
std::optional<Options> parseQuery(const std::vector<std::pair<std::string, std::string>>& pairs, std::string& error);

// The exit statuses of `lumorix`, as --help and the manual list them.
struct ExitStatus {
    std::string status, meaning;
};
const std::vector<ExitStatus>& exitStatuses();

// The keys the window keeps for itself, as --help and the manual list them.
struct WindowKey {
    std::string key, action;
};
const std::vector<WindowKey>& windowKeys();

std::string usage();
std::string versionText();

}  // namespace host
