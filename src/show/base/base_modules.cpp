/*
 * Puts the skip keys, settings and XMS client back to their starting state.
 */
#include "show/base/base_modules.h"

#include "show/base/config.h"
#include "show/base/skip_keys.h"
#include "show/base/xms_client.h"

namespace show {

void resetBaseModules() {
    resetSkipKeys();
    resetConfig();
    resetXmsClient();
}

}  // namespace show
