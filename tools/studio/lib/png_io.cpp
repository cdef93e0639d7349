/*
 * Reads and writes PNG files and brings RGB images down to palette indices. Each read starts in
 * loadPng, which makes a reduced copy of the file in memory; libpng's simplified interface then
 * decodes RGB, while readIndexedRaw uses the classic one to keep a palette PNG's own indices.
 * Writing encodes into memory and hands over only finished bytes, so a failed encode never touches
 * the target. quantise makes one palette for a set of images, maps each with remapToPalette, then
 * renumbers palette and pixels together.
 */
#include "lib/png_io.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <numeric>
#include <png.h>
#include <unordered_map>

#include <libimagequant.h>

#include "lib/datafile_writer.h"
#include "util/source_file.h"

namespace studio {

namespace {

// --- reading ----------------------------------------------------------------

// What every PNG the studio reads is held to: the file's size, each side and
// the pixels of the whole (frames are 150x150, pictures 320x200), and what
// libpng may allocate for one chunk.
constexpr uint64_t kMaxPngFileBytes = 64 << 20;
// The side limit alone would let 2^28 pixels through, sixteen times kMaxPixels. 16384x1024 is
// exactly 2^24 and still passes.
constexpr png_uint_32 kMaxSide = 16384;
constexpr size_t kMaxPixels = size_t(1) << 24;
constexpr png_alloc_size_t kMaxPngChunkBytes = 8 << 20;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A PNG file in memory, with only the chunks that make its pixels and colours
// (the image, palette, transparency, gamma, chromaticities, sRGB, significant
// bits, background): text, profiles, suggested palettes and unknown ancillary
// chunks are left out, so that nothing but the picture itself costs memory.
// Every chunk's length is checked against the file before anything reads it.
// Nothing, with the message, for a file that may not be read or is cut short.
std::optional<std::vector<uint8_t>> loadPng(const std::string& path, std::string& error) {
    std::vector<uint8_t> file;
    if (!util::readSourceFile(path, kMaxPngFileBytes, file, error)) return std::nullopt;
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) {
        error = path + ": not a PNG file";
        return std::nullopt;
    }
    static const char* const kKept[] = {"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA", "cHRM", "sRGB", "sBIT", "bKGD"};
    std::vector<uint8_t> out(file.begin(), file.begin() + 8);
    size_t at = 8;
    for (;;) {
        // A chunk takes at least 12 bytes: length, type and CRC, 4 each. The length test below
        // keeps `at` from passing the file's end, so these unsigned subtractions cannot wrap. A
        // file that runs out without an IEND ends up here too.
        if (file.size() - at < 12) {
            error = path + ": the PNG ends inside a chunk (offset " + std::to_string(at) + "): cut short or damaged";
            return std::nullopt;
        }
        const uint32_t length = be32(&file[at]);
        if (length > file.size() - at - 12) {
            error = path + ": a chunk at offset " + std::to_string(at) + " claims " + std::to_string(length) +
                    " bytes, more than the file holds after it: cut short or damaged";
            return std::nullopt;
        }
        const char* type = reinterpret_cast<const char*>(&file[at + 4]);
        // In PNG, bit 20h of a type's first letter (lower case) marks an ancillary chunk. A
        // critical chunk missing from kKept is still copied, so that libpng decides about it
        // instead of the pixels silently losing something they depend on.
        bool critical = (file[at + 4] & 0x20) == 0;
        bool kept = critical;
        for (const char* k : kKept) kept = kept || std::memcmp(type, k, 4) == 0;
        const size_t end = at + 12 + length;
        // Length, type and CRC are copied unaltered, so libpng can still check the sum. An IHDR of
        // 13 bytes at offset 8 ends at 8 + 12 + 13 = 33.
        if (kept) out.insert(out.end(), file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(end));
        if (std::memcmp(type, "IEND", 4) == 0) break;
        at = end;
    }
    return out;
}

// The header's facts, read by libpng.
struct PngHeader {
    png_uint_32 width = 0, height = 0;
    bool palette = false;  // colour type 3 itself
};

// On true the image holds libpng's read state, which the caller must end with
// png_image_finish_read or png_image_free. libpng reads from the vector's own memory, so `png`
// must stay unchanged until then. On false nothing is left to free.
bool beginRead(png_image& image, const std::vector<uint8_t>& png, const std::string& path, std::string& error) {
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        error = path + ": " + image.message;
        return false;
    }
    if (image.width > kMaxSide || image.height > kMaxSide || size_t(image.width) * image.height > kMaxPixels) {
        png_image_free(&image);
        error = path + ": image too large (" + std::to_string(image.width) + "x" + std::to_string(image.height) +
                "; at most " + std::to_string(kMaxPixels >> 20) + " Mpixels)";
        return false;
    }
    return true;
}

