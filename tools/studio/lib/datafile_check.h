// Checking a datafile as the show will use it: the container, then every chunk
// by the role its number gives it (or, in a datafile of no known role, by what
// it looks like). Every fault is reported with its chunk and file offset.
#pragma once
#include <string>
#include <vector>

#include "lib/chunk_look.h"
#include "lib/datafile_reader.h"

namespace studio {

enum class DatafileRole {
    kAny,        // roles unknown: chunks are checked by what they look like
    kMain,       // "lumorix.dat": pictures 1-4 and 10, voice 5-7 and 11, font 8, colours 9, texts 12
    kAnimation,  // "lumorix1.dat".."lumorix8.dat": frames 1-30, voice 31 (and 32)
};

// From the file's name (without regard to case); kAny for any other name.
DatafileRole roleFromName(const std::string& path);
// From the shape of the chunk table when the name tells nothing.
DatafileRole guessRole(const DatafileLayout& layout);
const char* roleName(DatafileRole role);

// The role the show gives chunk k of a datafile of this role.
ChunkLook expectedLook(DatafileRole role, int k);

struct CheckResult {
    DatafileLayout layout;
    DatafileRole role = DatafileRole::kAny;
    std::vector<Finding> problems;
    std::vector<Finding> notes;
    bool sound() const { return problems.empty(); }
};

CheckResult checkDatafile(const std::vector<uint8_t>& bytes, DatafileRole role);

// The faults of one chunk of the given role; `fileOffset` is where the chunk
// starts, added to every offset reported.
void checkChunk(const uint8_t* chunk, size_t size, ChunkLook role, int number, uint64_t fileOffset,
                std::vector<Finding>& problems, std::vector<Finding>& notes);

}  // namespace studio
