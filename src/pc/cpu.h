// The processor, as far as a program can observe it without running code: the
// FLAGS register (bits 12-15 behave as on the chosen processor class), the
// interrupt-enable flag, and the time its work takes.
//
//   8086/8088: bits 12-15 always read 1
//   80286 (real mode): bits 12-15 always read 0
//   80386 and later: bits 12-14 keep what was written, bit 15 reads 0
//
// Time: code that does work the virtual PC does not run instruction by
// instruction (a decoder's loop, a driver's copy) says how many clock cycles it
// took, and the clock moves on by cycles / clock rate. At a clock rate of 0 work
// takes no time (docs/time-model.md).
#pragma once
#include <cstdint>
#include <functional>

namespace pc {

class Clock;

enum class CpuType { i8086, i286, i386 };

// The clock rate a processor of the class usually had: 4.77 MHz for an 8086, 12
// for a 286, 33 for a 386DX.
double usualCpuMhz(CpuType type);

class Cpu {
public:
    static constexpr uint16_t kInterruptFlag = 0x0200;

    explicit Cpu(CpuType type = CpuType::i386) : type_(type) {}
    CpuType type() const { return type_; }

    // PUSHF: the FLAGS register as the processor shows it.
    uint16_t readFlags() const;
    // POPF: writes FLAGS; the processor keeps of bits 12-15 what it can.
    void writeFlags(uint16_t value);

    bool interruptsEnabled() const { return flags_ & kInterruptFlag; }
    void cli() { flags_ &= ~kInterruptFlag; }
    void sti();

    // Told when interrupts are enabled again, so that held IRQs can be delivered.
    void setOnInterruptsEnabled(std::function<void()> fn) { onSti_ = std::move(fn); }

    // The clock that the processor's work moves, at `mhz` (0: work is free).
    void setTiming(Clock* clock, double mhz);
    double mhz() const { return mhz_; }
    bool timed() const { return psPerCycle_ > 0; }
    // `cycles` clock cycles of work: emulated time moves on by their length.
    void spendCycles(uint64_t cycles);

private:
    CpuType type_;
    Clock* clock_ = nullptr;
    double mhz_ = 0;
    int64_t psPerCycle_ = 0;
    uint16_t flags_ = 0x0202;
    std::function<void()> onSti_;
};

}  // namespace pc
