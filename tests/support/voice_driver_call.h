// A far call into a loaded voice driver, as the show makes it: the function
// number in BX, its argument in AX and ES:DI.
#pragma once
#include <cstdint>

#include "pc/machine.h"

namespace testing_support {

inline pc::Registers callVoiceDriver(pc::Machine& m, pc::FarPtr image, uint16_t function, uint16_t ax = 0,
                                     pc::FarPtr esdi = {}) {
    pc::Registers r;
    r.bx = function;
    r.ax = ax;
    r.es = esdi.seg;
    r.di = esdi.off;
    m.farCall(image, r);
    return r;
}

}  // namespace testing_support
