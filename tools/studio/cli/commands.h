// The subcommands of lumorix-studio. Each takes the arguments after its name and
// gives the exit status; each has its syntax (cli/command_syntax.h), from which
// its parser, its --help and its section of the manual page are made.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace studio::cli {

using Args = std::vector<std::string>;

class CommandSyntax;

struct Command {
    const char* name;
    const char* summary;
    int (*run)(const Args& args);
    const CommandSyntax& (*syntax)();
};

inline constexpr const char* kVersion = LUMORIX_VERSION;
inline constexpr const char* kDescription = "Makes and inspects the datafiles of the Lumorix show.";

// The table of subcommands, in the order --help lists them.
const std::vector<Command>& commands();

// What lumorix-studio --help prints: the usage, the commands and the exit statuses.
std::string usage();

// The exit statuses of every command (status, meaning), as --help and the
// manual page list them.
const std::vector<std::pair<std::string, std::string>>& exitStatuses();

}  // namespace studio::cli
