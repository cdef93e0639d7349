// Datafiles as the studio reads them: the input's container is read as `check`
// and `list` read it, and then a file of a few chunks is checked whole in one of
// the roles (any, the main datafile, an animation's); in a larger one, one chunk
// is checked by its role and by what it looks like, and described as `list`
// describes it, so that a large file costs no more than a small one. The 40th
// byte, which the signature test passes over, picks the role and the chunk.
// The mutator knows the container (datafile_mutator.h).
#include <cstdint>
#include <vector>

#include "datafile_mutator.h"
#include "lib/chunk_look.h"
#include "lib/datafile_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    uint8_t pick = size >= 40 ? data[39] : 0;
    auto role = pick % 3 == 0   ? studio::DatafileRole::kAny
                : pick % 3 == 1 ? studio::DatafileRole::kMain
                                : studio::DatafileRole::kAnimation;
    studio::DatafileLayout layout = studio::readDatafileLayout(bytes);
    if (layout.chunks.size() <= 4) {
        (void)studio::checkDatafile(bytes, role);
        return 0;
    }
    const studio::ChunkEntry& e = layout.chunks[(pick / 3) % layout.chunks.size()];
    if (!e.complete()) return 0;
    const uint8_t* chunk = studio::chunkBytes(bytes, e);
    std::vector<studio::Finding> problems, notes;
    studio::checkChunk(chunk, e.size, studio::expectedLook(role, e.number), e.number, e.offset, problems, notes);
    (void)studio::describeChunk(chunk, e.size);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    return fuzz::mutateDatafile(data, size, maxSize, seed);
}
