#include "show/base/base_modules.h"

#include "show/base/config.h"
#include "show/base/skip_keys.h"

namespace show {

void resetBaseModules() {
    initKeyboard();
    initConfig();
}

}  // namespace show
