// The show modules the content tests use (all of them), reset for every test machine.
#include "show/program/program.h"
#include "show_support/test_machine.h"

void testing_support::resetShowModules() { show::resetModules(); }
