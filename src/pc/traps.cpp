/*
 * Keeps native routines in a map by number and finds them again by reading trap bytes in the
 * machine's memory. installIn() writes a trap and registers its routine, call() follows the target
 * through resolve() and runs what it finds, and a Handle erases its map entry when it goes. The
 * trap bytes themselves stay in memory.
 */
#include "pc/traps.h"

#include "pc/memory.h"

namespace pc {

Traps::Handle& Traps::Handle::operator=(Handle&& o) noexcept {
    if (this != &o) {
        reset();
        owner_ = o.owner_;
        id_ = o.id_;
        where_ = o.where_;
        o.owner_ = nullptr;
    }
    return *this;
}

void Traps::Handle::reset() {
    if (owner_) owner_->routines_.erase(id_);
    owner_ = nullptr;
}

Traps::Handle Traps::install(uint16_t id, Routine routine) {
    routines_[id] = std::move(routine);
    return Handle(this, id);
}

Traps::Handle Traps::installIn(uint16_t segment, Routine routine) {
    uint16_t& slot = nextSlot_[segment];
    // A segment not used before reads as 0, so its first trap goes to offset 0100h and the next to
    // 0104h.
    if (slot == 0) slot = 0x0100;
    FarPtr where{segment, slot};
    slot = uint16_t(slot + 4);
    uint16_t id = nextId_++;
    writeTrap(where.linear(), id);
    routines_[id] = std::move(routine);
    Handle h(this, id);
    h.setAddress(where);
    return h;
}

void Traps::writeTrap(uint32_t linear, uint16_t id) {
    uint8_t* p = memory_.raw(0);
    p[linear & kAddressMask] = kTrapByte0;
    p[(linear + 1) & kAddressMask] = kTrapByte1;
    p[(linear + 2) & kAddressMask] = uint8_t(id);
    p[(linear + 3) & kAddressMask] = uint8_t(id >> 8);
}

int Traps::resolve(FarPtr target) const {
    const uint8_t* m = memory_.raw(0);
    auto at = [&](FarPtr p, uint16_t k) { return m[(p.linear() + k) & kAddressMask]; };
    // Jumps can form a loop (EB FE leads to itself), so the search gives up after eight steps.
    for (int hop = 0; hop < 8; ++hop) {
        uint8_t op = at(target, 0);
        if (op == kTrapByte0 && at(target, 1) == kTrapByte1) {
            uint16_t id = uint16_t(at(target, 2) | (at(target, 3) << 8));
            return routines_.count(id) ? id : -1;
        }
        if (op == 0xEB) {  // short jump
            // The displacement counts from the end of the two-byte jump and the offset wraps
            // within the segment: EB 03 at 0100h leads to 0105h.
            target.off = uint16_t(target.off + 2 + int8_t(at(target, 1)));
        } else if (op == 0xE9) {  // near jump
            target.off = uint16_t(target.off + 3 + int16_t(at(target, 1) | (at(target, 2) << 8)));
        } else if (op == 0xEA) {  // far jump
            target =
                FarPtr{uint16_t(at(target, 3) | (at(target, 4) << 8)), uint16_t(at(target, 1) | (at(target, 2) << 8))};
        } else {
            return -1;
        }
    }
    return -1;
}

bool Traps::call(FarPtr target, Registers& regs) {
    int id = resolve(target);
    if (id < 0) return false;
    // Copy: a routine may remove itself while it runs.
    Routine r = routines_.at(uint16_t(id));
    r(regs);
    return true;
}

}  // namespace pc
