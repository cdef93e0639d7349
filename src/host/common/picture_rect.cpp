/*
 * Fits a source image into an output in one of two ways: smooth scaling works from the output size
 * alone, integer scaling searches factor pairs for the largest acceptable area. Sizes below 1 are
 * raised to 1 first, so no division meets zero. Both ways end in centred(), whose offsets can go
 * negative when the picture is larger than the output.
 */
#include "host/common/picture_rect.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {
constexpr double kAspect = 4.0 / 3.0;
constexpr double kAspectTolerance = 0.15;

PictureRect centred(int outW, int outH, int w, int h) { return PictureRect{(outW - w) / 2, (outH - h) / 2, w, h}; }
}  // namespace

PictureRect pictureRect(int outW, int outH, int srcW, int srcH, bool integerScaling) {
    outW = std::max(outW, 1);
    outH = std::max(outH, 1);
    srcW = std::max(srcW, 1);
    srcH = std::max(srcH, 1);
    if (!integerScaling) {
        // The largest 4:3 rectangle: full height, or full width when the output is
        // taller than 4:3.
        int w = outW, h = outH;
        if (double(outW) / outH > kAspect) w = int(std::lround(outH * kAspect));
        else h = int(std::lround(outW / kAspect));
        return centred(outW, outH, std::max(w, 1), std::max(h, 1));
    }
    int bestSx = 0, bestSy = 0;
    long long bestArea = 0;
    // For 320x200 in 1920x1080, sy = 5 gives an ideal of 4.17: 4 across makes 1280x1000 and
    // passes, 5 makes 1600x1000, 20% too wide.
    for (int sy = 1; sy * srcH <= outH; ++sy) {
        // The across factor that makes the picture nearest to 4:3 for this one.
        double ideal = kAspect * sy * srcH / srcW;
        for (int sx : {int(std::floor(ideal)), int(std::ceil(ideal))}) {
            if (sx < 1 || sx * srcW > outW) continue;
            double aspect = double(sx * srcW) / (sy * srcH);
            if (std::fabs(aspect / kAspect - 1.0) > kAspectTolerance) continue;
            long long area = 1LL * sx * srcW * sy * srcH;
            if (area > bestArea) {
                bestArea = area;
                bestSx = sx;
                bestSy = sy;
            }
        }
    }
    if (bestArea == 0) {
        // Reached when no pair passes: 720x400 in 1280x800 gets 1 x 1, since 2 across would need
        // 1440 pixels.
        int k = std::max(1, std::min(outW / srcW, outH / srcH));
        bestSx = bestSy = k;
    }
    return centred(outW, outH, bestSx * srcW, bestSy * srcH);
}

}  // namespace host
