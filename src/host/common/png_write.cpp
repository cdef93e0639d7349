#include "host/common/png_write.h"

#include <png.h>

#include <array>
#include <cstdio>

namespace host {

namespace {

// The palette of an image: each new colour gets the next entry, up to 256.
class ColourSlots {
public:
    // The colour's entry (0xRRGGBB); -1 when the palette is full.
    int entry(uint32_t colour) {
        size_t slot = (colour * 2654435761u) >> 22;  // the top 10 bits
        while (key_[slot] != 0 && key_[slot] != colour + 1) slot = (slot + 1) % kSlots;
        if (key_[slot] == 0) {
            if (palette.size() == 256) return -1;
            key_[slot] = colour + 1;
            index_[slot] = uint8_t(palette.size());
            palette.push_back(png_color{uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
        }
        return index_[slot];
    }
    std::vector<png_color> palette;

private:
    static constexpr size_t kSlots = 1024;  // open addressing, never more than a quarter full
    std::array<uint32_t, kSlots> key_{};    // colour + 1, 0 for an empty slot
    std::array<uint8_t, kSlots> index_{};
};

// The colours of an image as palette indices, in order of first appearance; false
// when it has more than 256 colours.
bool palettize(const std::vector<uint8_t>& rgb, std::vector<uint8_t>& indices, ColourSlots& slots) {
    size_t pixels = rgb.size() / 3;
    indices.resize(pixels);
    uint32_t lastColour = 0xFFFFFFFF;
    uint8_t lastIndex = 0;
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t c = uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
        if (c != lastColour) {
            int e = slots.entry(c);
            if (e < 0) return false;
            lastColour = c;
            lastIndex = uint8_t(e);
        }
        indices[i] = lastIndex;
    }
    return true;
}

// The palette entry of an 8-bit RGB colour; out of the pixel loop, which then
// keeps its values in registers.
[[gnu::noinline]] int16_t newEntry(ColourSlots& slots, const uint8_t* rgb) {
    return int16_t(slots.entry(uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]));
}

// libpng's output goes through the file, which keeps the first failure.
void writeToFile(png_structp png, png_bytep data, png_size_t size) {
    static_cast<util::OutputFile*>(png_get_io_ptr(png))->write(data, size);
}
void flushNothing(png_structp) {}

// Writes rows of palette indices when `palette` is given, of RGB otherwise.
bool writeRows(const std::string& path, int width, int height, const uint8_t* rows,
               const std::vector<png_color>* palette, const util::OutputFile::Guard& guard, util::OutputFile::Sync sync,
               std::string& error) {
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
    size_t rowBytes = size_t(width);
    if (palette) {
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, palette->data(), int(palette->size()));
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        // Every index has its entry (the palette is made from the pixels): no
        // need for libpng to look at each pixel again when the palette is short.
        png_set_check_for_invalid_index(png, 0);
        // A whole show is some 17000 frames: level 3 writes them twice as fast as
        // the default level, for files a tenth larger.
        png_set_compression_level(png, 3);
    } else {
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        rowBytes *= 3;
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rows + size_t(y) * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file.commit(error);
}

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
    ColourSlots slots;
    if (palettize(rgb, indices, slots))
        return writeRows(path, width, height, indices.data(), &slots.palette, guard, sync, error);
    return writeRows(path, width, height, rgb.data(), nullptr, guard, sync, error);
}

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    std::string error;
    return writePng(path, width, height, rgb, error);
}

bool writePng(const std::string& path, const IndexedScreen& screen, std::string& error,
              const util::OutputFile::Guard& guard, util::OutputFile::Sync sync) {
    if (screen.width <= 0 || screen.height <= 0 || !screen.indices || !screen.dac) {
        error = "cannot write " + path + ": not an image";
        return false;
    }
    // Each DAC entry the image uses gets the palette entry of its colour, in the
    // order the entries first appear.
    std::array<uint8_t, 768> colours = expandDac(screen.dac);
    ColourSlots slots;
    int16_t entryOf[256];
    for (int16_t& e : entryOf) e = -1;
    const size_t pixels = size_t(screen.width) * screen.height;
    std::vector<uint8_t> indices(pixels);
    const uint8_t* in = screen.indices;
    uint8_t* out = indices.data();
    for (size_t i = 0; i < pixels; ++i) {
        int16_t e = entryOf[in[i]];
        if (e < 0) [[unlikely]]
            e = entryOf[in[i]] = newEntry(slots, colours.data() + in[i] * 3);
        out[i] = uint8_t(e);
    }
    return writeRows(path, screen.width, screen.height, out, &slots.palette, guard, sync, error);
}

}  // namespace host
