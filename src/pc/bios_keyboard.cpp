#include "pc/bios_keyboard.h"

#include "pc/key_layout.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr uint8_t kShiftRight = 0x01, kShiftLeft = 0x02, kCtrlDown = 0x04, kAltDown = 0x08;

}  // namespace

BiosKeyboard::BiosKeyboard(Machine& machine) : m_(machine) {
    uint8_t* bda = m_.memory().raw(layout::kBiosData);
    bda[layout::kBdaKeyHead] = layout::kBdaKeyBuffer;
    bda[layout::kBdaKeyTail] = layout::kBdaKeyBuffer;
    int09_ = VectorHook(m_, 0x09, [this](Registers& r) { int09(r); });
    int16_ = VectorHook(m_, 0x16, [this](Registers& r) { int16(r); });
    int1b_ = VectorHook(m_, 0x1B, [](Registers&) {});
}

BiosKeyboard::~BiosKeyboard() = default;

bool BiosKeyboard::push(uint16_t key) {
    Memory& mem = m_.memory();
    uint32_t bda = layout::kBiosData;
    uint16_t head = mem.read16(bda + layout::kBdaKeyHead), tail = mem.read16(bda + layout::kBdaKeyTail);
    uint16_t next = uint16_t(tail + 2);
    if (next >= layout::kBdaKeyBufferEnd) next = layout::kBdaKeyBuffer;
    if (next == head) return false;  // full: the key is lost
    mem.write16(bda + tail, key);
    mem.write16(bda + layout::kBdaKeyTail, next);
    return true;
}

std::optional<uint16_t> BiosKeyboard::peekKey() {
    Memory& mem = m_.memory();
    uint32_t bda = layout::kBiosData;
    uint16_t head = mem.read16(bda + layout::kBdaKeyHead), tail = mem.read16(bda + layout::kBdaKeyTail);
    if (head == tail) return std::nullopt;
    return mem.read16(bda + head);
}

std::optional<uint16_t> BiosKeyboard::pop() {
    auto key = peekKey();
    if (!key) return key;
    Memory& mem = m_.memory();
    uint32_t bda = layout::kBiosData;
    uint16_t head = uint16_t(mem.read16(bda + layout::kBdaKeyHead) + 2);
    if (head >= layout::kBdaKeyBufferEnd) head = layout::kBdaKeyBuffer;
    mem.write16(bda + layout::kBdaKeyHead, head);
    return key;
}

void BiosKeyboard::flush() {
    Memory& mem = m_.memory();
    uint32_t bda = layout::kBiosData;
    mem.write16(bda + layout::kBdaKeyHead, mem.read16(bda + layout::kBdaKeyTail));
}

uint16_t BiosKeyboard::readKey() {
    for (;;) {
        if (auto key = pop()) return *key;
        m_.waitForInput();
    }
}

void BiosKeyboard::int09(Registers&) {
    IoBus& io = m_.io();
    Memory& mem = m_.memory();
    uint8_t code = io.in8(0x60);
    uint8_t b = io.in8(0x61);
    io.out8(0x61, uint8_t(b | 0x80));
    io.out8(0x61, b);

    uint32_t flagsAt = layout::kBiosData + layout::kBdaShiftFlags;
    uint8_t flags = mem.read8(flagsAt);
    bool ext = extended_;
    extended_ = false;
    if (code == scan::kExtended) {
        extended_ = true;
    } else if (code == 0xE1) {
        // Pause sequence: ignored.
    } else {
        bool released = code & scan::kBreakBit;
        uint8_t make = code & 0x7F;
        auto setFlag = [&](uint8_t bit, bool on) { flags = on ? uint8_t(flags | bit) : uint8_t(flags & ~bit); };
        if (make == scan::kLeftShift && !ext) setFlag(kShiftLeft, !released);
        else if (make == scan::kRightShift && !ext) setFlag(kShiftRight, !released);
        else if (make == scan::kCtrl) setFlag(kCtrlDown, !released);
        else if (make == scan::kAlt) setFlag(kAltDown, !released);
        else if (!released) {
            bool ctrl = flags & kCtrlDown;
            bool shift = flags & (kShiftLeft | kShiftRight);
            bool alt = flags & kAltDown;
            if (make == scan::kScrollLock && ctrl) {
                // Ctrl-Break.
                flush();
                mem.write8(layout::kBiosData + layout::kBdaBreakFlag, 0x80);
                push(0x0000);
                Registers r;
                m_.interrupt(0x1B, r);
            } else if (ext && (make == 0x2A || make == 0x36)) {
                // Fake shifts that accompany grey keys.
            } else if (ext && make == scan::kEnter) {
                push(uint16_t((scan::kEnter << 8) | 0x0D));
            } else if (ext && make == 0x35) {
                push(uint16_t((0x35 << 8) | '/'));
            } else if (ext) {
                push(uint16_t(make << 8));
            } else if (alt) {
                push(uint16_t(make << 8));
            } else {
                uint8_t ascii = asciiForMakeCode(make, shift, ctrl);
                if (make < 0x3A || ascii) push(uint16_t((make << 8) | ascii));
                else push(uint16_t(make << 8));  // function keys, keypad: AL = 0
            }
        }
    }
    mem.write8(flagsAt, flags);
    io.out8(0x20, 0x20);
}

void BiosKeyboard::int16(Registers& r) {
    switch (r.ah()) {
        case 0x00:
        case 0x10: r.ax = readKey(); break;
        case 0x01:
        case 0x11:
            if (auto key = peekKey()) {
                r.ax = *key;
                r.setZero(false);
            } else {
                r.setZero(true);
            }
            break;
        case 0x02: r.setAl(m_.memory().read8(layout::kBiosData + layout::kBdaShiftFlags)); break;
        default: break;
    }
}

}  // namespace pc
