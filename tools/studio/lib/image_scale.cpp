/*
 * Resizes a rectangle of an RGB picture by averaging the source area under each output pixel. The
 * weights are worked out once for each axis by covers, and areaScaled multiplies the two sets for
 * each pixel, summing in linear light and converting back to sRGB at the end.
 */
#include "lib/image_scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace studio {

namespace {

// The sRGB transfer curve and its inverse, on values from 0 to 1. Averaging the stored values
// directly would darken fine bright detail.
double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double toSrgb(double l) { return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055; }

// For each output position along one axis: the source pixels it covers and
// their weights (summing to 1).
struct Cover {
    int first = 0;
    std::vector<double> weights;
};

// Scaling 5 pixels to 2 gives a step of 2.5: position 0 covers pixels 0, 1 and 2 with weights 0.4,
// 0.4 and 0.2, position 1 pixels 2, 3 and 4 with 0.2, 0.4 and 0.4. When enlarging, a span inside
// one pixel gets the single weight 1.
std::vector<Cover> covers(int from, int length, int out) {
    std::vector<Cover> result(static_cast<size_t>(out));
    const double step = double(length) / out;
    for (int i = 0; i < out; ++i) {
        double a = from + i * step, b = a + step;
        Cover& c = result[size_t(i)];
        c.first = int(std::floor(a));
        for (int p = c.first; p < b; ++p) {
            double share = std::min<double>(b, p + 1) - std::max<double>(a, p);
            c.weights.push_back(share / step);
        }
    }
    return result;
}

}  // namespace

RgbImage areaScaled(const RgbImage& image, const Rect& from, int width, int height) {
    RgbImage out;
    out.width = width;
    out.height = height;
    out.rgb.resize(size_t(width) * size_t(height) * 3);
    std::array<double, 256> linear{};
    for (int v = 0; v < 256; ++v) linear[size_t(v)] = toLinear(v / 255.0);
    std::vector<Cover> across = covers(from.x, from.width, width), down = covers(from.y, from.height, height);
    for (int y = 0; y < height; ++y) {
        const Cover& cy = down[size_t(y)];
        for (int x = 0; x < width; ++x) {
            const Cover& cx = across[size_t(x)];
            double sum[3] = {0, 0, 0};
            for (size_t j = 0; j < cy.weights.size(); ++j) {
                // Rounding in covers can put the end of the last span a hair past the picture,
                // adding a tiny weight for a pixel that does not exist; the clamp gives it to the
                // last row, and likewise to the last column below.
                int sy = std::min(cy.first + int(j), image.height - 1);
                for (size_t i = 0; i < cx.weights.size(); ++i) {
                    int sx = std::min(cx.first + int(i), image.width - 1);
                    const uint8_t* p = &image.rgb[(size_t(sy) * size_t(image.width) + size_t(sx)) * 3];
                    double w = cy.weights[j] * cx.weights[i];
                    for (int c = 0; c < 3; ++c) sum[c] += w * linear[p[c]];
                }
            }
            uint8_t* o = &out.rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            // Clamped before rounding, since sums of rounded weights can land slightly above 1 and
            // would wrap in the byte.
            for (int c = 0; c < 3; ++c) o[c] = uint8_t(std::lround(std::clamp(toSrgb(sum[c]), 0.0, 1.0) * 255));
        }
    }
    return out;
}

}  // namespace studio
