#include "host/common/png_write.h"

#include "util/output_file.h"

#include <png.h>

#include <array>
#include <cstdio>

namespace host {

namespace {

// The colours of an image as palette indices, in order of first appearance; false
// when it has more than 256 colours.
bool palettize(const std::vector<uint8_t>& rgb, std::vector<uint8_t>& indices, std::vector<png_color>& palette) {
    constexpr size_t kSlots = 1024;  // open addressing, never more than a quarter full
    std::array<uint32_t, kSlots> key{};  // colour + 1, 0 for an empty slot
    std::array<uint8_t, kSlots> index{};
    size_t pixels = rgb.size() / 3;
    indices.resize(pixels);
    uint32_t lastColour = 0xFFFFFFFF;
    uint8_t lastIndex = 0;
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t c = uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
        if (c != lastColour) {
            size_t slot = (c * 2654435761u) >> 22;  // the top 10 bits
            while (key[slot] != 0 && key[slot] != c + 1) slot = (slot + 1) % kSlots;
            if (key[slot] == 0) {
                if (palette.size() == 256) return false;
                key[slot] = c + 1;
                index[slot] = uint8_t(palette.size());
                palette.push_back(png_color{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]});
            }
            lastColour = c;
            lastIndex = index[slot];
        }
        indices[i] = lastIndex;
    }
    return true;
}

// libpng's output goes through the file, which keeps the first failure.
void writeToFile(png_structp png, png_bytep data, png_size_t size) {
    static_cast<util::OutputFile*>(png_get_io_ptr(png))->write(data, size);
}
void flushNothing(png_structp) {}

}  // namespace

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb, std::string& error,
              const util::OutputFile::Guard& guard, util::OutputFile::Sync sync) {
    if (width <= 0 || height <= 0 || rgb.size() != size_t(width) * height * 3) {
        error = "cannot write " + path + ": not an image";
        return false;
    }
    // Every VGA frame has at most 256 colours: a palette image is a third of the
    // data to compress, and needs no row filters.
    std::vector<uint8_t> indices;
    std::vector<png_color> palette;
    bool indexed = palettize(rgb, indices, palette);

    util::OutputFile file;
    if (!file.open(path, error, guard, sync)) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write " + path + ": libpng failed";
        return false;
    }
    png_set_write_fn(png, &file, writeToFile, flushNothing);
    if (indexed) {
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        // A whole show is some 17000 frames: level 3 writes them twice as fast as
        // the default level, for files a tenth larger.
        png_set_compression_level(png, 3);
    } else {
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, indexed ? indices.data() + size_t(y) * width : rgb.data() + size_t(y) * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file.commit(error);
}

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    std::string error;
    return writePng(path, width, height, rgb, error);
}

}  // namespace host
