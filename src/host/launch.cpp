#include "host/launch.h"

#include <iostream>

#include "host/headless/headless_host.h"

namespace host {

int launch(const Options& o) {
    if (o.headless) return runHeadless(o);
    if (!o.recordFile.empty()) {
        std::cerr << "lumorix: recording is not available in this build; try --headless\n";
        return 2;
    }
    std::cerr << "lumorix: no window host in this build; try --headless or --record FILE\n";
    return 2;
}

}  // namespace host