std::optional<PngHeader> pngHeader(const std::vector<uint8_t>& png, const std::string& path, std::string& error) {
    png_image image;
    if (!beginRead(image, png, path, error)) return std::nullopt;
    PngHeader h;
    h.width = image.width;
    h.height = image.height;
    // The simplified reader also calls a grey image colour-mapped; the colour
    // type byte of the header (after the signature, IHDR's length and type,
    // width, height and depth) tells a palette.
    h.palette = png.size() > 25 && png[25] == PNG_COLOR_TYPE_PALETTE;
    png_image_free(&image);
    return h;
}

// What readIndexedRaw learns about the file. Without a palette only the two sides are filled in;
// colours past paletteEntries stay zero.
struct IndexedRead {
    int width = 0, height = 0;
    bool palette = false;
    int paletteEntries = 0;
    png_color colours[256] = {};
};

// libpng does not allow its error handler to return, hence the jump. The string belongs to a
// caller of readIndexedRaw, so the text survives the jump out of libpng.
void pngErrorToJump(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text) *text = message;
    png_longjmp(png, 1);
}

void pngWarningIgnored(png_structp, png_const_charp) {}

struct MemoryInput {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

// `at` never exceeds the vector's size, so the subtraction cannot wrap. png_error does not return,
// so a short input never reaches the copy.
void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (length > in->bytes->size() - in->at) png_error(png, "Read Error");
    std::memcpy(out, in->bytes->data() + in->at, length);
    in->at += length;
}

// Reads a palette PNG with libpng's classic interface, held to the studio's
// limits. Nothing with a C++ destructor lives in this frame after setjmp, and
// the destinations were sized before it, so a longjmp out of libpng skips
// nothing.
bool readIndexedRaw(MemoryInput& input, IndexedRead& info, std::vector<uint8_t>& pixels, std::vector<png_bytep>& rows,
                    std::string& message) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, pngErrorToJump, pngWarningIgnored);
    if (!png) return false;
    png_infop pinfo = png_create_info_struct(png);
    if (!pinfo) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // A libpng error further down comes back here as a second return of setjmp, with its text
    // already in `message`. `png` and `pinfo` are set before this point and not changed until they
    // are destroyed; locals changed after setjmp would have no defined value here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &pinfo, nullptr);
        return false;
    }
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
    png_set_read_fn(png, &input, readFromMemory);
    png_read_info(png, pinfo);
    info.width = int(png_get_image_width(png, pinfo));
    info.height = int(png_get_image_height(png, pinfo));
    int colourType = png_get_color_type(png, pinfo);
    int depth = png_get_bit_depth(png, pinfo);
    // A PNG without a palette is no failure at this level: the result is true with info.palette
    // false, and the caller must look at that before using the pixels, which are left empty.
    if (colourType != PNG_COLOR_TYPE_PALETTE) {
        info.palette = false;
        png_destroy_read_struct(&png, &pinfo, nullptr);
        return true;
    }
    info.palette = true;
    png_colorp plte = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, pinfo, &plte, &entries) && plte) {
        info.paletteEntries = std::min(entries, 256);
        std::memcpy(info.colours, plte, sizeof(png_color) * size_t(info.paletteEntries));
    }
    // Packing spreads 1, 2 and 4 bit indices to one byte each: a row of 5 pixels at 4 bits takes 3
    // bytes in the file and 5 here. It must be set before png_read_update_info, which works out
    // the row size compared below.
    if (depth < 8) png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, pinfo);
    if (png_get_rowbytes(png, pinfo) != size_t(info.width)) {
        message = "unexpected row layout";
        png_destroy_read_struct(&png, &pinfo, nullptr);
        return false;
    }
    // The image's size is known only here; the buffers were reserved by the
    // caller for the largest image it accepts, so these do not reallocate.
    if (size_t(info.width) * size_t(info.height) > pixels.capacity() || size_t(info.height) > rows.capacity()) {
        message = "image too large";
        png_destroy_read_struct(&png, &pinfo, nullptr);
        return false;
    }
    pixels.resize(size_t(info.width) * size_t(info.height));
    rows.resize(size_t(info.height));
    // The rows lie exactly `width` bytes apart, which is why any other row size was refused above:
    // a longer row would run into the next, and the last one past the buffer.
    for (int y = 0; y < info.height; ++y) rows[size_t(y)] = pixels.data() + size_t(y) * size_t(info.width);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &pinfo, nullptr);
    return true;
}

