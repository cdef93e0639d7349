// Writing images as PNG files, each written whole (util::OutputFile): false,
// with the message in `error`, when the file could not be written.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/screen_image.h"
#include "util/output_file.h"

namespace host {

// 8-bit RGB, rows top to bottom, no padding: a palette image when it has at most
// 256 colours, an RGB one otherwise.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb, std::string& error,
              const util::OutputFile::Guard& guard = {},
              util::OutputFile::Sync sync = util::OutputFile::Sync::kAtCommit);
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

// The display as a palette image, the same file writePng makes of its RGB image
// (the colours in the order they first appear, entries of the same colour as
// one), made from the indices without going through RGB.
bool writePng(const std::string& path, const IndexedScreen& screen, std::string& error,
              const util::OutputFile::Guard& guard = {},
              util::OutputFile::Sync sync = util::OutputFile::Sync::kAtCommit);

}  // namespace host
