// lumorix-studio build --watch: a build, then a build again whenever a source
// is saved, one at a time, until Ctrl-C.
#pragma once
#include "content/show_build.h"

namespace studio::cli {

// Gives the exit status: 130 when stopped by a stop signal (lumorix-studio then
// exits with the signal's own: 130 for Ctrl-C, 143 for SIGTERM), 1 when the
// folder cannot be watched or goes.
int watchAndBuild(const BuildOptions& options);

}  // namespace studio::cli
