// Nearest-neighbour scaling of a screen image to the recording's frame size.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/common/screen_image.h"

namespace host {

// Writes `src` scaled to w x h as 8-bit RGB rows of `stride` bytes: output pixel
// (X, Y) is source pixel (X * srcW / w, Y * srcH / h), rounded down.
void scaleNearest(const ScreenImage& src, int w, int h, uint8_t* dst, size_t stride);

}  // namespace host
