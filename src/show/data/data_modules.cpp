/*
 * Puts the datafile and show text state back for a fresh run.
 */
#include "show/data/data_modules.h"

#include "show/data/datafile.h"
#include "show/data/show_texts.h"

namespace show {

void resetDataModules() {
    resetDatafile();
    resetShowTexts();
}

}  // namespace show
