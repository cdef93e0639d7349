// Writing RGB images as PNG files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// 8-bit RGB, rows top to bottom, no padding.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace host
