#include "host/record/picture_builder.h"

#include "pc/ports_and_modes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/common/screen_image.h"

namespace host {

namespace {

// The source rows that output row `y` of `outH` rows covers, each with the share
// it covers (in 256ths, summing to 256).
std::vector<std::vector<PictureBuilder::Tap>> coverage(int srcH, int outH) {
    std::vector<std::vector<PictureBuilder::Tap>> out(static_cast<size_t>(outH));
    for (int y = 0; y < outH; ++y) {
        // Output row y spans [y, y + 1) * srcH / outH of the source.
        int64_t lo = int64_t(y) * srcH, hi = int64_t(y + 1) * srcH;
        auto& taps = out[size_t(y)];
        int given = 0;
        for (int64_t s = lo / outH; s * outH < hi; ++s) {
            int64_t from = std::max(lo, s * outH), to = std::min(hi, (s + 1) * outH);
            int w = int((to - from) * 256 / srcH);
            taps.push_back({int(s), w});
            given += w;
        }
        // What rounding left over goes to the row that covers most.
        auto most = std::max_element(taps.begin(), taps.end(), [](auto& a, auto& b) { return a.weight < b.weight; });
        most->weight += 256 - given;
        taps.erase(std::remove_if(taps.begin(), taps.end(), [](auto& t) { return t.weight == 0; }), taps.end());
    }
    return out;
}

// The same as coverage(), each output row the one source row it lies on
// (nearest); the chroma rows (`halves`) are the mean of the two luma rows they
// stand for.
std::vector<std::vector<PictureBuilder::Tap>> nearestRows(int srcH, int outH, bool halves) {
    auto row = [&](int64_t y, int64_t of) { return int(y * srcH / of); };
    std::vector<std::vector<PictureBuilder::Tap>> out(static_cast<size_t>(halves ? outH / 2 : outH));
    for (size_t y = 0; y < out.size(); ++y) {
        if (!halves) {
            out[y] = {{row(int64_t(y), outH), 256}};
            continue;
        }
        int a = row(2 * int64_t(y), outH), b = row(2 * int64_t(y) + 1, outH);
        if (a == b) out[y] = {{a, 256}};
        else out[y] = {{a, 128}, {b, 128}};
    }
    return out;
}

}  // namespace

void PictureBuilder::yuvOf(int r, int g, int b, uint8_t& y, uint8_t& u, uint8_t& v) {
    double ly = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    y = uint8_t(std::lround(16 + ly * 219 / 255));
    u = uint8_t(std::lround(128 + (b - ly) / 1.8556 * 224 / 255));
    v = uint8_t(std::lround(128 + (r - ly) / 1.5748 * 224 / 255));
}

PictureBuilder::PictureBuilder(int width, int height, Format format, int pictureWidth, bool mixedRows)
    : frameWidth_(width),
      height_(height),
      width_(pictureWidth > 0 && pictureWidth < width ? pictureWidth : width),
      left_((frameWidth_ - width_) / 2),
      mixedRows_(mixedRows),
      format_(format) {}

const PictureBuilder::Layout& PictureBuilder::layoutFor(int srcW, int srcH) {
    for (const Layout& l : layouts_)
        if (l.srcW == srcW && l.srcH == srcH) return l;
    Layout l;
    l.srcW = srcW;
    l.srcH = srcH;
    l.column.resize(size_t(width_));
    for (int x = 0; x < width_; ++x) l.column[size_t(x)] = int(int64_t(x) * srcW / width_);
    if (width_ % (2 * srcW) == 0) {
        l.halfColumn.resize(size_t(width_ / 2));
        for (int j = 0; j < width_ / 2; ++j) l.halfColumn[size_t(j)] = int(int64_t(j) * 2 * srcW / width_);
    }
    l.rows = mixedRows_ ? coverage(srcH, height_) : nearestRows(srcH, height_, false);
    l.halfRows = mixedRows_ ? coverage(srcH, height_ / 2) : nearestRows(srcH, height_, true);
    // Whole factors down, for luma and chroma alike: rows are repeats.
    auto single = [](const std::vector<std::vector<Tap>>& rows) {
        return std::all_of(rows.begin(), rows.end(), [](auto& t) { return t.size() == 1; });
    };
    l.repeats = single(l.rows) && single(l.halfRows);
    if (l.repeats) {
        l.repeatRows.resize(size_t(srcH));
        for (size_t y = 0; y < l.rows.size(); ++y) l.repeatRows[size_t(l.rows[y][0].row)].luma.push_back(int(y));
        for (size_t c = 0; c < l.halfRows.size(); ++c)
            l.repeatRows[size_t(l.halfRows[c][0].row)].chroma.push_back(int(c));
        // A source row that no chroma row stands for cannot be built in place.
        l.repeats = std::all_of(l.repeatRows.begin(), l.repeatRows.end(),
                                [](auto& r) { return !r.luma.empty() && !r.chroma.empty(); });
    }
    layouts_.push_back(std::move(l));
    return layouts_.back();
}

void PictureBuilder::mixRows(const std::vector<std::vector<Tap>>& taps, const std::vector<uint8_t>& built,
                             size_t rowBytes, uint8_t* plane, int stride) const {
    for (size_t y = 0; y < taps.size(); ++y) {
        uint8_t* out = plane + y * size_t(stride);
        const auto& t = taps[y];
        const uint8_t* a = built.data() + size_t(t[0].row) * rowBytes;
        if (t.size() == 1) {
            std::memcpy(out, a, rowBytes);
        } else if (t.size() == 2) {
            const uint8_t* b = built.data() + size_t(t[1].row) * rowBytes;
            const unsigned wa = unsigned(t[0].weight), wb = unsigned(t[1].weight);
            for (size_t x = 0; x < rowBytes; ++x) out[x] = uint8_t((a[x] * wa + b[x] * wb + 128) >> 8);
        } else {
            for (size_t x = 0; x < rowBytes; ++x) {
                unsigned sum = 128;
                for (const Tap& tap : t) sum += unsigned(tap.weight) * built[size_t(tap.row) * rowBytes + x];
                out[x] = uint8_t(sum >> 8);
            }
        }
    }
}

namespace {

// One source row of values made `factor` times as wide (nearest), `factor`
// known when compiled for the common ones.
template <int F>
void widenBy(const uint8_t* in, int count, uint8_t* out) {
    for (int x = 0; x < count; ++x)
        for (int k = 0; k < F; ++k) out[x * F + k] = in[x];
}

void widen(const uint8_t* in, int srcW, const std::vector<int>& column, uint8_t* out) {
    const int w = int(column.size());
    switch (w % srcW == 0 ? w / srcW : 0) {
        case 1: std::memcpy(out, in, size_t(w)); return;
        case 2: widenBy<2>(in, srcW, out); return;
        case 3: widenBy<3>(in, srcW, out); return;
        case 4: widenBy<4>(in, srcW, out); return;
        case 5: widenBy<5>(in, srcW, out); return;
        case 9: widenBy<9>(in, srcW, out); return;
        default:
            for (int x = 0; x < w; ++x) out[x] = in[column[size_t(x)]];
    }
}

// A mode 13h row through the palette straight into luma at 4 times the width
// and chroma at twice (each chroma pixel lies within one source pixel).
void paletteRowBy4(const uint8_t* in, const uint32_t (&yuv)[256], uint8_t* y, uint8_t* u, uint8_t* v) {
    for (int x = 0; x < 320; ++x) {
        const uint32_t c = yuv[in[x]];
        // Whole words: four luma bytes, two of each chroma.
        const uint32_t ly = (c & 0xFF) * 0x01010101u;
        const uint16_t lu = uint16_t((c >> 8 & 0xFF) * 0x0101u), lv = uint16_t((c >> 16) * 0x0101u);
        std::memcpy(y + x * 4, &ly, 4);
        std::memcpy(u + x * 2, &lu, 2);
        std::memcpy(v + x * 2, &lv, 2);
    }
}

// Chroma at half the width: the mean of each pair of a widened row.
void halve(const uint8_t* in, size_t half, uint8_t* out) {
    for (size_t j = 0; j < half; ++j) out[j] = uint8_t((in[2 * j] + in[2 * j + 1] + 1) >> 1);
}

}  // namespace

void PictureBuilder::build(const pc::FrameView& f, bool blinkOn, uint8_t* const frame[], const int strides[]) {
    bars(frame, strides);
    // The planes from where the picture begins.
    uint8_t* const planes[3] = {
        frame[0] + size_t(left_) * (format_ == Format::Bgr0 ? 4 : 1),
        format_ == Format::Bgr0 ? nullptr : frame[1] + left_ / 2,
        format_ == Format::Bgr0 ? nullptr : frame[2] + left_ / 2,
    };
    const bool graphics = f.mode == pc::videoMode::kGraphics && f.pixels && f.dac;
    // Colours of the source pixels: through the palette in mode 13h, from the
    // drawn text screen otherwise.
    ScreenImage text;
    if (!graphics) text = screenImage(f, blinkOn);
    const int srcW = graphics ? 320 : text.width, srcH = graphics ? 200 : text.height;
    const Layout& l = layoutFor(srcW, srcH);
    const size_t w = size_t(width_), half = w / 2;

    if (format_ == Format::Bgr0) {
        rows_.resize(size_t(srcH) * w * 4);
        uint8_t lut[256][4] = {};
        if (graphics)
            for (int i = 0; i < 256; ++i)
                for (int c = 0; c < 3; ++c) lut[i][2 - c] = expand6(f.dac[i * 3 + c]);
        for (int s = 0; s < srcH; ++s) {
            uint8_t* out = rows_.data() + size_t(s) * w * 4;
            for (size_t x = 0; x < w; ++x) {
                int sx = l.column[x];
                if (graphics) {
                    std::memcpy(out + x * 4, lut[f.pixels[s * 320 + sx]], 4);
                } else {
                    const uint8_t* p = text.rgb.data() + (size_t(s) * srcW + sx) * 3;
                    out[x * 4] = p[2];
                    out[x * 4 + 1] = p[1];
                    out[x * 4 + 2] = p[0];
                    out[x * 4 + 3] = 0;
                }
            }
        }
        mixRows(l.rows, rows_, w * 4, planes[0], strides[0]);
        return;
    }

    uint8_t lut[3][256] = {};
    uint32_t packed[256] = {};  // Y, U, V in the low three bytes
    if (graphics)
        for (int i = 0; i < 256; ++i) {
            yuvOf(expand6(f.dac[i * 3]), expand6(f.dac[i * 3 + 1]), expand6(f.dac[i * 3 + 2]), lut[0][i], lut[1][i],
                  lut[2][i]);
            packed[i] = uint32_t(lut[0][i]) | uint32_t(lut[1][i]) << 8 | uint32_t(lut[2][i]) << 16;
        }
    std::vector<uint8_t> srcY(static_cast<size_t>(srcW)), srcU(srcY.size()), srcV(srcY.size()), wide(w);
    uint32_t lastRgb = 0xFFFFFFFF;
    uint8_t lastYuv[3] = {};
    // Source row s at the output width: luma into y, chroma at half width into u, v.
    auto buildRow = [&](int s, uint8_t* y, uint8_t* u, uint8_t* v) {
        if (graphics && width_ == 4 * 320 && srcW == 320) {
            paletteRowBy4(f.pixels + s * 320, packed, y, u, v);  // the default size, in one pass
            return;
        }
        if (graphics) {
            const uint8_t* in = f.pixels + s * 320;
            for (int x = 0; x < srcW; ++x) {
                srcY[size_t(x)] = lut[0][in[x]];
                srcU[size_t(x)] = lut[1][in[x]];
                srcV[size_t(x)] = lut[2][in[x]];
            }
        } else {
            // The text screen has few colours, in long runs.
            const uint8_t* in = text.rgb.data() + size_t(s) * srcW * 3;
            for (int x = 0; x < srcW; ++x) {
                uint32_t rgb = uint32_t(in[x * 3]) << 16 | uint32_t(in[x * 3 + 1]) << 8 | in[x * 3 + 2];
                if (rgb != lastRgb) {
                    yuvOf(in[x * 3], in[x * 3 + 1], in[x * 3 + 2], lastYuv[0], lastYuv[1], lastYuv[2]);
                    lastRgb = rgb;
                }
                srcY[size_t(x)] = lastYuv[0];
                srcU[size_t(x)] = lastYuv[1];
                srcV[size_t(x)] = lastYuv[2];
            }
        }
        widen(srcY.data(), srcW, l.column, y);
        if (!l.halfColumn.empty()) {
            // An even factor: each chroma pixel lies within one source pixel.
            widen(srcU.data(), srcW, l.halfColumn, u);
            widen(srcV.data(), srcW, l.halfColumn, v);
            return;
        }
        widen(srcU.data(), srcW, l.column, wide.data());
        halve(wide.data(), half, u);
        widen(srcV.data(), srcW, l.column, wide.data());
        halve(wide.data(), half, v);
    };
    if (l.repeats) {
        // Every output row repeats one source row: built where it first appears
        // in the planes and copied from there.
        for (int s = 0; s < srcH; ++s) {
            const auto& r = l.repeatRows[size_t(s)];
            uint8_t* y = planes[0] + size_t(r.luma[0]) * strides[0];
            uint8_t* u = planes[1] + size_t(r.chroma[0]) * strides[1];
            uint8_t* v = planes[2] + size_t(r.chroma[0]) * strides[2];
            buildRow(s, y, u, v);
            for (size_t i = 1; i < r.luma.size(); ++i) std::memcpy(planes[0] + size_t(r.luma[i]) * strides[0], y, w);
            for (size_t i = 1; i < r.chroma.size(); ++i) {
                std::memcpy(planes[1] + size_t(r.chroma[i]) * strides[1], u, half);
                std::memcpy(planes[2] + size_t(r.chroma[i]) * strides[2], v, half);
            }
        }
        return;
    }
    rows_.resize(size_t(srcH) * w);
    halfU_.resize(size_t(srcH) * half);
    halfV_.resize(size_t(srcH) * half);
    for (int s = 0; s < srcH; ++s)
        buildRow(s, rows_.data() + size_t(s) * w, halfU_.data() + size_t(s) * half, halfV_.data() + size_t(s) * half);
    mixRows(l.rows, rows_, w, planes[0], strides[0]);
    mixRows(l.halfRows, halfU_, half, planes[1], strides[1]);
    mixRows(l.halfRows, halfV_, half, planes[2], strides[2]);
}

namespace {

// Black from column `x` on, `count` pixels, in every row of the planes.
void blackColumns(PictureBuilder::Format format, uint8_t* const planes[], const int strides[], int height, int x,
                  int count) {
    if (count <= 0) return;
    if (format == PictureBuilder::Format::Bgr0) {
        for (int y = 0; y < height; ++y)
            std::memset(planes[0] + size_t(y) * strides[0] + size_t(x) * 4, 0, size_t(count) * 4);
        return;
    }
    for (int y = 0; y < height; ++y) std::memset(planes[0] + size_t(y) * strides[0] + x, 16, size_t(count));
    for (int p = 1; p <= 2; ++p)
        for (int y = 0; y < height / 2; ++y)
            std::memset(planes[p] + size_t(y) * strides[p] + x / 2, 128, size_t(count) / 2);
}

}  // namespace

void PictureBuilder::bars(uint8_t* const planes[], const int strides[]) const {
    blackColumns(format_, planes, strides, height_, 0, left_);
    blackColumns(format_, planes, strides, height_, left_ + width_, frameWidth_ - left_ - width_);
}

void PictureBuilder::black(uint8_t* const planes[], const int strides[]) const {
    blackColumns(format_, planes, strides, height_, 0, frameWidth_);
}

}  // namespace host
