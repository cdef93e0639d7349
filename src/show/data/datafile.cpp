#include "show/data/datafile.h"

#include <cstring>
#include <optional>

#include "show/base/byte_file.h"
#include "show/base/fatal.h"
#include "show/base/machine_access.h"

namespace show {

uint8_t chunkCount = 0;
uint16_t chunkSizes[kSizeTableEntries] = {};

namespace {

// The open datafile (or the last one, once closed). Remade by initDatafile so that
// a fresh run never sees a handle of an earlier machine.
std::optional<ByteFile> datafile;

ByteFile& file() {
    if (!datafile) datafile.emplace();
    return *datafile;
}

// Signature bytes compared: the 40th, the last space, is left out.
constexpr uint16_t kComparedSignatureBytes = 39;

}  // namespace

void openDatafile(std::string_view name) {
    if (!fileExists(name)) fatalError(fatal::kBadDatafile);
    ByteFile& f = file();
    f.reset(name);

    char signature[kSignatureBytes];
    f.blockRead(signature, kSignatureBytes);
    for (uint16_t i = 0; i < kComparedSignatureBytes; ++i)
        if (signature[i] != kDatafileSignature[i]) fatalError(fatal::kBadDatafile);

    uint8_t count = 0;
    f.blockRead(&count, 1);
    // The size table has room for 200 sizes; a larger count cannot be a datafile of
    // this program and is refused like a bad signature, before anything is read
    // into the table.
    if (count > kSizeTableEntries) fatalError(fatal::kBadDatafile);
    chunkCount = count;

    uint8_t table[2 * kSizeTableEntries];
    f.blockRead(table, uint16_t(2 * count));
    for (uint16_t i = 0; i < count; ++i) chunkSizes[i] = uint16_t(table[2 * i] | (table[2 * i + 1] << 8));

    f.seek(0);
}

uint32_t chunkOffset(uint8_t k) {
    uint32_t offset = kSignatureBytes + 1 + 2u * chunkCount;
    for (uint16_t i = 1; i < k && i <= kSizeTableEntries; ++i) offset += chunkSizes[i - 1];
    return offset;
}

ChunkBlock readChunk(uint8_t k) {
    // No caller asks for a chunk the file does not have; one that does is handed
    // the bad-datafile error rather than an undefined size-table entry.
    if (k == 0 || k > chunkCount) fatalError(fatal::kBadDatafile);
    ByteFile& f = file();
    f.seek(chunkOffset(k));

    uint16_t size = chunkSizes[k - 1];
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

void closeDatafile() { file().close(); }

void initDatafile() {
    chunkCount = 0;
    std::memset(chunkSizes, 0, sizeof chunkSizes);
    datafile.reset();
    datafile.emplace();
}

}  // namespace show
