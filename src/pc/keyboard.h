// The keyboard and its controller.
//
// Ports:
//   60h  read: the scan code byte last sent by the keyboard
//   61h  system control port B; setting then clearing bit 7 acknowledges the byte
//   64h  read: status, bit 0 set while a byte waits at port 60h
// The keyboard sends set-1 scan codes: make code when a key goes down, make code
// + 80h when it comes up, E0h in front of both for the grey keys and keypad Enter.
// Each byte raises IRQ 1; the next byte follows 1 ms after port 60h was read. A
// byte that nobody reads stays at port 60h and holds back the ones behind it.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "pc/clock.h"
#include "pc/io_bus.h"

namespace pc {

class Machine;

class Keyboard {
public:
    static constexpr Nanoseconds kByteGap = kNsPerMs;

    explicit Keyboard(Machine& machine);
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // Queues bytes to be sent, starting now.
    void send(const std::vector<uint8_t>& bytes);
    bool idle() const { return queue_.empty() && !full_; }
    // How long the byte at port 60h has waited unread at `now` (0 when none waits).
    Nanoseconds unreadFor(Nanoseconds now) const { return full_ ? now - fullSince_ : 0; }

private:
    void deliverNext();

    Machine& m_;
    std::deque<uint8_t> queue_;
    uint8_t data_ = 0;
    uint8_t portB_ = 0;
    bool full_ = false;
    Nanoseconds fullSince_ = 0;
    Clock::EventId event_ = 0;
    IoBus::PortRange dataPort_, portBPort_, statusPort_;
};

// Scan codes (set 1) of the keys a program here cares about.
namespace scan {
inline constexpr uint8_t kEsc = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C, kCtrl = 0x1D, kLeftShift = 0x2A,
                         kRightShift = 0x36, kAlt = 0x38, kSpace = 0x39, kCapsLock = 0x3A, kUp = 0x48, kLeft = 0x4B,
                         kRight = 0x4D, kDown = 0x50, kNumLock = 0x45, kScrollLock = 0x46, kInsert = 0x52,
                         kExtended = 0xE0, kBreakBit = 0x80;
}

}  // namespace pc
