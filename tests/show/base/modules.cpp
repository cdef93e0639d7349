// The show modules these tests use, reset for every test machine.
#include "show/base/base_modules.h"
#include "show_support/test_machine.h"

void testing_support::resetShowModules() { show::resetBaseModules(); }
