// Writing and reading the datafile container: the 40-byte signature, the chunk
// count, the 16-bit size table, the chunks end to end.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/datafile_format.h"

namespace studio {

using Chunk = std::vector<uint8_t>;

using formats::kDatafileSignature;
inline constexpr size_t kSignatureBytes = formats::kSignatureBytes;
inline constexpr size_t kMaxChunks = formats::kMaxChunks;

// The whole file; fails (nothing, with a message) for more than 200 chunks or a
// chunk above 65535 bytes.
std::optional<std::vector<uint8_t>> buildDatafile(const std::vector<Chunk>& chunks, std::string& error);
// Writes a file whole, as every output of the project is written
// (util::OutputFile): only over nothing, a writable file or a link to one; on
// failure the target is as it was and no temporary file is left.
bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
// Reads a whole regular file.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace studio