// --- writing ----------------------------------------------------------------

bool writeImage(const std::string& path, png_image& image, const void* pixels, const void* colormap,
                std::string& error) {
    // The first call has no buffer and only yields the size needed; the second encodes into a
    // buffer of that size and sets `size` to what it wrote. A row stride of 0 means rows without
    // gaps.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colormap)) {
        error = path + ": " + image.message;
        return false;
    }
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, colormap)) {
        error = path + ": " + image.message;
        return false;
    }
    bytes.resize(size);
    return writeFileAtomically(path, bytes, error);
}

// --- quantising -------------------------------------------------------------

// libimagequant runs its loops on OpenMP threads, and how work is split among
// them changes the rounding of its sums. With one thread its palettes are the
// same on every machine. The OpenMP runtime comes with libimagequant.
void useOneQuantiserThread() {
    using SetThreads = void (*)(int);
    // The address is looked up once, but the setting is made on every call, because OpenMP keeps
    // it for the calling thread. The call must therefore come from the thread that quantises.
    // Without the function nothing is set.
    static auto set = reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    if (set) set(1);
}

int squaredDistance(int r, int g, int b, const uint8_t* e) {
    int dr = r - e[0], dg = g - e[1], db = b - e[2];
    return dr * dr + dg * dg + db * db;
}

