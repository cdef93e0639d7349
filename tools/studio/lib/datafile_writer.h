// Writing and reading the datafile container: the 40-byte signature, the chunk
// count, the 16-bit size table, the chunks end to end.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace studio {

using Chunk = std::vector<uint8_t>;

// The whole file; fails (nothing, with a message) for more than 200 chunks or a
// chunk above 65535 bytes.
std::optional<std::vector<uint8_t>> buildDatafile(const std::vector<Chunk>& chunks, std::string& error);
// Writes a file atomically (a temporary file renamed into place).
bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace studio
