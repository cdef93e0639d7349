/*
 * Keeps the current machine in one module pointer. Attachments must end in reverse order, since
 * each destructor restores what its constructor found.
 */
#include "show/base/machine_access.h"

#include <stdexcept>

namespace show {

namespace {
pc::Machine* current = nullptr;
}

pc::Machine& machine() {
    if (!current) throw std::logic_error("no machine attached to the program");
    return *current;
}

MachineAttachment::MachineAttachment(pc::Machine& m) : previous_(current) { current = &m; }

MachineAttachment::~MachineAttachment() { current = previous_; }

}  // namespace show