// Nearest entry in [first, first + count), with a cache per colour.
class NearestEntry {
public:
    // Keeps a reference to the palette and never clears the cache, so the palette must outlive
    // this object and stay unchanged while it is used.
    NearestEntry(const Palette8& palette, int first, int count) : palette_(palette), first_(first), count_(count) {}
    uint8_t operator()(int r, int g, int b) {
        uint32_t key = (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
        // The largest possible distance is 3 * 255 * 255 = 195075, well below the starting value,
        // so the first entry always replaces it. The strict comparison gives a tie to the lowest
        // index.
        int best = first_, bestDistance = 1 << 30;
        for (int i = first_; i < first_ + count_; ++i) {
            int d = squaredDistance(r, g, b, palette_.data() + 3 * i);
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        cache_.emplace(key, uint8_t(best));
        return uint8_t(best);
    }

private:
    const Palette8& palette_;
    int first_, count_;
    std::unordered_map<uint32_t, uint8_t> cache_;
};

}  // namespace

std::optional<RgbImage> readPngRgb(const std::string& path, std::string& error) {
    auto png = loadPng(path, error);
    if (!png) return std::nullopt;
    png_image image;
    if (!beginRead(image, *png, path, error)) return std::nullopt;
    // Must be set before PNG_IMAGE_SIZE, which works out the bytes needed from the format: here 3
    // for each pixel.
    image.format = PNG_FORMAT_RGB;
    RgbImage out;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    // RGB output has no alpha, so libpng blends over this black: a fully transparent pixel becomes
    // 0,0,0 whatever colour the file gives it.
    png_color black{0, 0, 0};
    if (!png_image_finish_read(&image, &black, out.rgb.data(), 0, nullptr)) {
        error = path + ": " + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

// Also false for a file that cannot be read; the reason is dropped.
bool pngHasPalette(const std::string& path) {
    std::string ignored;
    auto png = loadPng(path, ignored);
    auto header = png ? pngHeader(*png, path, ignored) : std::nullopt;
    return header && header->palette;
}

std::optional<IndexedImage> readPngIndexed(const std::string& path, Palette8& palette, std::string& error) {
    auto png = loadPng(path, error);
    if (!png) return std::nullopt;
    auto header = pngHeader(*png, path, error);
    if (!header) return std::nullopt;
    IndexedRead info;
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    // The header is read beforehand just to size these two. readIndexedRaw refuses an image above
    // their capacity, so its resizes neither allocate nor throw between setjmp and a possible
    // longjmp.
    pixels.reserve(size_t(header->width) * header->height);
    rows.reserve(header->height);
    std::string message;
    MemoryInput input{&*png, 0};
    if (!readIndexedRaw(input, info, pixels, rows, message)) {
        error = path + ": " + (message.empty() ? "cannot read the PNG" : message);
        return std::nullopt;
    }
    if (!info.palette) {
        error = path + " has no palette";
        return std::nullopt;
    }
    // The caller's palette is changed only once the whole read has succeeded. Entries beyond the
    // file's own palette are black.
    palette.fill(0);
    for (int i = 0; i < info.paletteEntries; ++i) {
        palette[size_t(3 * i)] = info.colours[i].red;
        palette[size_t(3 * i + 1)] = info.colours[i].green;
        palette[size_t(3 * i + 2)] = info.colours[i].blue;
    }
    IndexedImage out;
    out.width = info.width;
    out.height = info.height;
    out.pixels = std::move(pixels);
    return out;
}

namespace {

// The description of an image for libpng's simplified writer.
png_image pngHeader(int width, int height, png_uint_32 format) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(width);
    png.height = png_uint_32(height);
    png.format = format;
    return png;
}

}  // namespace

bool writePngIndexed(const std::string& path, const IndexedImage& image, const Palette8& palette, std::string& error) {
    // libpng is given bare pointers and takes the buffer's length from width and height, so the
    // vector must match them exactly.
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.width) * size_t(image.height)) {
        error = path + ": no image to write";
        return false;
    }
    png_image png = pngHeader(image.width, image.height, PNG_FORMAT_RGB_COLORMAP);
    png.colormap_entries = 256;
    return writeImage(path, png, image.pixels.data(), palette.data(), error);
}

bool writePngRgb(const std::string& path, const RgbImage& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 || image.rgb.size() != size_t(image.width) * size_t(image.height) * 3) {
        error = path + ": no image to write";
        return false;
    }
    png_image png = pngHeader(image.width, image.height, PNG_FORMAT_RGB);
    return writeImage(path, png, image.rgb.data(), nullptr, error);
}

