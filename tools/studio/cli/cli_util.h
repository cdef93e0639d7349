// What the subcommands share: argument checks, reading a datafile, messages.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "lib/datafile_reader.h"

namespace studio::cli {

inline constexpr int kOk = 0, kFailed = 1, kUsage = 2;
// The last line of every command's --help.
inline constexpr const char* kSignalHelp =
    "A stop signal ends the command with 128 + its number (130 for Ctrl-C, 143,\n"
    "129, 141), leaving nothing half written.\n";

// Prints "lumorix-studio CMD: message" to standard error and gives `status`.
int fail(const char* command, const std::string& message, int status = kFailed);
// A usage error: the message, then the command's usage line; status 2.
int usageError(const char* command, const char* usage, const std::string& message);

// What a subcommand was given: its options (starting with "--") and the rest.
struct CommandLine {
    std::vector<std::string> options;
    Args positional;
};
// Answers --help with `help` (status 0) and refuses options not in `known` with
// the usage line (status 2); gives nothing when the command goes on, with `out`
// filled in. A name in `known` that ends in "=" takes a value, given as
// "--name=value" or "--name value"; the others are flags.
std::optional<int> startCommand(const char* command, const char* usage, const char* help, const Args& args,
                                const std::vector<std::string>& known, CommandLine& out);

// Splits arguments into options (starting with "--", each kept as "--name" or
// "--name=value") and the rest. An option not in `known`, or one without its
// value, is a usage error (returns false, with the message in `bad`).
bool splitOptions(const Args& args, const std::vector<std::string>& known, std::vector<std::string>& options,
                  Args& positional, std::string& bad);
bool hasOption(const std::vector<std::string>& options, const std::string& name);
// The value of "--name=value", if given.
std::optional<std::string> optionValue(const std::vector<std::string>& options, const std::string& name);

// A chunk number 1..255 written in decimal.
std::optional<int> parseChunkNumber(const std::string& text);

// "chunk 3, offset 3047: ..." (or "offset 40: ..." for the container).
std::string formatFinding(const Finding& f);

// A datafile read whole, with its layout. Fails with a message when the file
// cannot be read.
struct LoadedDatafile {
    std::vector<uint8_t> bytes;
    DatafileLayout layout;
};
std::optional<LoadedDatafile> loadDatafile(const std::string& path, std::string& error);

}  // namespace studio::cli
