// Runs the configuration file and the setup screen as the program does, on a
// test machine; gives how it ended (status -1 when "Run Demo" was chosen).
#pragma once
#include "show/base/config.h"
#include "show/setup/config_file.h"
#include "show/setup/setup_screen.h"
#include "show_support/test_machine.h"

namespace setup_test {

inline pc::ProgramEnd runSetup(testing_support::TestMachine& t) {
    return t.run([] {
        show::loadConfig();
        show::runSetupScreen();
    });
}

}  // namespace setup_test
