/*
 * Resamples packed RGB into a caller's buffer, or into a new image through the same routine.
 * Source columns are worked out once as byte offsets; output rows that share a source row are
 * copied from the row above. The stride must be at least w * 3, or rows would overwrite each
 * other.
 */
#include "host/common/scale_nearest.h"

#include <cstring>
#include <vector>

namespace host {

void scaleNearest(const ScreenImage& src, int w, int h, uint8_t* dst, size_t stride) {
    if (w <= 0 || h <= 0) return;
    // An empty or short source gives black rows instead of a read past its end.
    if (src.width <= 0 || src.height <= 0 || src.rgb.size() < size_t(src.width) * src.height * 3) {
        for (int y = 0; y < h; ++y) std::memset(dst + size_t(y) * stride, 0, size_t(w) * 3);
        return;
    }
    std::vector<size_t> column(static_cast<size_t>(w));
    // From 320 to 1280 wide, x = 5 takes source pixel 1, at byte offset 3.
    for (int x = 0; x < w; ++x) column[size_t(x)] = size_t(int64_t(x) * src.width / w) * 3;
    // Matches no source row, so the first output row is never copied from before dst.
    int lastSrcY = -1;
    for (int y = 0; y < h; ++y) {
        uint8_t* out = dst + size_t(y) * stride;
        int sy = int(int64_t(y) * src.height / h);
        if (sy == lastSrcY) {
            std::memcpy(out, out - stride, size_t(w) * 3);
            continue;
        }
        lastSrcY = sy;
        const uint8_t* in = src.rgb.data() + size_t(sy) * src.width * 3;
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = in + column[size_t(x)];
            out[x * 3] = p[0];
            out[x * 3 + 1] = p[1];
            out[x * 3 + 2] = p[2];
        }
    }
}

ScreenImage scaledNearest(const ScreenImage& src, int w, int h) {
    ScreenImage out;
    if (w <= 0 || h <= 0) return out;
    out.width = w;
    out.height = h;
    out.rgb.resize(size_t(w) * h * 3);
    scaleNearest(src, w, h, out.rgb.data(), size_t(w) * 3);
    return out;
}

}  // namespace host
