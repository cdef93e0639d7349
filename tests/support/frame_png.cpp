/*
 * Writes and reads 320x200 indexed PNGs through libpng's simplified API, widening the palette on
 * the way out and narrowing it on the way in, so that a written frame reads back with the same
 * indices and 6-bit components.
 */
#include "support/frame_png.h"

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
    // 63 becomes 252 | 3 = 255 and 32 becomes 128 | 2 = 130, which >> 2 turns back into 32.
    for (int i = 0; i < 768; ++i) colours[i] = uint8_t(frame.dac[size_t(i)] << 2 | frame.dac[size_t(i)] >> 4);
    return png_image_write_to_file(&image, path.c_str(), 0, frame.pixels.data(), kWidth, colours) != 0;
}

bool readFramePng(const std::string& path, IndexedFrame& frame) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    if (image.width != kWidth || image.height != kHeight || !(image.format & PNG_FORMAT_FLAG_COLORMAP)) {
        // libpng frees the image itself in finish_read, which this early return never reaches.
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGB_COLORMAP;
    frame.pixels.assign(size_t(kWidth) * kHeight, 0);
    // Entries beyond a shorter palette stay black.
    uint8_t colours[768] = {};
    if (!png_image_finish_read(&image, nullptr, frame.pixels.data(), kWidth, colours)) return false;
    for (int i = 0; i < 768; ++i) frame.dac[size_t(i)] = uint8_t(colours[i] >> 2);
    return true;
}

}  // namespace testing_support
