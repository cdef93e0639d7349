// The interrupt controller (master 8259, IRQ 0-7 on vectors 08h-0Fh).
//
// Ports: 20h command (20h = non-specific end of interrupt), 21h mask register.
// A raised line is delivered through its vector when interrupts are enabled, the
// line is unmasked and no interrupt of the same or higher priority is in service;
// otherwise it is held until that changes.
#pragma once
#include <cstdint>
#include <functional>

namespace pc {

class IoBus;
class Cpu;

class Pic {
public:
    using Deliver = std::function<void(uint8_t vector)>;

    Pic(IoBus& io, Cpu& cpu, Deliver deliver);
    ~Pic();
    Pic(const Pic&) = delete;
    Pic& operator=(const Pic&) = delete;

    void raise(uint8_t irq);
    void endOfInterrupt();
    // Delivers what is held, if it can be delivered now.
    void service();

    uint8_t inService() const { return isr_; }
    uint8_t requested() const { return irr_; }
    uint8_t mask() const { return imr_; }

private:
    IoBus& io_;
    Cpu& cpu_;
    Deliver deliver_;
    uint8_t irr_ = 0, isr_ = 0, imr_ = 0;
    bool servicing_ = false;
};

}  // namespace pc
