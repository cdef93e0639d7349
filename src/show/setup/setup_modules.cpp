/*
 * Returns the menu highlight and DSP probe results to their defaults, leaving config untouched.
 */
#include "show/setup/setup_modules.h"

#include "show/setup/setup_screen.h"

namespace show {

void resetSetupModules() {
    resetSetupScreen();
    resetSoundDetect();
}

}  // namespace show
