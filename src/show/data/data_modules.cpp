/*
 * Resets the data modules' state, which here is the datafile's.
 */
#include "show/data/data_modules.h"

#include "show/data/datafile.h"

namespace show {

void resetDataModules() { resetDatafile(); }

}  // namespace show
