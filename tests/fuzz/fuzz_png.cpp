// The studio's PNG reader: the input is a PNG file, read as true colour, as a
// palette image and for its colour type, as the studio's commands read their
// pictures and frames. A file the reader takes has the pixels its size says.
#include <cstdint>
#include <string>

#include "fuzz_files.h"
#include "lib/png_io.h"

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader takes images of up to 64 Mpixels; the fuzzer keeps to a
    // megapixel, where each input is read in well under a millisecond.
    if (size > 1 << 20) return 0;
    if (size >= 24 && uint64_t(be32(data + 16)) * be32(data + 20) > (1u << 20)) return 0;
    fuzz::writeWorkFile("in.png", data, size);
    const std::string path = (fuzz::workDir() / "in.png").string();
    std::string error;
    if (auto rgb = studio::readPngRgb(path, error)) {
        if (rgb->rgb.size() != size_t(rgb->width) * size_t(rgb->height) * 3) fuzz::disagree();
    }
    (void)studio::pngHasPalette(path);
    studio::Palette8 palette{};
    if (auto indexed = studio::readPngIndexed(path, palette, error)) {
        if (indexed->pixels.size() != size_t(indexed->width) * size_t(indexed->height)) fuzz::disagree();
    }
    return 0;
}
