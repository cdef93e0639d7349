/*
 * Turns work into emulated time and shows FLAGS as the chosen processor class would. setTiming
 * fixes the length of a cycle in picoseconds; spendCycles charges the clock at once, while Batch
 * gathers a sum and charges it when the next event is reached.
 */
#include "pc/cpu.h"

#include <algorithm>
#include <cmath>

#include "pc/clock.h"

namespace pc {

double usualCpuMhz(CpuType type) {
    switch (type) {
        case CpuType::i8086: return 4.77;
        case CpuType::i286: return 12.0;
        case CpuType::i386: break;
    }
    return 33.0;
}

void Cpu::setTiming(Clock* clock, double mhz) {
    clock_ = clock;
    mhz_ = mhz > 0 ? mhz : 0;
    // At 33 MHz a cycle is 30303 ps. The floor of 1 keeps a huge rate from rounding to 0, which
    // means untimed.
    psPerCycle_ = clock && mhz_ > 0 ? std::max<int64_t>(1, std::llround(1e6 / mhz_)) : 0;
}

void Cpu::spendCycles(uint64_t cycles) {
    if (psPerCycle_ && cycles) clock_->charge(int64_t(cycles) * psPerCycle_);
}

void Cpu::Batch::flush() {
    if (!cpu_.psPerCycle_) return;
    // Taken before it is charged: an event the charge runs may throw.
    int64_t pending = pendingPs_;
    pendingPs_ = 0;
    if (pending) cpu_.clock_->charge(pending);
    Nanoseconds next = cpu_.clock_->nextEventTime();
    // Measured after the charge, because events it ran may have scheduled others.
    roomPs_ = next < 0 ? INT64_MAX : std::max<int64_t>(1, cpu_.clock_->chargeBefore(next));
}

uint16_t Cpu::readFlags() const {
    uint16_t f = uint16_t((flags_ & 0x0FD5) | 0x0002);
    switch (type_) {
        case CpuType::i8086: return uint16_t(f | 0xF000);
        case CpuType::i286: return f;
        case CpuType::i386: return uint16_t(f | (flags_ & 0x7000));
    }
    return f;
}

void Cpu::writeFlags(uint16_t value) {
    bool wasEnabled = interruptsEnabled();
    flags_ = value;
    if (!wasEnabled && interruptsEnabled() && onSti_) onSti_();
}

void Cpu::sti() {
    bool wasEnabled = interruptsEnabled();
    flags_ |= kInterruptFlag;
    if (!wasEnabled && onSti_) onSti_();
}

}  // namespace pc
