#include "pc/memory.h"

#include <algorithm>

#include "pc/clock.h"

namespace pc {

Memory::Memory() : bytes_(kAddressSpace, 0) {}

uint32_t Memory::vgaOverlap(uint32_t lin, uint32_t count) {
    uint32_t lo = std::max(lin, layout::kVgaWindow);
    uint32_t hi = std::min(lin + count, layout::kVgaWindowEnd);
    return hi > lo ? hi - lo : 0;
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
    if (isVga(lin)) chargeVga(1);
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

void Memory::readBlock(uint32_t lin, void* dst, uint32_t count) {
    auto* out = static_cast<uint8_t*>(dst);
    while (count) {
        lin &= kAddressMask;
        uint32_t n = std::min(count, kAddressSpace - lin);
        std::memcpy(out, bytes_.data() + lin, n);
        chargeVga(vgaOverlap(lin, n));
        out += n;
        lin += n;
        count -= n;
    }
}

void Memory::writeBlock(uint32_t lin, const void* src, uint32_t count) {
    auto* in = static_cast<const uint8_t*>(src);
    while (count) {
        lin &= kAddressMask;
        uint32_t n = std::min(count, kAddressSpace - lin);
        std::memcpy(bytes_.data() + lin, in, n);
        chargeVga(vgaOverlap(lin, n));
        in += n;
        lin += n;
        count -= n;
    }
}

void Memory::fill(uint32_t lin, uint8_t value, uint32_t count) {
    while (count) {
        lin &= kAddressMask;
        uint32_t n = std::min(count, kAddressSpace - lin);
        std::memset(bytes_.data() + lin, value, n);
        chargeVga(vgaOverlap(lin, n));
        lin += n;
        count -= n;
    }
}

void Memory::moveAscending(uint32_t dst, uint32_t src, uint32_t count, uint32_t unitBytes) {
    uint64_t total = uint64_t(count) * unitBytes;
    if (total == 0) return;
    dst &= kAddressMask;
    src &= kAddressMask;
    bool wraps = dst + total > kAddressSpace || src + total > kAddressSpace;
    // A forward overlap (destination above the source, within reach) repeats the
    // source pattern unit by unit; everything else is a plain ascending move,
    // which memmove reproduces exactly.
    bool forwardOverlap = dst > src && dst < src + total;
    if (wraps || forwardOverlap) {
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t s = src + i * unitBytes, d = dst + i * unitBytes;
            uint8_t b0 = bytes_[s & kAddressMask];
            uint8_t b1 = unitBytes == 2 ? bytes_[(s + 1) & kAddressMask] : 0;
            bytes_[d & kAddressMask] = b0;
            if (unitBytes == 2) bytes_[(d + 1) & kAddressMask] = b1;
        }
        uint64_t vga = 0;
        for (uint64_t i = 0; i < total; ++i) {
            vga += isVga((src + i) & kAddressMask);
            vga += isVga((dst + i) & kAddressMask);
        }
        chargeVga(vga);
        return;
    }
    std::memmove(bytes_.data() + dst, bytes_.data() + src, total);
    chargeVga(vgaOverlap(src, uint32_t(total)) + vgaOverlap(dst, uint32_t(total)));
}

}  // namespace pc
