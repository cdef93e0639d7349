// The studio's font settings (font.txt): the input is the file's text. Settings
// it takes keep to their ranges.
#include <cstdint>
#include <string>

#include "content/font_raster.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return 0;
    std::string text(reinterpret_cast<const char*>(data), size), error;
    auto style = studio::parseFontStyle(text, (fuzz::workDir() / "font.txt").string(), error);
    if (!style) return 0;
    if (style->capHeight < 8 || style->capHeight > 24 || style->shadowIndex < 0 || style->shadowIndex > 31)
        fuzz::disagree();
    for (const auto& stop : style->stops)
        if (stop.index < 1 || stop.index > 31 || stop.r > 63 || stop.g > 63 || stop.b > 63) fuzz::disagree();
    (void)studio::fontColourTable(*style);
    return 0;
}
