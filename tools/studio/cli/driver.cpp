// lumorix-studio driver OUT
#include <iostream>

#include "cli/cli_util.h"
#include "cli/command_syntax.h"
#include "lib/datafile_writer.h"
#include "lib/voice_data.h"

namespace studio::cli {

namespace {
// One object, built on first use, serves both the parser and driverSyntax(), so the help cannot
// differ from what is accepted. The empty entry list leaves only the --help that CommandTable adds
// itself.
const CommandTable<NoOptions>& syntax() {
    static const CommandTable<NoOptions> s(
        "driver",
        {.forms = {"OUT"},
         .description = "Writes the voice driver file (CT-VOICE.DRV) to OUT: the image that the show\n"
                        "loads and far-calls, which the virtual PC runs as its built-in voice driver.\n",
         .exitStatus = "0 on success, 1 when OUT cannot be written, 2 for a usage error.\n"},
        {});
    return s;
}
}  // namespace

const CommandSyntax& driverSyntax() { return syntax(); }

int cmdDriver(const Args& args) {
    NoOptions options;
    Args pos;
    // A value here means the command is over, after --help or a bad option; nothing means go on.
    if (auto done = syntax().read(args, options, pos)) return *done;
    if (pos.size() != 1) return syntax().usageError("give the file to write");
    std::string error;
    if (!writeFileAtomically(pos[0], driverImage(), error)) return fail("driver", error);
    return kOk;
}

}  // namespace studio::cli
