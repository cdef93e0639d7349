// Chooses the host for a run: headless, recording, or the window.
#pragma once
#include <string>

#include "host/common/options.h"

namespace host {

int launch(const Options& o);

// The hosts this build has, as `lumorix --version` lists them.
std::string buildHosts();

}  // namespace host
