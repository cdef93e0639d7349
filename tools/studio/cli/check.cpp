// lumorix-studio check FILE
#include <iostream>

#include "cli/cli_util.h"
#include "cli/command_syntax.h"
#include "lib/datafile_check.h"
#include "lib/datafile_writer.h"

namespace studio::cli {

namespace {
struct CheckOptions {
    std::optional<DatafileRole> role;  // nothing: from the file's name or its chunk table
    bool quiet = false;
};
using Entry = CommandTable<CheckOptions>::Entry;

const CommandTable<CheckOptions>& syntax() {
    static const CommandTable<CheckOptions> s(
        "check",
        {.forms = {"FILE"},
         .description = "Validates a datafile as the show will read it: the signature, the chunk\n"
                        "count and size table, that every chunk is wholly in the file, and each chunk\n"
                        "by its role: picture and frame chunks are decoded, voice chunks are read as\n"
                        "Creative Voice blocks, the font and colour table are measured. Every problem\n"
                        "is reported with its chunk number and file offset.\n"
                        "The roles follow from the file name (lumorix.dat is the main datafile,\n"
                        "lumorix1.dat to lumorix8.dat are animations), else from the chunk table.\n",
         .exitStatus = "0 when the file is sound, 1 when it has problems or cannot be\n"
                       "read, 2 for a usage error.\n"},
        {
            Entry{"--role",
                  "main|animation|any",
                  "the chunks' roles, whatever the file name says;\n"
                  "any: each chunk is checked as what it looks like",
                  "",
                  [](CheckOptions& o, const std::string& v, std::string& error) {
                      if (v == "main") o.role = DatafileRole::kMain;
                      else if (v == "animation") o.role = DatafileRole::kAnimation;
                      else if (v == "any") o.role = DatafileRole::kAny;
                      else return badValue(error, "--role", v, "main, animation or any");
                      return true;
                  },
                  {}},
            flag("--quiet", "leave out the notes (things the show accepts\nthat look odd)", &CheckOptions::quiet),
        });
    return s;
}
}  // namespace

const CommandSyntax& checkSyntax() { return syntax(); }

int cmdCheck(const Args& args) {
    CheckOptions options;
    Args pos;
    if (auto done = syntax().read(args, options, pos)) return *done;
    if (pos.size() != 1) return syntax().usageError("give one datafile");
    std::optional<DatafileRole> role = options.role;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readFile(pos[0], bytes, error)) return fail("check", error);
    if (!role) {
        role = roleFromName(pos[0]);
        if (*role == DatafileRole::kAny) role = guessRole(readDatafileLayout(bytes));
    }
    CheckResult r = checkDatafile(bytes, *role);
    std::cout << pos[0] << ": " << roleName(r.role);
    if (r.layout.hasCount && r.layout.opens()) std::cout << ", " << r.layout.count << " chunks";
    std::cout << ", " << r.layout.fileSize << " bytes\n";
    for (auto& p : r.problems) std::cout << "problem: " << formatFinding(p) << "\n";
    if (!options.quiet)
        for (auto& n : r.notes) std::cout << "note: " << formatFinding(n) << "\n";
    if (r.sound()) {
        std::cout << pos[0] << ": sound\n";
        return kOk;
    }
    std::cout << pos[0] << ": " << r.problems.size() << " problem" << (r.problems.size() == 1 ? "" : "s") << "\n";
    return kFailed;
}

}  // namespace studio::cli
