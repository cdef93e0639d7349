/*
 * Turns failures, findings and chunk numbers into the text and values the subcommands share, and
 * reads a datafile whole before working out its layout from the bytes.
 */
#include "cli/cli_util.h"

#include <iostream>

#include "lib/datafile_writer.h"

namespace studio::cli {

int fail(const char* command, const std::string& message, int status) {
    std::cerr << "lumorix-studio " << command << ": " << message << "\n";
    return status;
}

std::optional<int> parseChunkNumber(const std::string& text) {
    // Three characters at most keep n under 1000, so it cannot overflow. "007" gives 7; "0", "256"
    // and "+5" give nothing.
    if (text.empty() || text.size() > 3) return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 255) return std::nullopt;
    return n;
}

std::string formatFinding(const Finding& f) {
    std::string where = f.chunk ? "chunk " + std::to_string(f.chunk) + ", offset " : "offset ";
    return where + std::to_string(f.offset) + ": " + f.message;
}

std::optional<LoadedDatafile> loadDatafile(const std::string& path, std::string& error) {
    LoadedDatafile d;
    if (!readFile(path, d.bytes, error)) return std::nullopt;
    d.layout = readDatafileLayout(d.bytes);
    return d;
}

}  // namespace studio::cli
