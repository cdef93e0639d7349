#include "pc/pic.h"

#include "pc/cpu.h"
#include "pc/io_bus.h"
#include "pc/ports_and_modes.h"

namespace pc {

Pic::Pic(IoBus& io, Cpu& cpu, Deliver deliver) : io_(io), cpu_(cpu), deliver_(std::move(deliver)) {
    ports_ = io_.map(
        port::kPicCommand, 2,
        [this](uint16_t port) -> uint8_t {
            if (port == port::kPicMask) return imr_;
            return readIsr_ ? isr_ : irr_;
        },
        [this](uint16_t port, uint8_t v) {
            if (port == port::kPicMask) {
                imr_ = v;
                service();
            } else if ((v & 0xF8) == 0x60) {  // specific EOI
                endOfInterrupt(uint8_t(v & 7));
            } else if ((v & 0xE0) == 0x20) {  // non-specific EOI
                endOfInterrupt();
            } else if ((v & 0x98) == 0x08 && (v & 0x02)) {  // OCW3 with a register read
                readIsr_ = v & 0x01;
            }
        });
}

Pic::~Pic() = default;

void Pic::raise(uint8_t irq) {
    irr_ |= uint8_t(1u << (irq & 7));
    service();
}

void Pic::endOfInterrupt() {
    for (int i = 0; i < 8; ++i) {
        if (isr_ & (1u << i)) {
            isr_ &= uint8_t(~(1u << i));
            break;
        }
    }
    service();
}

void Pic::endOfInterrupt(uint8_t irq) {
    isr_ &= uint8_t(~(1u << (irq & 7)));
    service();
}

void Pic::service() {
    if (servicing_) return;
    servicing_ = true;
    // A handler may end the program (which unwinds through here); the controller
    // must not stay locked then.
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{servicing_};
    while (cpu_.interruptsEnabled()) {
        int chosen = -1;
        for (int i = 0; i < 8; ++i) {
            if (isr_ & (1u << i)) break;  // same or higher priority in service
            if ((irr_ & ~imr_) & (1u << i)) {
                chosen = i;
                break;
            }
        }
        if (chosen < 0) break;
        irr_ &= uint8_t(~(1u << chosen));
        isr_ |= uint8_t(1u << chosen);
        // The handler runs with interrupts off, as after an interrupt acknowledge;
        // its IRET restores the flag.
        cpu_.cli();
        deliver_(uint8_t(kFirstVector + chosen));
        cpu_.sti();
    }
}

}  // namespace pc
