/*
 * Charges the clock for disk transfers, remembering where each ended to recognise one that
 * continues it.
 */
#include "pc/disk.h"

#include <cmath>

namespace pc {

Disk::Disk(Clock& clock, uint32_t kbps) : clock_(clock) {
    // At 900 KB/s a byte takes 1085069 ps.
    if (kbps > 0) psPerByte_ = std::llround(1e12 / (double(kbps) * 1024.0));
}

void Disk::transfer(uint64_t file, uint64_t offset, uint32_t bytes) {
    if (!timed()) return;
    bool goesOn = moved_ && file == lastFile_ && offset == lastEnd_;
    if (!goesOn) clock_.advanceBy(kAccessTime);
    clock_.charge(int64_t(bytes) * psPerByte_);
    moved_ = true;
    lastFile_ = file;
    lastEnd_ = offset + bytes;
}

}  // namespace pc
