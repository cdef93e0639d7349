/*
 * Holds the one shared settings object and zeroes it on reset.
 */
#include "show/base/config.h"

namespace show {

Config config;

void resetConfig() { config = {}; }

}  // namespace show
