// A mutator for datafiles, for the targets whose input is one. It knows the
// container: it mostly keeps the signature and a size table that matches the
// chunks, and changes the chunks themselves (their bytes, their number, their
// order, their sizes up to 65535, chunk shapes the show uses), so that files of
// many chunks and chunk offsets above 64 KB are reached; now and then it cuts
// the file or damages its header, and one time in sixteen it mutates the bytes
// as they are.
#pragma once
#include <cstddef>
#include <cstdint>

namespace fuzz {

size_t mutateDatafile(uint8_t* data, size_t size, size_t maxSize, unsigned int seed);

}  // namespace fuzz
