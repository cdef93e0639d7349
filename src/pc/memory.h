// The 1 MiB real-mode address space.
//
// Functions: byte and word access by linear address or far pointer, block reads,
// writes, fills and the ascending copy. Addresses wrap at 1 MiB. Every byte that
// goes to or comes from the VGA's memory window (A0000h-BFFFFh) costs emulated
// time at the screen-memory bus speed (a copy inside that window pays for its
// read and its write); conventional memory costs nothing. Block operations that
// touch the window move time on every kBusSlice bytes, so what falls due during
// a long copy (a retrace, a key's interrupt) happens part way through it, as on
// the real bus.
//
// A watcher of screen memory (the VGA's beam) is told before bytes in the range
// it watches are written, and before any screen write once the clock has reached
// the instant it names; it moves both as the beam moves.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pc/clock.h"
#include "pc/far_ptr.h"
#include "pc/layout.h"

namespace pc {

class ScreenWatch {
public:
    // Screen memory [lin, lin + count) is about to be written.
    virtual void screenWrite(uint32_t lin, uint32_t count) = 0;

protected:
    ~ScreenWatch() = default;
};

class Memory {
public:
    static constexpr uint32_t kBusSlice = 64;

    Memory();

    uint8_t read8(uint32_t lin) {
        lin &= kAddressMask;
        if (isVga(lin)) chargeVga(1);
        return bytes_[lin];
    }
    void write8(uint32_t lin, uint8_t v) {
        lin &= kAddressMask;
        if (isVga(lin)) {
            chargeVga(1);
            noteWrite(lin, 1);
        }
        bytes_[lin] = v;
    }
    uint16_t read16(uint32_t lin);
    void write16(uint32_t lin, uint16_t v);
    uint32_t read32(uint32_t lin);
    void write32(uint32_t lin, uint32_t v);

    uint8_t read8(FarPtr p) { return read8(p.linear()); }
    void write8(FarPtr p, uint8_t v) { write8(p.linear(), v); }
    uint16_t read16(FarPtr p) { return read16(p.linear()); }
    void write16(FarPtr p, uint16_t v) { write16(p.linear(), v); }

    void readBlock(uint32_t lin, void* dst, uint32_t count);
    void writeBlock(uint32_t lin, const void* src, uint32_t count);
    void fill(uint32_t lin, uint8_t value, uint32_t count);
    // Copies `count` units of `unitBytes` (1 or 2) from src to dst in ascending
    // address order, each unit read before it is written: the result of a string
    // move with the direction flag clear, overlaps included.
    void moveAscending(uint32_t dst, uint32_t src, uint32_t count, uint32_t unitBytes);

    // Direct access for devices (no bus cost). The span must not wrap.
    uint8_t* raw(uint32_t lin) { return bytes_.data() + (lin & kAddressMask); }
    const uint8_t* raw(uint32_t lin) const { return bytes_.data() + (lin & kAddressMask); }

    // Screen-memory bus timing: picoseconds per byte moved over the VGA's bus.
    void setBusTiming(Clock* clock, int64_t psPerByte) {
        clock_ = clock;
        psPerByte_ = psPerByte;
    }
    uint64_t vgaBytesMoved() const { return vgaBytes_; }
    // Writes into the VGA's window so far, counted by bus access (a block in
    // one or more steps); raw() writes are not counted.
    uint64_t screenWrites() const { return screenWrites_; }

    // The screen-memory watcher (none: nullptr), the range [from, below) whose
    // writes it is told of, and the instant from which it is told of every one.
    void setScreenWatch(ScreenWatch* watch) { watch_ = watch; }
    void watchScreen(uint32_t from, uint32_t below, int64_t dueNs) {
        watchFrom_ = from;
        watchBelow_ = below;
        watchDueNs_ = dueNs;
    }

private:
    static bool isVga(uint32_t lin) { return lin >= layout::kVgaWindow && lin < layout::kVgaWindowEnd; }
    // Bytes of [lin, lin+count) that fall in the VGA window (the range may wrap).
    static uint32_t vgaOverlap(uint32_t lin, uint32_t count);
    bool timed() const { return clock_ && psPerByte_ > 0; }
    // Moves `count` bytes in slices: the screen watcher is told of a slice's
    // writes (watch), op(offset, n) moves bytes [offset, offset+n) of the block,
    // then the slice's bus traffic (cost bytes; perByte for each byte, when
    // that is the same all along, else -1) is charged. Slices between which
    // nothing can happen go in one step.
    template <class Fn>
    struct WriteWatch;
    template <class Watch, class Op, class Cost>
    void sliced(uint32_t count, uint32_t unitBytes, bool slowBus, int perByte, Watch watch, Op op, Cost cost);
    // Runs span(memory, offsetInBlock, n) over the pieces of [lin, lin+count),
    // in slices with their bus traffic charged.
    template <class Span>
    void blockOp(uint32_t lin, uint32_t count, bool writes, Span span);
    void chargeVga(uint64_t bytes) {
        vgaBytes_ += bytes;
        if (clock_ && psPerByte_ > 0 && bytes) clock_->charge(int64_t(bytes) * psPerByte_);
    }
    void noteWrite(uint32_t lin, uint32_t count);

    std::vector<uint8_t> bytes_;
    Clock* clock_ = nullptr;
    int64_t psPerByte_ = 0;
    uint64_t vgaBytes_ = 0, screenWrites_ = 0;
    ScreenWatch* watch_ = nullptr;
    uint32_t watchFrom_ = 0, watchBelow_ = 0;
    int64_t watchDueNs_ = INT64_MAX;
};

}  // namespace pc
