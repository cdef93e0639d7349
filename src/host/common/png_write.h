// Writing RGB images as PNG files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "util/output_file.h"

namespace host {

// 8-bit RGB, rows top to bottom, no padding; written whole (util::OutputFile).
// False, with the message in `error`, when the file could not be written.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb, std::string& error,
              const util::OutputFile::Guard& guard = {},
              util::OutputFile::Sync sync = util::OutputFile::Sync::kAtCommit);
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace host
