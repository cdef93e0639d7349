// lumorix-studio: makes and inspects the show's datafiles.
#include <filesystem>
#include <iostream>
#include <new>

#include "cli/commands.h"
#include "util/parse.h"
#include "util/stop_signals.h"

int main(int argc, char** argv) {
    using namespace studio::cli;
    // A stop signal removes the files half written and ends the command at
    // once (a build notes it instead and cleans up its own way); a file-size
    // limit is a failed write.
    util::StopSignals stopSignals(util::StopSignals::Mode::kLeave);
    util::ignoreFileSizeSignal();
    Args args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << usage();
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--version") {
        std::cout << "lumorix-studio " << kVersion << "\n";
        return 0;
    }
    for (auto& c : commands()) {
        if (args[0] != c.name) continue;
        // The commands report what they expect to go wrong themselves; anything the
        // library throws past them (a name the system cannot take, memory) still ends
        // in one line and status 1, never in an abort.
        try {
            int status = c.run(Args(args.begin() + 1, args.end()));
            if (int signal = util::StopSignals::received()) return util::StopSignals::status(signal);
            return status;
        } catch (const std::filesystem::filesystem_error& e) {
            std::cerr << "lumorix-studio " << args[0] << ": ";
            if (!e.path1().empty()) std::cerr << e.path1().string() << ": ";
            std::cerr << e.code().message() << "\n";
        } catch (const std::bad_alloc&) {
            std::cerr << "lumorix-studio " << args[0] << ": out of memory\n";
        } catch (const std::exception& e) {
            std::cerr << "lumorix-studio " << args[0] << ": " << e.what() << "\n";
        }
        return 1;
    }
    const std::string word = util::excerpt(args[0]);
    if (args[0].rfind("-", 0) == 0)
        std::cerr << "lumorix-studio: unknown option " << word << " (see lumorix-studio --help)\n";
    else std::cerr << "lumorix-studio: unknown command '" << word << "' (see lumorix-studio --help)\n";
    return 2;
}
