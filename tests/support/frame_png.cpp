/*
 * Stores 320x200 indexed frames as palette PNGs and compares two frames by the colours they show.
 * Writing widens the 6-bit DAC values to 8 bits and reading drops the added bits, so pixels and
 * palette survive the round trip. A difference is itself a frame, so it can be written the same
 * way.
 */
#include "support/frame_png.h"

#include <algorithm>

#include <png.h>

#include <cstring>

namespace testing_support {

namespace {
constexpr int kWidth = 320, kHeight = 200;
}

bool writeFramePng(const std::string& path, const IndexedFrame& frame) {
    if (frame.pixels.size() != size_t(kWidth) * kHeight) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    // The VGA's widening: the top bits repeated below, so that >> 2 gives the DAC back.
    uint8_t colours[768];
    // For example 42 becomes 168 | 2 = 170, and 63 becomes 255.
    for (int i = 0; i < 768; ++i) colours[i] = uint8_t(frame.dac[size_t(i)] << 2 | frame.dac[size_t(i)] >> 4);
    return png_image_write_to_file(&image, path.c_str(), 0, frame.pixels.data(), kWidth, colours) != 0;
}

bool readFramePng(const std::string& path, IndexedFrame& frame) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Only a PNG stored with a palette is taken, since converting another kind would not give back
    // its entry numbers. The image is freed here because the finishing call, which would do so, is
    // not reached.
    if (image.width != kWidth || image.height != kHeight || !(image.format & PNG_FORMAT_FLAG_COLORMAP)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGB_COLORMAP;
    frame.pixels.assign(size_t(kWidth) * kHeight, 0);
    uint8_t colours[768] = {};
    if (!png_image_finish_read(&image, nullptr, frame.pixels.data(), kWidth, colours)) return false;
    for (int i = 0; i < 768; ++i) frame.dac[size_t(i)] = uint8_t(colours[i] >> 2);
    return true;
}

FrameDifference frameDifference(const IndexedFrame& expected, const IndexedFrame& actual) {
    FrameDifference d;
    d.image.pixels.assign(320 * 200, 0);
    // Entries 0-63: greys, dimmed to at most a third; 255: red.
    for (int i = 0; i < 64; ++i) d.image.dac[i * 3] = d.image.dac[i * 3 + 1] = d.image.dac[i * 3 + 2] = uint8_t(i / 3);
    d.image.dac[255 * 3] = 63;
    // A pixel past the end of a short frame has no colour and counts as different.
    auto colour = [](const IndexedFrame& f, size_t i) -> const uint8_t* {
        return f.pixels.size() > i ? f.dac.data() + f.pixels[i] * 3 : nullptr;
    };
    for (size_t i = 0; i < d.image.pixels.size(); ++i) {
        const uint8_t* want = colour(expected, i);
        const uint8_t* got = colour(actual, i);
        if (!want || !got || !std::equal(want, want + 3, got)) {
            ++d.pixels;
            d.image.pixels[i] = 255;
        } else {
            // The weights add up to 100, so 6-bit colours give 0 to 63 and stay clear of the red
            // entry: (63, 0, 0) gives entry 18, shown as grey 6.
            d.image.pixels[i] = uint8_t((want[0] * 30 + want[1] * 59 + want[2] * 11) / 100);
        }
    }
    return d;
}

}  // namespace testing_support
