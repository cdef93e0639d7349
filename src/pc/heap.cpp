/*
 * Splits a fixed region between two maps of start to length, one for free blocks and one for used
 * ones. allocate moves the lowest free piece that is long enough from the first to the second, and
 * release moves it back; reset must come first, since a new heap has no free block.
 */
#include "pc/heap.h"

#include <algorithm>

namespace pc {

void Heap::reset(uint32_t start, uint32_t size) {
    start_ = roundUp(start);
    size_ = size / kGranule * kGranule;
    peak_ = 0;
    free_.clear();
    used_.clear();
    if (size_) free_[start_] = size_;
}

std::optional<FarPtr> Heap::allocate(uint32_t size) {
    // A request of 0 still takes 8 bytes and 9 takes 16; release rounds alike, so its comparison
    // holds.
    uint32_t need = roundUp(std::max<uint32_t>(size, 1));
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        if (it->second < need) continue;
        uint32_t at = it->first, len = it->second;
        free_.erase(it);
        if (len > need) free_[at + need] = len - need;
        used_[at] = need;
        peak_ = std::max(peak_, used());
        return FarPtr::fromLinear(at);
    }
    return std::nullopt;
}

bool Heap::release(FarPtr ptr, uint32_t size) {
    uint32_t at = ptr.linear();
    auto it = used_.find(at);
    if (it == used_.end() || it->second != roundUp(std::max<uint32_t>(size, 1))) return false;
    uint32_t len = it->second;
    used_.erase(it);
    // Joining the upper neighbour first lets the lower one absorb the whole length.
    auto next = free_.lower_bound(at);
    if (next != free_.end() && at + len == next->first) {
        len += next->second;
        free_.erase(next);
    }
    auto prev = free_.lower_bound(at);
    if (prev != free_.begin()) {
        --prev;
        if (prev->first + prev->second == at) {
            prev->second += len;
            return true;
        }
    }
    free_[at] = len;
    return true;
}

uint32_t Heap::largestFree() const {
    uint32_t best = 0;
    for (auto& [at, len] : free_) best = std::max(best, len);
    return best;
}

uint32_t Heap::totalFree() const {
    uint32_t sum = 0;
    for (auto& [at, len] : free_) sum += len;
    return sum;
}

}  // namespace pc
