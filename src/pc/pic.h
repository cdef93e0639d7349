// The interrupt controller (master 8259, IRQ 0-7 on vectors 08h-0Fh).
//
// Ports:
//   20h  write: 20h non-specific end of interrupt (ends the highest-priority
//        interrupt in service), 60h-67h specific end of interrupt for IRQ 0-7,
//        0Ah/0Bh select what a read of 20h gives (requests / in service)
//        read: the request register (or the in-service register after 0Bh)
//   21h  the mask register (a set bit holds that line back)
// A raised line is delivered through its vector when interrupts are enabled, the
// line is unmasked and no interrupt of the same or higher priority is in service;
// otherwise it is held until that changes (an STI, an end of interrupt, a new
// mask). A handler runs with interrupts disabled; its return enables them again.
// Until it sends an end of interrupt, its own line and the lower ones stay held.
#pragma once
#include <cstdint>
#include <functional>

#include "pc/io_bus.h"

namespace pc {

class IoBus;
class Cpu;

class Pic {
public:
    using Deliver = std::function<void(uint8_t vector)>;
    static constexpr uint8_t kFirstVector = 0x08;

    Pic(IoBus& io, Cpu& cpu, Deliver deliver);
    ~Pic();
    Pic(const Pic&) = delete;
    Pic& operator=(const Pic&) = delete;

    void raise(uint8_t irq);
    void endOfInterrupt();
    void endOfInterrupt(uint8_t irq);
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
    bool readIsr_ = false;
    bool servicing_ = false;
    IoBus::PortRange ports_;
};

}  // namespace pc
