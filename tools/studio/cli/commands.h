// The subcommands of lumorix-studio. Each takes the arguments after its name and
// gives the exit status; each answers --help.
#pragma once
#include <string>
#include <utility>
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

// What lumorix-studio --help prints: the usage, the commands and the exit statuses.
std::string usage();

// The exit statuses of every command (status, meaning), as --help and the
// manual page list them, and as --help's lines.
const std::vector<std::pair<std::string, std::string>>& exitStatuses();
std::string exitStatusHelp();

// True when the arguments ask for help.
bool wantsHelp(const Args& args);

}  // namespace studio::cli
