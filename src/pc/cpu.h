// The processor, as far as a program can observe it without running code: the
// FLAGS register (bits 12-15 behave as on the chosen processor class) and the
// interrupt-enable flag.
//
//   8086/8088: bits 12-15 always read 1
//   80286 (real mode): bits 12-15 always read 0
//   80386 and later: bits 12-14 keep what was written, bit 15 reads 0
#pragma once
#include <cstdint>
#include <functional>

namespace pc {

enum class CpuType { i8086, i286, i386 };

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

private:
    CpuType type_;
    uint16_t flags_ = 0x0202;
    std::function<void()> onSti_;
};

}  // namespace pc
