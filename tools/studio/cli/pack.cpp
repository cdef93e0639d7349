// lumorix-studio pack OUT CHUNK...
#include <iostream>

#include "cli/cli_util.h"
#include "cli/command_syntax.h"
#include "lib/datafile_writer.h"

namespace studio::cli {

namespace {
// Joins chunk files into one datafile. cmdPack reads them all into memory, has buildDatafile lay
// them out and only then writes, so a file that cannot be read or is too large stops it before OUT
// is touched. OUT alone is accepted and passes on an empty list.
const CommandTable<NoOptions>& syntax() {
    static const CommandTable<NoOptions> s(
        "pack",
        {.forms = {"OUT [CHUNK...]"},
         .description = "Makes the datafile OUT from chunk files, chunk 1 first: the signature, the\n"
                        "chunk count, the size table and the chunks end to end. At most 200 chunks\n"
                        "of at most 65535 bytes each. OUT is replaced only when it is written whole.\n",
         .exitStatus = "0 on success, 1 on failure, 2 for a usage error.\n"},
        {});
    return s;
}
}  // namespace

const CommandSyntax& packSyntax() { return syntax(); }

int cmdPack(const Args& args) {
    NoOptions options;
    Args pos;
    if (auto done = syntax().read(args, options, pos)) return *done;
    if (pos.empty()) return syntax().usageError("give the datafile to write");
    // The first operand is OUT, hence one less. The test for no operands must come first: 0 - 1
    // would wrap to a huge count.
    if (pos.size() - 1 > kMaxChunks)
        return syntax().usageError("a datafile holds at most 200 chunks, not " + std::to_string(pos.size() - 1));
    std::vector<Chunk> chunks;
    std::string error;
    for (size_t i = 1; i < pos.size(); ++i) {
        Chunk c;
        if (!readFile(pos[i], c, error)) return fail("pack", error);
        // buildDatafile gets no file names, so the check is made here, where the message can name
        // the file; 65535 bytes still pass.
        if (c.size() > 65535)
            return fail("pack", pos[i] + " has " + std::to_string(c.size()) + " bytes; a chunk holds at most 65535");
        chunks.push_back(std::move(c));
    }
    auto bytes = buildDatafile(chunks, error);
    if (!bytes) return fail("pack", error);
    if (!writeFileAtomically(pos[0], *bytes, error)) return fail("pack", error);
    std::cout << pos[0] << ": " << chunks.size() << " chunks, " << bytes->size() << " bytes\n";
    return kOk;
}

}  // namespace studio::cli
