// lumorix-studio driver OUT
#include <iostream>

#include "cli/cli_util.h"
#include "lib/datafile_writer.h"
#include "lib/voice_data.h"

namespace studio::cli {

namespace {
constexpr const char* kUsageLine = "OUT";
constexpr const char* kHelp =
    "Usage: lumorix-studio driver OUT\n"
    "Writes the voice driver file (CT-VOICE.DRV) to OUT: the image that the show loads\n"
    "and far-calls, which the virtual PC runs as its built-in voice driver.\n"
    "Exit status: 0 on success, 1 when OUT cannot be written, 2 for a usage error.\n";
}  // namespace

// Needs no input file: the bytes come from driverImage() and go to the one path given.
int cmdDriver(const Args& args) {
    CommandLine line;
    // The list of known options is empty, so anything that parses as an option is refused, and
    // help is answered before that.
    if (auto done = startCommand("driver", kUsageLine, kHelp, args, {}, line)) return *done;
    const Args& pos = line.positional;
    if (pos.size() != 1) return usageError("driver", kUsageLine, "give the file to write");
    std::string error;
    // Only a failed write can end in status 1 here; a wrong number of arguments has already given
    // 2.
    if (!writeFileAtomically(pos[0], driverImage(), error)) return fail("driver", error);
    return kOk;
}

}  // namespace studio::cli
