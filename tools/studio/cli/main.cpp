// lumorix-studio: makes and inspects the show's datafiles.
#include <iostream>

#include "cli/commands.h"

int main(int argc, char** argv) {
    using namespace studio::cli;
    Args args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << usage();
        // Both cases print the same text, but leaving out the command counts as a usage error.
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--version") {
        std::cout << "lumorix-studio " << kVersion << "\n";
        return 0;
    }
    for (auto& c : commands()) {
        // The command gets only what follows its name, so its first argument is args[0] again.
        if (args[0] == c.name) return c.run(Args(args.begin() + 1, args.end()));
    }
    std::cerr << "lumorix-studio: unknown command '" << args[0] << "' (see --help)\n";
    return 2;
}
