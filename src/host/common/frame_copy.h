// A frame as the virtual PC handed it over, copied out of the machine's memory,
// so that a host can show it later (at the display's next refresh) while the
// program goes on changing screen memory.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/host_link.h"

namespace host {

struct FrameCopy {
    bool valid = false;  // a whole frame of its mode was copied
    pc::FrameView view;  // points into the vectors below
    std::vector<uint8_t> pixels, dac, text;
    void assign(const pc::FrameView& f);
};

}  // namespace host
