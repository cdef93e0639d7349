// What the subcommands share: messages, chunk numbers, reading a datafile.
// Their options and usage: cli/command_syntax.h.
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
