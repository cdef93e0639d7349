// Whole text screens as readable fixture files, so a layout fault shows as a diff.
//
// Format: a comment, then "[text]" and 25 rows of the 80 characters (code page
// 437 shown as UTF-8), then "[colour]" and "[background]", 25 rows of one hex
// digit per cell each (the background digit carries the blink bit as 8). Every
// row is framed by "|" so trailing spaces survive editors.
#pragma once
#include <string>

#include "show_support/test_machine.h"

namespace testing_support {

std::string dumpTextScreen(const TestMachine& t);

// Compares the screen with tests/golden/<name>. With LUMORIX_UPDATE_GOLDEN=1 in
// the environment the file is written instead.
void expectScreenMatches(const TestMachine& t, const std::string& name);

}  // namespace testing_support