// Expects three bytes a pixel in `rgb`, and firstEntry + count at most 256. Only entries of that
// range are used; with a count of 0 or less every pixel is firstEntry.
IndexedImage remapToPalette(const RgbImage& image, const Palette8& palette, int firstEntry, int count, bool dither) {
    IndexedImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.assign(size_t(image.width) * size_t(image.height), uint8_t(firstEntry));
    if (count <= 0) return out;
    NearestEntry nearest(palette, firstEntry, count);
    const int w = image.width, h = image.height;
    if (!dither) {
        for (size_t i = 0; i < out.pixels.size(); ++i)
            out.pixels[i] = nearest(image.rgb[3 * i], image.rgb[3 * i + 1], image.rgb[3 * i + 2]);
        return out;
    }
    // Floyd-Steinberg in integer sixteenths, serpentine, errors of this row and
    // the next (with a pixel of margin on each side).
    std::vector<int> cur(size_t(w + 2) * 3, 0), next(size_t(w + 2) * 3, 0);
    for (int y = 0; y < h; ++y) {
        std::fill(next.begin(), next.end(), 0);
        bool leftToRight = (y % 2) == 0;
        for (int k = 0; k < w; ++k) {
            int x = leftToRight ? k : w - 1 - k;
            int dir = leftToRight ? 1 : -1;
            size_t i = size_t(y) * size_t(w) + size_t(x);
            int want[3];
            // The stored errors are sixteenths, and the division rounds towards zero: a component
            // of 100 with 70 stored becomes 104, with -70 it becomes 96. Clamping keeps the sum
            // within a byte, as the cache key in NearestEntry needs.
            for (int c = 0; c < 3; ++c)
                want[c] =
                    std::clamp(int(image.rgb[3 * i + size_t(c)]) + cur[size_t(x + 1) * 3 + size_t(c)] / 16, 0, 255);
            uint8_t e = nearest(want[0], want[1], want[2]);
            out.pixels[i] = e;
            // The shares 7, 3, 5 and 1 add up to 16, the whole error. Wanting 104 and getting 90
            // leaves 14, stored as 98 ahead in this row and 42, 70 and 14 behind, below and ahead
            // in the next. "Ahead" follows `dir`; what falls into the margin is never read.
            for (int c = 0; c < 3; ++c) {
                int err = want[c] - palette[size_t(3 * e + c)];
                cur[size_t(x + 1 + dir) * 3 + size_t(c)] += err * 7;
                next[size_t(x + 1 - dir) * 3 + size_t(c)] += err * 3;
                next[size_t(x + 1) * 3 + size_t(c)] += err * 5;
                next[size_t(x + 1 + dir) * 3 + size_t(c)] += err * 1;
            }
        }
        // `cur` now holds the errors gathered for the next row; the old buffer is cleared at the
        // top of the loop.
        std::swap(cur, next);
    }
    return out;
}

std::optional<Quantised> quantise(const std::vector<RgbImage>& images, int colours, int firstEntry,
                                  std::string& error) {
    return quantise(images, colours, firstEntry, QuantiseOptions{}, error);
}

