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
// The most a file the studio reads as a datafile, a chunk or a voice file may
// hold: the largest datafile the show can read (formats::kMaxDatafileBytes,
// 12.5 MB) and a margin for bytes after its last chunk.
inline constexpr uint64_t kMaxInputFileBytes = 16 << 20;
// Reads a whole regular file of at most kMaxInputFileBytes.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace studio
