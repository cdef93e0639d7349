// The subcommands of lumorix-studio. Each takes the arguments after its name and
// gives the exit status; each answers --help.
#pragma once
#include <string>
#include <vector>

namespace studio::cli {

using Args = std::vector<std::string>;

struct Command {
    const char* name;
    const char* summary;
    int (*run)(const Args& args);
};

inline constexpr const char* kVersion = LUMORIX_VERSION;
inline constexpr const char* kDescription = "Makes and inspects the datafiles of the Lumorix show.";

// The table of subcommands, in the order --help lists them.
const std::vector<Command>& commands();

// What lumorix-studio --help prints: the usage and the commands.
std::string usage();

// True when the arguments ask for help.
bool wantsHelp(const Args& args);

}  // namespace studio::cli
