// lumorix-studio list FILE
#include <cstdio>
#include <iostream>

#include "cli/cli_util.h"
#include "lib/chunk_look.h"

namespace studio::cli {

namespace {
constexpr const char* kUsageLine = "FILE";
constexpr const char* kHelp =
    "Usage: lumorix-studio list FILE\n"
    "Lists the chunks of a datafile: number, size, file offset, and what each\n"
    "chunk looks like (picture, frame, voice data, font, colour table, unknown).\n"
    "Exit status: 0 when the table could be read, 1 when the file is not a\n"
    "datafile the show can open, 2 for a usage error.\n";
}  // namespace

int cmdList(const Args& args) {
    CommandLine line;
    if (auto done = startCommand("list", kUsageLine, kHelp, args, {}, line)) return *done;
    const Args& pos = line.positional;
    if (pos.size() != 1) return usageError("list", kUsageLine, "give one datafile");
    std::string error;
    auto file = loadDatafile(pos[0], error);
    if (!file) return fail("list", error);
    const DatafileLayout& d = file->layout;
    if (!d.opens()) {
        for (auto& p : d.problems) std::cerr << pos[0] << ": " << formatFinding(p) << "\n";
        return fail("list", pos[0] + " is not a datafile the show can open");
    }
    std::cout << pos[0] << ": " << d.count << " chunk" << (d.count == 1 ? "" : "s") << ", " << d.fileSize
              << " bytes, chunk data from offset " << d.dataStart << "\n";
    if (d.count) std::cout << "chunk   size    offset  contents\n";
    for (const ChunkEntry& e : d.chunks) {
        char head[64];
        std::snprintf(head, sizeof head, "%5d  %5zu  %8llu  ", e.number, e.size, (unsigned long long)e.offset);
        std::string what;
        if (!e.complete())
            what = "cut short: the file holds " + std::to_string(e.available) + " of its " + std::to_string(e.size) +
                   " bytes";
        else what = describeChunk(chunkBytes(file->bytes, e), e.size);
        std::cout << head << what << "\n";
    }
    for (auto& p : d.problems) std::cout << "problem: " << formatFinding(p) << "\n";
    for (auto& n : d.notes) std::cout << "note: " << formatFinding(n) << "\n";
    return kOk;
}

}  // namespace studio::cli
