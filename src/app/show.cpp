#include "app/show.h"

namespace show {

void runShow() {
    // The setup screen and the show come here.
}

void initShowModules() {}

}  // namespace show
