// Datafiles: a 40-byte signature, a chunk count, a table of 16-bit chunk sizes and
// the chunks end to end. One datafile is open at a time.
#pragma once
#include <cstdint>
#include <string_view>

#include "pc/far_ptr.h"

namespace show {

inline constexpr char kDatafileSignature[] = "Corvanthelix Datafile V1.0              ";  // 40 bytes
inline constexpr uint16_t kSignatureBytes = 40;
inline constexpr uint16_t kSizeTableEntries = 200;

// A chunk read into a heap block of exactly its size.
struct ChunkBlock {
    pc::FarPtr data{};
    uint16_t size = 0;
};

// The open datafile's chunk count and size table.
extern uint8_t chunkCount;
extern uint16_t chunkSizes[kSizeTableEntries];

bool fileExists(std::string_view name);
void openDatafile(std::string_view name);
ChunkBlock readChunk(uint8_t k);
void closeDatafile();

// The offset of chunk k in the open datafile (32 bits).
uint32_t chunkOffset(uint8_t k);

void initDatafile();

}  // namespace show
