// lumorix-studio list FILE
#include <cstdio>
#include <iostream>

#include "cli/cli_util.h"
#include "cli/command_syntax.h"
#include "lib/chunk_look.h"

namespace studio::cli {

namespace {
// Prints what a datafile holds as a table on standard output. cmdList loads the file and gives up,
// with the problems on standard error, when its layout does not open. Otherwise it prints a line
// for each chunk, then the problems and notes that did not keep the file from opening; these leave
// the exit status at 0.
const CommandTable<NoOptions>& syntax() {
    static const CommandTable<NoOptions> s(
        "list",
        {.forms = {"FILE"},
         .description = "Lists the chunks of a datafile: number, size, file offset, and what each\n"
                        "chunk looks like (picture, frame, voice data, font, colour table, unknown).\n",
         .exitStatus = "0 when the table could be read, 1 when the file is not a\n"
                       "datafile the show can open, 2 for a usage error.\n"},
        {});
    return s;
}
}  // namespace

const CommandSyntax& listSyntax() { return syntax(); }

int cmdList(const Args& args) {
    NoOptions options;
    Args pos;
    if (auto done = syntax().read(args, options, pos)) return *done;
    if (pos.size() != 1) return syntax().usageError("give one datafile");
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
        // The widths are minimums, but even the longest 64-bit values fit: 11 + 20 + 20 characters
        // and 6 blanks make 57 of the 64.
        std::snprintf(head, sizeof head, "%5d  %5zu  %8llu  ", e.number, e.size, (unsigned long long)e.offset);
        std::string what;
        // describeChunk is told the size from the table, so it may only see a chunk that is all
        // there; for one cut short it would read past the file's bytes.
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
