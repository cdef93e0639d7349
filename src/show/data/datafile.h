// Datafiles: a 40-byte signature, a chunk count, a table of 16-bit chunk sizes and
// the chunks end to end. One datafile is open at a time.
#pragma once
#include <cstdint>
#include <string_view>

#include "formats/datafile_format.h"
#include "pc/far_ptr.h"
#include "show/base/byte_file.h"

namespace show {

inline constexpr uint16_t kSignatureBytes = formats::kSignatureBytes;
inline constexpr uint16_t kSizeTableEntries = formats::kMaxChunks;

// A chunk read into a heap block of exactly its size.
struct ChunkBlock {
    pc::FarPtr data{};
    uint16_t size = 0;
};

// The open datafile (or the last one, once closed): its file, chunk count and
// size table.
struct Datafile {
    ByteFile file;
    uint8_t chunkCount = 0;
    uint16_t chunkSizes[kSizeTableEntries] = {};
};
extern Datafile datafile;

// Opens and validates a datafile and loads its count and size table. A missing
// file, a signature whose first 39 bytes differ, or a count above 200 (the size
// table's room) end the run with fatal error 2; a file that ends before the
// signature, count or table is read is run-time error 100.
void openDatafile(std::string_view name);
// Reads chunk k (1..N) into a new heap block of its size. A chunk larger than the
// largest free block is fatal error 1 (one exactly as large is read); a chunk
// number of 0 or above N is fatal error 2; a chunk the file holds only in part is
// run-time error 100. A chunk of size 0 comes back as a block of one heap unit
// with size 0, freed with size 0 like any other; it too needs a free byte.
ChunkBlock readChunk(uint8_t k);
void closeDatafile();

// The offset of chunk k in the open datafile (32 bits).
uint32_t chunkOffset(uint8_t k);

// No datafile open: a fresh run never sees a handle of an earlier machine.
void resetDatafile();

}  // namespace show
