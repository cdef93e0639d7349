// The modules of this layer whose state a run starts from afresh.
#pragma once

namespace show {

// Resets the state of every module of this layer, as at the start of a run.
void resetSoundModules();

}  // namespace show
