#include "pc/memory.h"

#include <algorithm>

#include "pc/clock.h"

namespace pc {

Memory::Memory() : bytes_(kAddressSpace, 0) {}

uint32_t Memory::vgaOverlap(uint32_t lin, uint32_t count) {
    lin &= kAddressMask;
    uint32_t total = 0;
    while (count) {
        uint32_t n = std::min(count, kAddressSpace - lin);
        uint32_t lo = std::max(lin, layout::kVgaWindow);
        uint32_t hi = std::min(lin + n, layout::kVgaWindowEnd);
        if (hi > lo) total += hi - lo;
        count -= n;
        lin = 0;
    }
    return total;
}

template <class Op, class Cost>
void Memory::sliced(uint32_t count, uint32_t unitBytes, bool slowBus, Op op, Cost cost) {
    uint32_t step = slowBus && timed() ? kBusSlice : count;
    step = std::max(step / unitBytes * unitBytes, unitBytes);
    for (uint32_t at = 0; at < count;) {
        uint32_t n = std::min(step, count - at);
        op(at, n);
        chargeVga(cost(at, n));
        at += n;
    }
}

void Memory::noteWrite(uint32_t lin, uint32_t count) {
    if (!watch_) return;
    bool inRange = lin < watchBelow_ && lin + count > watchFrom_;
    if (inRange || (clock_ && clock_->now() >= watchDueNs_)) watch_->screenWrite(lin, count);
}

void Memory::chargeVga(uint64_t bytes) {
    vgaBytes_ += bytes;
    if (clock_ && psPerByte_ > 0 && bytes) clock_->charge(int64_t(bytes) * psPerByte_);
}

uint8_t Memory::read8(uint32_t lin) {
    lin &= kAddressMask;
    if (isVga(lin)) chargeVga(1);
    return bytes_[lin];
}

void Memory::write8(uint32_t lin, uint8_t v) {
    lin &= kAddressMask;
    if (isVga(lin)) {
        chargeVga(1);
        noteWrite(lin, 1);
    }
    bytes_[lin] = v;
}

uint16_t Memory::read16(uint32_t lin) { return uint16_t(read8(lin) | (read8(lin + 1) << 8)); }

void Memory::write16(uint32_t lin, uint16_t v) {
    write8(lin, uint8_t(v));
    write8(lin + 1, uint8_t(v >> 8));
}

uint32_t Memory::read32(uint32_t lin) { return read16(lin) | (uint32_t(read16(lin + 2)) << 16); }

void Memory::write32(uint32_t lin, uint32_t v) {
    write16(lin, uint16_t(v));
    write16(lin + 2, uint16_t(v >> 16));
}

template <class Span>
void Memory::blockOp(uint32_t lin, uint32_t count, bool writes, Span span) {
    lin &= kAddressMask;
    bool slowBus = vgaOverlap(lin, count) > 0;
    sliced(
        count, 1, slowBus,
        [&](uint32_t at, uint32_t n) {
            if (writes && slowBus) noteWrite((lin + at) & kAddressMask, n);
            // A block that runs past the end of the address space goes on at 0.
            for (uint32_t done = 0; done < n;) {
                uint32_t where = (lin + at + done) & kAddressMask;
                uint32_t k = std::min(n - done, kAddressSpace - where);
                span(bytes_.data() + where, at + done, k);
                done += k;
            }
        },
        [&](uint32_t at, uint32_t n) { return vgaOverlap(lin + at, n); });
}

void Memory::readBlock(uint32_t lin, void* dst, uint32_t count) {
    auto* out = static_cast<uint8_t*>(dst);
    blockOp(lin, count, false, [&](uint8_t* mem, uint32_t at, uint32_t k) { std::memcpy(out + at, mem, k); });
}

void Memory::writeBlock(uint32_t lin, const void* src, uint32_t count) {
    auto* in = static_cast<const uint8_t*>(src);
    blockOp(lin, count, true, [&](uint8_t* mem, uint32_t at, uint32_t k) { std::memcpy(mem, in + at, k); });
}

void Memory::fill(uint32_t lin, uint8_t value, uint32_t count) {
    blockOp(lin, count, true, [&](uint8_t* mem, uint32_t, uint32_t k) { std::memset(mem, value, k); });
}

void Memory::moveAscending(uint32_t dst, uint32_t src, uint32_t count, uint32_t unitBytes) {
    uint64_t total64 = uint64_t(count) * unitBytes;
    if (total64 == 0) return;
    // A move never spans more than the address space; the rest would repeat it.
    uint32_t total = uint32_t(std::min<uint64_t>(total64, kAddressSpace));
    dst &= kAddressMask;
    src &= kAddressMask;
    bool wraps = dst + total > kAddressSpace || src + total > kAddressSpace;
    // A forward overlap (destination above the source, within reach) repeats the
    // source pattern unit by unit; everything else is a plain ascending move,
    // which memmove reproduces exactly, slice after slice.
    bool forwardOverlap = dst > src && dst < src + total;
    bool slowBus = vgaOverlap(src, total) > 0 || vgaOverlap(dst, total) > 0;
    bool toScreen = vgaOverlap(dst, total) > 0;
    sliced(
        total, unitBytes, slowBus,
        [&](uint32_t at, uint32_t n) {
            if (toScreen) noteWrite((dst + at) & kAddressMask, n);
            if (wraps || forwardOverlap) {
                for (uint32_t i = at; i < at + n; i += unitBytes) {
                    uint32_t s = src + i, d = dst + i;
                    uint8_t b0 = bytes_[s & kAddressMask];
                    uint8_t b1 = unitBytes == 2 ? bytes_[(s + 1) & kAddressMask] : 0;
                    bytes_[d & kAddressMask] = b0;
                    if (unitBytes == 2) bytes_[(d + 1) & kAddressMask] = b1;
                }
            } else {
                std::memmove(bytes_.data() + dst + at, bytes_.data() + src + at, n);
            }
        },
        [&](uint32_t at, uint32_t n) { return vgaOverlap(src + at, n) + vgaOverlap(dst + at, n); });
}

}  // namespace pc
