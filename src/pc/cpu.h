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
#include <exception>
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

    // The work of a loop whose steps nothing outside it looks at in between (a
    // decoder's): spend() gathers the steps' cycles and charges them in one
    // piece at the step that takes the clock to its next event, so every event
    // happens at the step it would with a charge a step. Before the loop looks
    // at the machine (calls a routine that may read the time or schedule
    // events), flush() charges what is gathered; so does the end of the scope.
    class Batch {
    public:
        explicit Batch(Cpu& cpu) : cpu_(cpu) { flush(); }
        // An event may end the run with an exception (the host stops or seeks);
        // leaving the scope then charges nothing more, so nothing runs or throws
        // while the exception passes.
        ~Batch() noexcept(false) {
            if (std::uncaught_exceptions() == uncaughtAtStart_) flush();
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        void spend(uint64_t cycles) {
            pendingPs_ += int64_t(cycles) * cpu_.psPerCycle_;
            if (pendingPs_ >= roomPs_) flush();
        }
        void flush();

    private:
        Cpu& cpu_;
        int64_t pendingPs_ = 0;
        int64_t roomPs_ = 0;  // the charge that reaches the next event
        int uncaughtAtStart_ = std::uncaught_exceptions();
    };

private:
    CpuType type_;
    Clock* clock_ = nullptr;
    double mhz_ = 0;
    int64_t psPerCycle_ = 0;
    uint16_t flags_ = 0x0202;
    std::function<void()> onSti_;
};

}  // namespace pc
