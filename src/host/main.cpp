// lumorix: the show on a virtual PC, in a window or headless.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "host/common/environment.h"
#include "host/common/options.h"
#include "host/common/settings_file.h"
#include "host/common/user_folders.h"
#include "host/launch.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    // The user's settings first; the command line over them.
    host::Options start;
    host::UserFolders folders = host::userFolders();
    start.screenshotDir = folders.pictures.string();
    if (!folders.settings.empty() &&
        !host::readSettingsFile(folders.settings / host::kSettingsFileName, start, error)) {
        std::cerr << "lumorix: " << error << "\n";
        return 2;
    }
    auto options = host::parseOptions(args, error, start);
    if (!options) {
        std::cerr << "lumorix: " << error << "\n";
        return 2;
    }
    if (options->help) {
        std::cout << host::usage();
        return 0;
    }
    if (options->version) {
        // The hosts line tells scripts what this build can do.
        std::cout << host::versionText() << "hosts: " << host::buildHosts() << "\n";
        return 0;
    }
    // The program sees this process's environment (BLASTER is what it reads).
    options->machine.environment = host::processEnvironment();
    try {
        return host::launch(*options);
    } catch (const std::exception& e) {
        // Nothing the program or its files do should get here; if it does, say
        // so rather than abort.
        std::cerr << "lumorix: " << e.what() << "\n";
        return 1;
    }
}
