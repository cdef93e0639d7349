// The conventional-memory heap.
//
// Functions: allocate a block of a given size, release it with the same size, the
// largest free block and the total free memory. Blocks are granted in 8-byte
// units from a fixed region of conventional memory, first fit, and neighbouring
// free blocks merge again when released. The owner keeps each block's size and
// passes it back when releasing, as the program's runtime heap expects.
#pragma once
#include <cstdint>
#include <map>
#include <optional>

#include "pc/far_ptr.h"

namespace pc {

class Heap {
public:
    static constexpr uint32_t kGranule = 8;

    // A heap over [start, start + size) of linear memory.
    void reset(uint32_t start, uint32_t size);

    std::optional<FarPtr> allocate(uint32_t size);
    // False when [ptr, ptr + size) is not a block that was handed out.
    bool release(FarPtr ptr, uint32_t size);

    uint32_t largestFree() const;
    uint32_t totalFree() const;
    uint32_t size() const { return size_; }
    uint32_t used() const { return size_ - totalFree(); }
    uint32_t peakUsed() const { return peak_; }
    size_t blockCount() const { return used_.size(); }

private:
    static uint32_t roundUp(uint32_t n) { return (n + kGranule - 1) / kGranule * kGranule; }
    uint32_t start_ = 0, size_ = 0, peak_ = 0;
    std::map<uint32_t, uint32_t> free_;  // linear start -> length
    std::map<uint32_t, uint32_t> used_;  // linear start -> rounded length
};

}  // namespace pc
