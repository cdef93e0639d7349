#include "pc/memory.h"

#include <algorithm>

#include "pc/clock.h"

namespace pc {

Memory::Memory() : bytes_(kAddressSpace, 0) {}

uint32_t Memory::vgaOverlap(uint32_t lin, uint32_t count) {
    lin &= kAddressMask;
    if (count <= kAddressSpace - lin) {  // no wrap
        uint32_t lo = std::max(lin, layout::kVgaWindow), hi = std::min(lin + count, layout::kVgaWindowEnd);
        return hi > lo ? hi - lo : 0;
    }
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

template <class Watch, class Op, class Cost>
void Memory::sliced(uint32_t count, uint32_t unitBytes, bool slowBus, int perByte, Watch watch, Op op, Cost cost) {
    // Units of 1 or 2 bytes: a slice is kBusSlice bytes.
    uint32_t step = slowBus && timed() ? kBusSlice : std::max(count, unitBytes);
    for (uint32_t at = 0; at < count;) {
        uint32_t n = std::min(step, count - at);
        // Told first on its own when the watcher's instant has come (which the
        // telling moves on); otherwise together with the slices that join it.
        bool toldAlone = watch.writes && watch_ && clock_ && clock_->now() >= watchDueNs_;
        if (toldAlone) watch(at, n);
        uint32_t first = toldAlone ? n : 0;
        uint64_t bytes = perByte >= 0 ? uint64_t(n) * uint64_t(perByte) : cost(at, n);
        if (n < count - at) {
            // The slices after it go with it as long as nothing can happen in
            // between: while the clock stays before the next event and, for a
            // write the watcher may be told of, before the watcher's instant.
            Nanoseconds next = clock_->nextEventTime();
            Nanoseconds limit = next < 0 ? INT64_MAX : next;
            if (watch_ && watch.writes) limit = std::min(limit, watchDueNs_);
            int64_t room = clock_->chargeBefore(limit);
            if (perByte > 0) {
                // Slice j + 1 joins while the j before it cost less than the
                // room: all of them, mostly (the slices are kBusSlice bytes).
                uint32_t rest = count - at;
                uint64_t beforeLast = (rest - 1) / kBusSlice * kBusSlice;
                int64_t bytePs = int64_t(perByte) * psPerByte_;
                if (int64_t(beforeLast) * bytePs < room) {
                    n = rest;
                } else {
                    uint64_t joining = room > 0 ? uint64_t(room - 1) / uint64_t(kBusSlice * bytePs) : 0;
                    n = uint32_t(std::min<uint64_t>(rest, (joining + 1) * kBusSlice));
                }
                bytes = uint64_t(n) * uint64_t(perByte);
            } else {
                while (n < count - at && int64_t(bytes) * psPerByte_ < room) {
                    uint32_t more = std::min(step, count - at - n);
                    bytes += cost(at + n, more);
                    n += more;
                }
            }
        }
        if (n > first) watch(at + first, n - first);
        op(at, n);
        chargeVga(bytes);
        at += n;
    }
}

void Memory::noteWrite(uint32_t lin, uint32_t count) {
    ++screenWrites_;
    if (!watch_) return;
    bool inRange = lin < watchBelow_ && lin + count > watchFrom_;
    if (inRange || (clock_ && clock_->now() >= watchDueNs_)) watch_->screenWrite(lin, count);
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

// Tells the screen watcher of the writes of a slice; `writes` says whether
// there are any.
template <class Fn>
struct Memory::WriteWatch {
    bool writes;
    Fn fn;
    void operator()(uint32_t at, uint32_t n) const {
        if (writes) fn(at, n);
    }
};

template <class Span>
void Memory::blockOp(uint32_t lin, uint32_t count, bool writes, Span span) {
    lin &= kAddressMask;
    uint32_t screenBytes = vgaOverlap(lin, count);
    bool slowBus = screenBytes > 0;
    auto note = [&](uint32_t at, uint32_t n) { noteWrite((lin + at) & kAddressMask, n); };
    sliced(
        count, 1, slowBus,
        screenBytes == count ? 1
        : screenBytes == 0   ? 0
                             : -1,
        WriteWatch<decltype(note)>{writes && slowBus, note},
        [&](uint32_t at, uint32_t n) {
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
    uint32_t fromScreen = vgaOverlap(src, total), toScreen = vgaOverlap(dst, total);
    bool slowBus = fromScreen > 0 || toScreen > 0;
    // Each end wholly in screen memory or wholly outside: the same cost a byte.
    int perByte = (fromScreen == 0 || fromScreen == total) && (toScreen == 0 || toScreen == total)
                      ? (fromScreen == total) + (toScreen == total)
                      : -1;
    auto note = [&](uint32_t at, uint32_t n) { noteWrite((dst + at) & kAddressMask, n); };
    sliced(
        total, unitBytes, slowBus, perByte, WriteWatch<decltype(note)>{toScreen > 0, note},
        [&](uint32_t at, uint32_t n) {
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
