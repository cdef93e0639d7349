// lumorix-studio extract FILE K OUT
#include <iostream>

#include "cli/cli_util.h"
#include "cli/command_syntax.h"
#include "lib/datafile_writer.h"

namespace studio::cli {

namespace {
const CommandTable<NoOptions>& syntax() {
    static const CommandTable<NoOptions> s(
        "extract",
        {.forms = {"FILE K OUT"},
         .description = "Writes chunk K (from 1) of datafile FILE to the file OUT, byte for byte.\n",
         .exitStatus = "0 on success, 1 when the chunk cannot be had, 2 for a usage error.\n"},
        {});
    return s;
}
}  // namespace

const CommandSyntax& extractSyntax() { return syntax(); }

int cmdExtract(const Args& args) {
    NoOptions options;
    Args pos;
    if (auto done = syntax().read(args, options, pos)) return *done;
    if (pos.size() != 3) return syntax().usageError("give a datafile, a chunk number and an output file");
    auto k = parseChunkNumber(pos[1]);
    // A word that is no number from 1 up is a usage error; a number beyond the datafile's last
    // chunk is a failure, found only once the file is read.
    if (!k) return syntax().usageError("'" + pos[1] + "' is not a chunk number (1 or more)");
    std::string error;
    auto file = loadDatafile(pos[0], error);
    if (!file) return fail("extract", error);
    const DatafileLayout& d = file->layout;
    // A file can load and still have a layout that does not open. Its findings are printed one to
    // a line before the closing message, and no chunk entry is touched.
    if (!d.opens()) {
        for (auto& p : d.problems) std::cerr << pos[0] << ": " << formatFinding(p) << "\n";
        return fail("extract", pos[0] + " is not a datafile the show can open");
    }
    if (*k > int(d.count))
        return fail("extract", pos[0] + " has " + std::to_string(d.count) + " chunks, no chunk " + std::to_string(*k));
    // K counts from 1 and the vector from 0: with 10 chunks K = 10 takes index 9, and K = 11 was
    // refused above.
    const ChunkEntry& e = d.chunks[size_t(*k - 1)];
    // Must come before the copy below, which reads e.size bytes and would run past the end of a
    // shortened file.
    if (!e.complete())
        return fail("extract", "chunk " + std::to_string(*k) + " is cut short: the file holds " +
                                   std::to_string(e.available) + " of its " + std::to_string(e.size) + " bytes");
    const uint8_t* data = chunkBytes(file->bytes, e);
    std::vector<uint8_t> chunk(data, data + e.size);
    if (!writeFileAtomically(pos[2], chunk, error)) return fail("extract", error);
    return kOk;
}

}  // namespace studio::cli
