#include "show/data/datafile.h"

#include "show/base/fatal.h"
#include "show/base/machine_access.h"

namespace show {

Datafile datafile;

namespace {

// Signature bytes compared: the 40th, the last space, is left out.
constexpr uint16_t kComparedSignatureBytes = 39;

}  // namespace

void openDatafile(std::string_view name) {
    if (!fileExists(name)) fatalError(fatal::kBadDatafile);
    ByteFile& f = datafile.file;
    f.reset(name);

    char signature[kSignatureBytes];
    f.blockRead(signature, kSignatureBytes);
    for (uint16_t i = 0; i < kComparedSignatureBytes; ++i)
        if (signature[i] != formats::kDatafileSignature[i]) fatalError(fatal::kBadDatafile);

    uint8_t count = 0;
    f.blockRead(&count, 1);
    // The size table has room for 200 sizes; a larger count cannot be a datafile of
    // this program and is refused like a bad signature, before anything is read
    // into the table.
    if (count > kSizeTableEntries) fatalError(fatal::kBadDatafile);
    datafile.chunkCount = count;

    uint8_t table[2 * kSizeTableEntries];
    f.blockRead(table, uint16_t(2 * count));
    for (uint16_t i = 0; i < count; ++i) datafile.chunkSizes[i] = uint16_t(table[2 * i] | (table[2 * i + 1] << 8));

    f.seek(0);
}

uint32_t chunkOffset(uint8_t k) {
    uint32_t offset = kSignatureBytes + 1 + 2u * datafile.chunkCount;
    for (uint16_t i = 1; i < k && i <= kSizeTableEntries; ++i) offset += datafile.chunkSizes[i - 1];
    return offset;
}

ChunkBlock readChunk(uint8_t k) {
    // No caller asks for a chunk the file does not have; one that does is handed
    // the bad-datafile error rather than an undefined size-table entry.
    if (k == 0 || k > datafile.chunkCount) fatalError(fatal::kBadDatafile);
    ByteFile& f = datafile.file;
    f.seek(chunkOffset(k));

    uint16_t size = datafile.chunkSizes[k - 1];
    // A chunk of size 0 still takes a heap block (one allocation unit) so that the
    // caller can free it with the size 0 like any other chunk; the test asks for
    // at least one byte for it.
    uint32_t need = size ? size : 1;
    pc::Machine& m = machine();
    if (need > m.heap().largestFree()) fatalError(fatal::kNotEnoughRam);
    ChunkBlock block{m.getMem(size), size};
    if (size) f.blockRead(block.data, size);
    return block;
}

void closeDatafile() { datafile.file.close(); }

void resetDatafile() { datafile = {}; }

}  // namespace show
