/*
 * Feeds queued bytes one at a time into a single output byte, driven by clock events. send() fills
 * the queue and schedules deliverNext(), which moves a byte to data_ and raises IRQ 1; reading the
 * data port frees the slot and schedules the next delivery.
 */
#include "pc/keyboard.h"

#include "pc/machine.h"
#include "pc/ports_and_modes.h"

namespace pc {

Keyboard::Keyboard(Machine& machine) : m_(machine) {
    dataPort_ = m_.io().map(
        port::kKeyboardData, 1,
        [this](uint16_t) {
            uint8_t v = data_;
            if (full_) {
                // Only the first read frees the slot; further reads return the same byte and
                // schedule nothing.
                full_ = false;
                if (!queue_.empty() && !m_.clock().pending(event_))
                    event_ = m_.clock().scheduleIn(
                        kByteGap, [this] { deliverNext(); }, "keyboard byte");
            }
            return v;
        },
        nullptr);
    portBPort_ = m_.io().map(
        port::kKeyboardPortB, 1, [this](uint16_t) { return portB_; }, [this](uint16_t, uint8_t v) { portB_ = v; });
    statusPort_ = m_.io().map(
        port::kKeyboardStatus, 1, [this](uint16_t) { return uint8_t(full_ ? 0x1D : 0x1C); }, nullptr);
}

// The pending event captures this, so it must not outlive the keyboard.
Keyboard::~Keyboard() { m_.clock().cancel(event_); }

void Keyboard::send(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) queue_.push_back(b);
    if (!full_ && !m_.clock().pending(event_))
        event_ = m_.clock().scheduleIn(
            0, [this] { deliverNext(); }, "keyboard byte");
}

void Keyboard::deliverNext() {
    if (queue_.empty()) return;
    if (full_) {
        // The last byte was never read; the controller keeps it and waits.
        event_ = m_.clock().scheduleIn(
            kByteGap, [this] { deliverNext(); }, "keyboard byte");
        return;
    }
    data_ = queue_.front();
    queue_.pop_front();
    full_ = true;
    fullSince_ = m_.clock().now();
    // Raised last, so that a handler finds the byte and the status already in place.
    m_.pic().raise(1);
}

}  // namespace pc
