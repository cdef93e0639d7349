// lumorix-studio check FILE
#include <iostream>

#include "cli/cli_util.h"
#include "lib/datafile_check.h"
#include "lib/datafile_writer.h"

namespace studio::cli {

namespace {
constexpr const char* kUsageLine = "[--role=main|animation|any] [--quiet] FILE";
constexpr const char* kHelp =
    "Usage: lumorix-studio check [--role=main|animation|any] [--quiet] FILE\n"
    "Validates a datafile as the show will read it: the signature, the chunk\n"
    "count and size table, that every chunk is wholly in the file, and each chunk\n"
    "by its role: picture and frame chunks are decoded, voice chunks are read as\n"
    "Creative Voice blocks, the font and colour table are measured. Every problem\n"
    "is reported with its chunk number and file offset.\n"
    "The roles follow from the file name (lumorix.dat is the main datafile,\n"
    "lumorix1.dat to lumorix8.dat are animations), else from the chunk table;\n"
    "--role sets them. With --role=any each chunk is checked as what it looks like.\n"
    "--quiet leaves out the notes (things the show accepts that look odd).\n"
    "Exit status: 0 when the file is sound, 1 when it has problems or cannot be\n"
    "read, 2 for a usage error.\n";
}  // namespace

// Settles the role, reads the file whole, has checkDatafile judge it and prints the findings. The
// report goes to standard output, since it is the command's result; usage and read errors go to
// standard error through usageError and fail.
int cmdCheck(const Args& args) {
    CommandLine line;
    if (auto done = startCommand("check", kUsageLine, kHelp, args, {"--role=", "--quiet"}, line)) return *done;
    const std::vector<std::string>& options = line.options;
    const Args& pos = line.positional;
    if (pos.size() != 1) return usageError("check", kUsageLine, "give one datafile");
    // Stays empty until a role is known, which keeps "no --role given" apart from an explicit
    // --role=any.
    std::optional<DatafileRole> role;
    if (auto r = optionValue(options, "--role")) {
        if (*r == "main") role = DatafileRole::kMain;
        else if (*r == "animation") role = DatafileRole::kAnimation;
        else if (*r == "any") role = DatafileRole::kAny;
        else return usageError("check", kUsageLine, "--role is main, animation or any, not '" + *r + "'");
    } else if (hasOption(options, "--role")) {
        return usageError("check", kUsageLine, "--role needs a value: --role=main, --role=animation or --role=any");
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readFile(pos[0], bytes, error)) return fail("check", error);
    // The name is tried first, and the chunk table is consulted only when the name gives kAny. An
    // explicit --role=any has already filled role, so it skips this block and is not narrowed by a
    // guess.
    if (!role) {
        role = roleFromName(pos[0]);
        if (*role == DatafileRole::kAny) role = guessRole(readDatafileLayout(bytes));
    }
    CheckResult r = checkDatafile(bytes, *role);
    std::cout << pos[0] << ": " << roleName(r.role);
    // The count is printed only when the file has one and its layout opens; otherwise the line
    // goes straight from the role to the file size.
    if (r.layout.hasCount && r.layout.opens()) std::cout << ", " << r.layout.count << " chunks";
    std::cout << ", " << r.layout.fileSize << " bytes\n";
    for (auto& p : r.problems) std::cout << "problem: " << formatFinding(p) << "\n";
    // --quiet drops the notes alone. Problems are printed either way, and the exit status is the
    // same with or without it.
    if (!hasOption(options, "--quiet"))
        for (auto& n : r.notes) std::cout << "note: " << formatFinding(n) << "\n";
    // The verdict comes from sound() and sets the status, so scripts can go by 0 or 1 without
    // reading the text.
    if (r.sound()) {
        std::cout << pos[0] << ": sound\n";
        return kOk;
    }
    std::cout << pos[0] << ": " << r.problems.size() << " problem" << (r.problems.size() == 1 ? "" : "s") << "\n";
    return kFailed;
}

}  // namespace studio::cli
