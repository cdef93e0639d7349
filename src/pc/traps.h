// Native routines reachable at real-mode addresses.
//
// The virtual PC runs no machine code. A native routine (a BIOS service, a driver
// entry point, a program's interrupt handler) is reached through a trap: the four
// bytes FEh 38h followed by a 16-bit routine number, written at the routine's
// address. A far call or an interrupt through a vector lands on such bytes and
// runs the routine registered under that number. Short, near and far jumps in
// front of a trap are followed, so a loaded image may open with a jump to its
// trap. Bytes that are none of these are code the machine cannot run.
#pragma once
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "pc/far_ptr.h"

namespace pc {

class Memory;

class Traps {
public:
    using Routine = std::function<void(Registers&)>;
    static constexpr uint8_t kTrapByte0 = 0xFE;
    static constexpr uint8_t kTrapByte1 = 0x38;

    // Keeps a routine installed; removing it when destroyed.
    class Handle {
    public:
        Handle() = default;
        Handle(Traps* owner, uint16_t id) : owner_(owner), id_(id) {}
        Handle(Handle&& o) noexcept : owner_(o.owner_), id_(o.id_), where_(o.where_) { o.owner_ = nullptr; }
        Handle& operator=(Handle&& o) noexcept;
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        ~Handle() { reset(); }
        void reset();
        // Leaves the routine installed for the machine's lifetime.
        FarPtr detach() {
            owner_ = nullptr;
            return where_;
        }
        uint16_t id() const { return id_; }
        FarPtr address() const { return where_; }
        void setAddress(FarPtr p) { where_ = p; }

    private:
        Traps* owner_ = nullptr;
        uint16_t id_ = 0;
        FarPtr where_{};
    };

    explicit Traps(Memory& memory) : memory_(memory) {}

    // A routine under a fixed number, for traps that live in images loaded from
    // files (a driver's entry).
    Handle install(uint16_t id, Routine routine);
    // A routine placed at the next free trap slot of a segment; the handle tells
    // where.
    Handle installIn(uint16_t segment, Routine routine);

    // Writes the trap bytes for `id` at an address.
    void writeTrap(uint32_t linear, uint16_t id);

    // Runs the code at `target`. False when no routine is there.
    bool call(FarPtr target, Registers& regs);
    // The routine number that `target` leads to, or -1.
    int resolve(FarPtr target) const;

    static constexpr uint16_t kFirstDynamicId = 0x1000;

private:
    Memory& memory_;
    std::unordered_map<uint16_t, Routine> routines_;
    std::unordered_map<uint16_t, uint16_t> nextSlot_;
    uint16_t nextId_ = kFirstDynamicId;
};

}  // namespace pc
