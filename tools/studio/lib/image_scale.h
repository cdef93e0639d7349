// Scaling a part of a picture down (or up) to another size.
#pragma once
#include "lib/image.h"

namespace studio {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The part `from` of `image` at `width` x `height`: each output pixel is the
// average, in linear light, of the source area it covers (fractions of pixels
// at its edges counted by their share), so that thin lines neither vanish nor
// shimmer. `from` must lie inside the image.
RgbImage areaScaled(const RgbImage& image, const Rect& from, int width, int height);

}  // namespace studio
