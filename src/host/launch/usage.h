// `lumorix --help`: the option table, the viewer's keys in the window and the
// exit statuses.
#pragma once
#include <string>

namespace host {

std::string usage();
// The viewer's keys in the window, as --help lists them.
std::string windowKeysHelp();

}  // namespace host
