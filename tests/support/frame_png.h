// A mode 13h frame as an indexed PNG (its 64000 palette indices and the DAC's
// 256 colours widened to 8 bits), and back: for golden frames a person can look
// at and a test can compare.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct IndexedFrame {
    std::vector<uint8_t> pixels;     // 320 x 200
    std::array<uint8_t, 768> dac{};  // 6-bit components, as the DAC holds them
};

bool writeFramePng(const std::string& path, const IndexedFrame& frame);
// False when the file is not a 320x200 indexed PNG.
bool readFramePng(const std::string& path, IndexedFrame& frame);

// How two frames differ as a person sees them: the pixels whose colours
// differ (the DAC's colour of each, not its index), and an image of where: the
// expected frame in grey, dimmed, with every pixel that differs in red.
struct FrameDifference {
    size_t pixels = 0;
    IndexedFrame image;
};
FrameDifference frameDifference(const IndexedFrame& expected, const IndexedFrame& actual);

}  // namespace testing_support
