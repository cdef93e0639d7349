#include "pc/cpu.h"

namespace pc {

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