std::optional<Quantised> quantise(const std::vector<RgbImage>& images, int colours, int firstEntry,
                                  const QuantiseOptions& options, std::string& error) {
    if (images.empty()) {
        error = "no images to quantise";
        return std::nullopt;
    }
    // The whole range asked for must fit in the 256 entries, even if fewer colours are found: 200
    // colours fit from entry 56 but not from 57.
    if (colours < 2 || colours > 256 || firstEntry < 0 || firstEntry + colours > 256) {
        error = "cannot place " + std::to_string(colours) + " colours from palette entry " + std::to_string(firstEntry);
        return std::nullopt;
    }
    for (auto& im : images)
        if (im.width <= 0 || im.height <= 0 || im.rgb.size() != size_t(im.width) * size_t(im.height) * 3) {
            error = "an image to quantise is empty or of the wrong size";
            return std::nullopt;
        }

    useOneQuantiserThread();
    liq_attr* attr = liq_attr_create();
    if (!attr) {
        error = "libimagequant: out of memory";
        return std::nullopt;
    }
    liq_set_max_colors(attr, colours);
    liq_set_speed(attr, std::clamp(options.speed, 1, 10));
    liq_histogram* hist = liq_histogram_create(attr);
    // From here to the cleanup a failure only sets `status`, and each later step is skipped unless
    // it is LIQ_OK, so that one place releases everything.
    liq_error status = hist ? LIQ_OK : LIQ_OUT_OF_MEMORY;
    std::vector<uint8_t> rgba;
    for (size_t n = 0; n < images.size() && status == LIQ_OK; ++n) {
        const RgbImage& im = images[n];
        size_t pixels = size_t(im.width) * size_t(im.height);
        rgba.resize(pixels * 4);
        for (size_t i = 0; i < pixels; ++i) {
            std::memcpy(&rgba[4 * i], &im.rgb[3 * i], 3);
            rgba[4 * i + 3] = 255;
        }
        // libimagequant uses `rgba` in place without copying it, so the buffer may be refilled for
        // the next image only after liq_image_destroy.
        liq_image* li = liq_image_create_rgba(attr, rgba.data(), im.width, im.height, 0);
        if (!li) {
            status = LIQ_OUT_OF_MEMORY;
            break;
        }
        // All images go into one histogram, which is what makes the palette serve the whole set.
        status = liq_histogram_add_image(hist, attr, li);
        liq_image_destroy(li);
    }
    liq_result* result = nullptr;
    if (status == LIQ_OK) status = liq_histogram_quantize(hist, attr, &result);
    Quantised q;
    int found = 0;
    if (status == LIQ_OK) {
        // The palette belongs to `result`, so its colours are copied out before that is destroyed.
        // With firstEntry 16, the first colour lands at byte 48.
        const liq_palette* lp = liq_get_palette(result);
        found = int(std::min<unsigned>(lp->count, unsigned(colours)));
        for (int i = 0; i < found; ++i) {
            q.palette[size_t(3 * (firstEntry + i))] = lp->entries[i].r;
            q.palette[size_t(3 * (firstEntry + i) + 1)] = lp->entries[i].g;
            q.palette[size_t(3 * (firstEntry + i) + 2)] = lp->entries[i].b;
        }
    }
    if (result) liq_result_destroy(result);
    if (hist) liq_histogram_destroy(hist);
    liq_attr_destroy(attr);
    if (status != LIQ_OK || found == 0) {
        error = "libimagequant could not quantise the images (error " + std::to_string(int(status)) + ")";
        return std::nullopt;
    }

    // Every image is mapped to the one palette by the same nearest-entry rule, so
    // that all of them share it exactly.
    for (auto& im : images) q.images.push_back(remapToPalette(im, q.palette, firstEntry, found, options.dither));

    // Most used first; unused entries dropped; ties keep libimagequant's order.
    std::vector<size_t> uses(256, 0);
    for (auto& im : q.images)
        for (uint8_t p : im.pixels) ++uses[p];
    // With firstEntry 16 and uses of 5, 0 and 9 for entries 16 to 18, the order becomes 18, 16,
    // 17. Entry 17 is then dropped, old 18 becomes 16, old 16 becomes 17, and coloursUsed is 2.
    std::vector<int> order(static_cast<size_t>(found));
    std::iota(order.begin(), order.end(), firstEntry);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return uses[size_t(a)] > uses[size_t(b)]; });
    while (!order.empty() && uses[size_t(order.back())] == 0) order.pop_back();
    // A separate palette, because moving colours within q.palette could overwrite one still to be
    // copied. Entries not in use end up black.
    Palette8 sorted{};
    uint8_t newIndex[256] = {};
    for (size_t i = 0; i < order.size(); ++i) {
        int to = firstEntry + int(i);
        newIndex[order[i]] = uint8_t(to);
        std::memcpy(&sorted[size_t(3 * to)], &q.palette[size_t(3 * order[i])], 3);
    }
    q.palette = sorted;
    q.coloursUsed = int(order.size());
    // Every index found in a pixel was counted above and so kept its place in `order`; the zeros
    // left in newIndex for dropped entries are never looked up.
    for (auto& im : q.images)
        for (uint8_t& p : im.pixels) p = newIndex[p];
    return q;
}

}  // namespace studio
