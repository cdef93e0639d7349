/*
 * Builds a datafile in memory from its chunks once count and sizes are known to fit, and passes
 * whole-file writing and reading on to the helpers in util.
 */
#include "lib/datafile_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "util/output_file.h"
#include "util/source_file.h"

namespace studio {

std::optional<std::vector<uint8_t>> buildDatafile(const std::vector<Chunk>& chunks, std::string& error) {
    if (chunks.size() > kMaxChunks) {
        error = "a datafile holds at most 200 chunks, not " + std::to_string(chunks.size());
        return std::nullopt;
    }
    size_t total = kSignatureBytes + 1 + 2 * chunks.size();
    for (size_t i = 0; i < chunks.size(); ++i) {
        // Two bytes hold each size: 65536 would be stored as 0, and every later chunk would be
        // looked for in the wrong place.
        if (chunks[i].size() > 65535) {
            error = "chunk " + std::to_string(i + 1) + " has " + std::to_string(chunks[i].size()) +
                    " bytes; a chunk holds at most 65535";
            return std::nullopt;
        }
        total += chunks[i].size();
    }
    std::vector<uint8_t> out(kDatafileSignature, kDatafileSignature + kSignatureBytes);
    out.reserve(total);
    out.push_back(uint8_t(chunks.size()));
    // The whole table goes out before any chunk, low byte first. No offsets are stored, so the
    // chunks must follow in the same order without gaps.
    for (auto& c : chunks) {
        out.push_back(uint8_t(c.size()));
        out.push_back(uint8_t(c.size() >> 8));
    }
    for (auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    return util::writeFileAtomically(path, bytes, error);
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    return util::readSourceFile(path, kMaxInputFileBytes, bytes, error);
}

}  // namespace studio
