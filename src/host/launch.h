// Chooses the host for a run: headless, recording, or the window.
#pragma once
#include "host/common/options.h"

namespace host {

int launch(const Options& o);

}  // namespace host
