/*
 * Points an interrupt vector at a trap in the BIOS segment and puts the old vector back on
 * release.
 */
#include "pc/vector_hook.h"

#include "pc/machine.h"

namespace pc {

// The old vector is read in the initialiser list, before the body overwrites it.
VectorHook::VectorHook(Machine& machine, uint8_t vector, Traps::Routine routine)
    : machine_(&machine),
      vector_(vector),
      previous_(machine.getVector(vector)),
      routine_(machine.traps().installIn(layout::kBiosSeg, std::move(routine))) {
    machine.setVector(vector, routine_.address());
}

VectorHook::VectorHook(VectorHook&& o) noexcept
    : machine_(o.machine_), vector_(o.vector_), previous_(o.previous_), routine_(std::move(o.routine_)) {
    // With no machine, the emptied hook's destructor leaves the vector to its new owner.
    o.machine_ = nullptr;
}

VectorHook& VectorHook::operator=(VectorHook&& o) noexcept {
    if (this != &o) {
        reset();
        machine_ = o.machine_;
        vector_ = o.vector_;
        previous_ = o.previous_;
        routine_ = std::move(o.routine_);
        o.machine_ = nullptr;
    }
    return *this;
}

void VectorHook::reset() {
    if (machine_ && machine_->getVector(vector_) == routine_.address()) machine_->setVector(vector_, previous_);
    machine_ = nullptr;
    routine_.reset();
}

}  // namespace pc
