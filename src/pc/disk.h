// The hard disk that holds the program's directory, as far as its speed shows.
//
// Services (for DOS): a transfer of bytes from or to a file at an offset. One
// that does not go on where the last transfer ended waits for the access time
// first (the heads move and the sector comes round); every byte then comes at the
// transfer rate. A rate of 0 is a disk that costs no time at all. The default is
// an IDE disk of a 386's time (docs/time-model.md): 18 ms access, 900 KB/s.
#pragma once
#include <cstdint>

#include "pc/clock.h"

namespace pc {

class Disk {
public:
    static constexpr uint32_t kDefaultKBps = 900;
    static constexpr Nanoseconds kAccessTime = 18 * kNsPerMs;

    // kbps: kilobytes (1024 bytes) a second; 0: no time.
    Disk(Clock& clock, uint32_t kbps);

    bool timed() const { return psPerByte_ > 0; }
    // `bytes` moved at `offset` of the file numbered `file` (a number DOS gives
    // each file it opens).
    void transfer(uint64_t file, uint64_t offset, uint32_t bytes);

private:
    Clock& clock_;
    int64_t psPerByte_ = 0;
    uint64_t lastFile_ = 0, lastEnd_ = 0;
    bool moved_ = false;  // no transfer yet: the heads are nowhere in particular
};

}  // namespace pc
