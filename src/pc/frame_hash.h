// A 64-bit hash of what the display shows.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/host_link.h"

namespace pc {

uint64_t hashBytes(const uint8_t* data, size_t size, uint64_t seed = 0);
// Mode 13h: the pixels and the DAC. Text mode: the cells, the DAC and the cursor.
uint64_t hashFrame(const FrameView& f);

}  // namespace pc
