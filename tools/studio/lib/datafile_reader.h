// Reading the datafile container as the show would, without trusting it: where
// each chunk lies, and every fault of the container with its file offset.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace studio {

// A fault or a remark, with the chunk it concerns (0: the container itself) and
// the file offset where it lies.
struct Finding {
    int chunk = 0;
    uint64_t offset = 0;
    std::string message;
};

struct ChunkEntry {
    int number = 0;        // from 1
    size_t size = 0;       // from the size table
    uint64_t offset = 0;   // in the file
    size_t available = 0;  // bytes of it the file holds
    bool complete() const { return available == size; }
};

struct DatafileLayout {
    size_t fileSize = 0;
    bool signatureMatches = false;  // the 39 bytes the show compares
    bool fortiethIsSpace = false;
    bool hasCount = false;
    unsigned count = 0;
    bool tableComplete = false;
    uint64_t dataStart = 0;          // 41 + 2N
    uint64_t dataEnd = 0;            // end of the last chunk as the table gives it
    std::vector<ChunkEntry> chunks;  // one per size read from the table
    std::vector<Finding> problems;   // what makes the show stop or read garbage
    std::vector<Finding> notes;      // what the show accepts but looks odd

    // The show opens this file (signature, count and size table are good).
    bool opens() const { return signatureMatches && hasCount && count <= 200 && tableComplete; }
};

DatafileLayout readDatafileLayout(const std::vector<uint8_t>& bytes);

// Chunk k's bytes (those present in the file); k from 1.
const uint8_t* chunkBytes(const std::vector<uint8_t>& file, const ChunkEntry& entry);

}  // namespace studio
