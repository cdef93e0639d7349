// Nearest-neighbour scaling of a screen image: to a recording's frame size, to
// a screenshot's.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/common/screen_image.h"

namespace host {

// Writes `src` scaled to w x h as 8-bit RGB rows of `stride` bytes: output pixel
// (X, Y) is source pixel (X * srcW / w, Y * srcH / h), rounded down.
void scaleNearest(const ScreenImage& src, int w, int h, uint8_t* dst, size_t stride);
// The same as an image of its own.
ScreenImage scaledNearest(const ScreenImage& src, int w, int h);

}  // namespace host
