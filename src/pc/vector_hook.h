// An interrupt vector hooked by a native routine for as long as the hook lives:
// the vector it found is kept, the vector leads to the routine, and when the hook
// is destroyed the kept vector goes back (if the vector still leads to the
// routine; a program that hooked it later keeps its own) and the routine goes.
#pragma once
#include <cstdint>

#include "pc/far_ptr.h"
#include "pc/traps.h"

namespace pc {

class Machine;

class VectorHook {
public:
    VectorHook() = default;
    // The routine is placed in the BIOS segment.
    VectorHook(Machine& machine, uint8_t vector, Traps::Routine routine);
    VectorHook(VectorHook&& o) noexcept;
    VectorHook& operator=(VectorHook&& o) noexcept;
    VectorHook(const VectorHook&) = delete;
    VectorHook& operator=(const VectorHook&) = delete;
    ~VectorHook() { reset(); }
    void reset();

    FarPtr address() const { return routine_.address(); }
    FarPtr previous() const { return previous_; }

private:
    Machine* machine_ = nullptr;
    uint8_t vector_ = 0;
    FarPtr previous_{};
    Traps::Handle routine_;
};

}  // namespace pc
