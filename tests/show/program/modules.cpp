// The show modules these tests use, reset for every test machine.
#include "show/program/program.h"
#include "show_support/test_machine.h"

void testing_support::resetShowModules() {
    show::initModules();
}
