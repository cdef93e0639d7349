// The command line of `lumorix`: host options and machine settings.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace host {

struct Options {
    bool help = false, version = false;
    bool headless = false;
    bool realtime = false;
    pc::Settings machine;
    std::string keys;            // the key script, comma-separated
    std::string captureDir;      // PNG of each changed frame
    std::string frameLog;        // one line per retrace
    std::string wavFile;         // the audio the card played
    std::string recordFile;      // a video of the run
    // Window options.
    int scale = 0;
    bool integerScaling = false, fullscreen = false, noPauseInactive = false;
    double maxSeconds = 0;       // emulated seconds after which the run is stopped (0: never)
};

// Parses the command line. On a bad option or value, returns nothing and sets
// `error` to a one-line message.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

std::string usage();
std::string versionText();

}  // namespace host
