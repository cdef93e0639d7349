#include "pc/bios_keyboard.h"

#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/ports_and_modes.h"

namespace pc {

namespace {

// 0040:0017, the shift state.
constexpr uint8_t kShiftRight = 0x01, kShiftLeft = 0x02, kCtrlDown = 0x04, kAltDown = 0x08, kScrollOn = 0x10,
                  kNumOn = 0x20, kCapsOn = 0x40, kInsertOn = 0x80;
// 0040:0018, keys held: left Ctrl and Alt, and the lock keys (their bits in 17h
// are toggled only on the stroke that finds them up).
constexpr uint8_t kLeftCtrlHeld = 0x01, kLeftAltHeld = 0x02, kScrollHeld = 0x10, kNumHeld = 0x20, kCapsHeld = 0x40,
                  kInsertHeld = 0x80;
// 0040:0096, the enhanced keyboard's state: right Ctrl and Alt.
constexpr uint8_t kRightCtrlHeld = 0x04, kRightAltHeld = 0x08;
constexpr uint16_t kBdaHeld = 0x18, kBdaAltKeypad = 0x19, kBdaKeyboardState = 0x96;

// The BIOS's codes for the keys without the E0h prefix, by make code: the word
// INT 16h AH=10h returns (scan code, ASCII) with no modifier, with Shift, with
// Ctrl and with Alt, after the keyboard tables of the IBM PC AT technical
// reference and of the enhanced keyboard's BIOS as Ralf Brown's Interrupt List
// gives them (INT 16h, AH=00h and AH=10h). 0: the combination stores nothing.
// An ASCII byte of F0h marks a code that only the extended functions (AH=10h,
// 11h) return, as the BIOS stores them; scan codes above 84h are such codes too.
struct Codes {
    uint16_t plain, shift, ctrl, alt;
};
// clang-format off
constexpr Codes kCodes[] = {
    {0, 0, 0, 0},                               // 00
    {0x011B, 0x011B, 0x011B, 0x01F0},           // 01 Esc
    {0x0231, 0x0221, 0, 0x7800},                // 02 1 !
    {0x0332, 0x0340, 0x0300, 0x7900},           // 03 2 @
    {0x0433, 0x0423, 0, 0x7A00},                // 04 3 #
    {0x0534, 0x0524, 0, 0x7B00},                // 05 4 $
    {0x0635, 0x0625, 0, 0x7C00},                // 06 5 %
    {0x0736, 0x075E, 0x071E, 0x7D00},           // 07 6 ^
    {0x0837, 0x0826, 0, 0x7E00},                // 08 7 &
    {0x0938, 0x092A, 0, 0x7F00},                // 09 8 *
    {0x0A39, 0x0A28, 0, 0x8000},                // 0A 9 (
    {0x0B30, 0x0B29, 0, 0x8100},                // 0B 0 )
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200},           // 0C - _
    {0x0D3D, 0x0D2B, 0, 0x8300},                // 0D = +
    {0x0E08, 0x0E08, 0x0E7F, 0x0EF0},           // 0E Backspace
    {0x0F09, 0x0F00, 0x9400, 0xA500},           // 0F Tab
    {0x1071, 0x1051, 0x1011, 0x1000},           // 10 q
    {0x1177, 0x1157, 0x1117, 0x1100},           // 11 w
    {0x1265, 0x1245, 0x1205, 0x1200},           // 12 e
    {0x1372, 0x1352, 0x1312, 0x1300},           // 13 r
    {0x1474, 0x1454, 0x1414, 0x1400},           // 14 t
    {0x1579, 0x1559, 0x1519, 0x1500},           // 15 y
    {0x1675, 0x1655, 0x1615, 0x1600},           // 16 u
    {0x1769, 0x1749, 0x1709, 0x1700},           // 17 i
    {0x186F, 0x184F, 0x180F, 0x1800},           // 18 o
    {0x1970, 0x1950, 0x1910, 0x1900},           // 19 p
    {0x1A5B, 0x1A7B, 0x1A1B, 0x1AF0},           // 1A [ {
    {0x1B5D, 0x1B7D, 0x1B1D, 0x1BF0},           // 1B ] }
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1CF0},           // 1C Enter
    {0, 0, 0, 0},                               // 1D Ctrl
    {0x1E61, 0x1E41, 0x1E01, 0x1E00},           // 1E a
    {0x1F73, 0x1F53, 0x1F13, 0x1F00},           // 1F s
    {0x2064, 0x2044, 0x2004, 0x2000},           // 20 d
    {0x2166, 0x2146, 0x2106, 0x2100},           // 21 f
    {0x2267, 0x2247, 0x2207, 0x2200},           // 22 g
    {0x2368, 0x2348, 0x2308, 0x2300},           // 23 h
    {0x246A, 0x244A, 0x240A, 0x2400},           // 24 j
    {0x256B, 0x254B, 0x250B, 0x2500},           // 25 k
    {0x266C, 0x264C, 0x260C, 0x2600},           // 26 l
    {0x273B, 0x273A, 0, 0x27F0},                // 27 ; :
    {0x2827, 0x2822, 0, 0x28F0},                // 28 ' "
    {0x2960, 0x297E, 0, 0x29F0},                // 29 ` ~
    {0, 0, 0, 0},                               // 2A left Shift
    {0x2B5C, 0x2B7C, 0x2B1C, 0x2BF0},           // 2B \ |
    {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},           // 2C z
    {0x2D78, 0x2D58, 0x2D18, 0x2D00},           // 2D x
    {0x2E63, 0x2E43, 0x2E03, 0x2E00},           // 2E c
    {0x2F76, 0x2F56, 0x2F16, 0x2F00},           // 2F v
    {0x3062, 0x3042, 0x3002, 0x3000},           // 30 b
    {0x316E, 0x314E, 0x310E, 0x3100},           // 31 n
    {0x326D, 0x324D, 0x320D, 0x3200},           // 32 m
    {0x332C, 0x333C, 0, 0x33F0},                // 33 , <
    {0x342E, 0x343E, 0, 0x34F0},                // 34 . >
    {0x352F, 0x353F, 0, 0x35F0},                // 35 / ?
    {0, 0, 0, 0},                               // 36 right Shift
    {0x372A, 0x372A, 0x9600, 0x37F0},           // 37 keypad *
    {0, 0, 0, 0},                               // 38 Alt
    {0x3920, 0x3920, 0x3920, 0x3920},           // 39 Space
    {0, 0, 0, 0},                               // 3A Caps Lock
    {0x3B00, 0x5400, 0x5E00, 0x6800},           // 3B F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},           // 3C F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},           // 3D F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},           // 3E F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},           // 3F F5
    {0x4000, 0x5900, 0x6300, 0x6D00},           // 40 F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},           // 41 F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},           // 42 F8
    {0x4300, 0x5C00, 0x6600, 0x7000},           // 43 F9
    {0x4400, 0x5D00, 0x6700, 0x7100},           // 44 F10
    {0, 0, 0, 0},                               // 45 Num Lock
    {0, 0, 0, 0},                               // 46 Scroll Lock
    {0x4700, 0x4737, 0x7700, 0},                // 47 keypad 7 Home
    {0x4800, 0x4838, 0x8D00, 0},                // 48 keypad 8 Up
    {0x4900, 0x4939, 0x8400, 0},                // 49 keypad 9 PgUp
    {0x4A2D, 0x4A2D, 0x8E00, 0x4AF0},           // 4A keypad -
    {0x4B00, 0x4B34, 0x7300, 0},                // 4B keypad 4 Left
    {0x4CF0, 0x4C35, 0x8F00, 0},                // 4C keypad 5
    {0x4D00, 0x4D36, 0x7400, 0},                // 4D keypad 6 Right
    {0x4E2B, 0x4E2B, 0x9000, 0x4EF0},           // 4E keypad +
    {0x4F00, 0x4F31, 0x7500, 0},                // 4F keypad 1 End
    {0x5000, 0x5032, 0x9100, 0},                // 50 keypad 2 Down
    {0x5100, 0x5133, 0x7600, 0},                // 51 keypad 3 PgDn
    {0x5200, 0x5230, 0x9200, 0},                // 52 keypad 0 Ins
    {0x5300, 0x532E, 0x9300, 0},                // 53 keypad . Del
    {0, 0, 0, 0},                               // 54 SysRq
    {0, 0, 0, 0},                               // 55
    {0, 0, 0, 0},                               // 56
    {0x8500, 0x8700, 0x8900, 0x8B00},           // 57 F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},           // 58 F12
};
// clang-format on
constexpr uint8_t kCodeCount = sizeof kCodes / sizeof kCodes[0];

// The grey keys (sent after E0h): the navigation block as the keypad's cursor
// keys with E0h for ASCII, and their own Alt codes; Enter and / of the keypad.
struct GreyCodes {
    uint8_t make;
    uint16_t plain, ctrl, alt;
};
constexpr GreyCodes kGrey[] = {
    {0x47, 0x47E0, 0x77E0, 0x9700}, {0x48, 0x48E0, 0x8DE0, 0x9800}, {0x49, 0x49E0, 0x84E0, 0x9900},
    {0x4B, 0x4BE0, 0x73E0, 0x9B00}, {0x4D, 0x4DE0, 0x74E0, 0x9D00}, {0x4F, 0x4FE0, 0x75E0, 0x9F00},
    {0x50, 0x50E0, 0x91E0, 0xA000}, {0x51, 0x51E0, 0x76E0, 0xA100}, {0x52, 0x52E0, 0x92E0, 0xA200},
    {0x53, 0x53E0, 0x93E0, 0xA300}, {0x1C, 0xE00D, 0xE00A, 0xA600}, {0x35, 0xE02F, 0x9500, 0xA400},
};

constexpr uint8_t kExtendedOnlyAscii = 0xF0, kGreyAscii = 0xE0, kGreyScan = 0xE0;
constexpr uint8_t kLastStandardScan = 0x84;

bool isLetter(uint8_t make) {
    return (make >= 0x10 && make <= 0x19) || (make >= 0x1E && make <= 0x26) || (make >= 0x2C && make <= 0x32);
}
bool isKeypadDigit(uint8_t make) {
    return make >= 0x47 && make <= 0x53 && make != 0x4A && make != 0x4E && make != 0x53;
}
uint8_t keypadDigit(uint8_t make) {
    static const uint8_t digits[] = {7, 8, 9, 0, 4, 5, 6, 0, 1, 2, 3, 0};
    return make == 0x52 ? 0 : digits[make - 0x47];
}

// What INT 16h AH=00h/01h make of a stored word: grey keys read as their plain
// counterparts; codes of the extended functions alone are not theirs.
std::optional<uint16_t> standardForm(uint16_t key) {
    uint8_t scanCode = uint8_t(key >> 8), ascii = uint8_t(key);
    if (scanCode == kGreyScan) return uint16_t((ascii == '/' ? 0x3500 : 0x1C00) | ascii);
    if (ascii == kExtendedOnlyAscii && scanCode != 0) return std::nullopt;
    if (scanCode > kLastStandardScan) return std::nullopt;
    if (ascii == kGreyAscii && scanCode != 0) return uint16_t(key & 0xFF00);
    return key;
}

// What AH=10h/11h make of it: the marker of the extended codes is taken off.
uint16_t extendedForm(uint16_t key) {
    if (uint8_t(key) == kExtendedOnlyAscii && (key >> 8) != 0) return uint16_t(key & 0xFF00);
    return key;
}

}  // namespace

BiosKeyboard::BiosKeyboard(Machine& machine) : m_(machine) {
    uint8_t* bda = m_.memory().raw(layout::kBiosData);
    bda[layout::kBdaKeyHead] = layout::kBdaKeyBuffer;
    bda[layout::kBdaKeyTail] = layout::kBdaKeyBuffer;
    int09_ = VectorHook(m_, vector::kKeyboardIrq, [this](Registers& r) { int09(r); });
    int16_ = VectorHook(m_, vector::kKeyboardBios, [this](Registers& r) { int16(r); });
    int1b_ = VectorHook(m_, vector::kCtrlBreak, [](Registers&) {});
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

std::optional<uint16_t> BiosKeyboard::peekRaw() {
    Memory& mem = m_.memory();
    uint32_t bda = layout::kBiosData;
    uint16_t head = mem.read16(bda + layout::kBdaKeyHead), tail = mem.read16(bda + layout::kBdaKeyTail);
    if (head == tail) return std::nullopt;
    return mem.read16(bda + head);
}

std::optional<uint16_t> BiosKeyboard::pop() {
    auto key = peekRaw();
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

std::optional<uint16_t> BiosKeyboard::peekKey(bool extended) {
    for (;;) {
        auto key = peekRaw();
        if (!key) return key;
        if (extended) return extendedForm(*key);
        if (auto k = standardForm(*key)) return k;
        pop();  // a code the standard functions do not return is dropped
    }
}

uint16_t BiosKeyboard::readKey(bool extended) {
    for (;;) {
        if (auto key = peekKey(extended)) {
            pop();
            return *key;
        }
        m_.waitForInput();
    }
}

uint16_t BiosKeyboard::codeFor(uint8_t make, bool grey, uint8_t flags) const {
    bool shift = flags & (kShiftLeft | kShiftRight), ctrl = flags & kCtrlDown, alt = flags & kAltDown;
    if (grey) {
        for (const GreyCodes& g : kGrey)
            if (g.make == make) return alt ? g.alt : ctrl ? g.ctrl : g.plain;
        return 0;
    }
    if (make >= kCodeCount) return 0;
    const Codes& c = kCodes[make];
    if (alt) return c.alt;
    if (ctrl) return c.ctrl;
    bool shifted = shift;
    if (isLetter(make) && (flags & kCapsOn)) shifted = !shifted;
    if (make >= 0x47 && make <= 0x53 && make != 0x4A && make != 0x4E) {
        // The keypad: digits when Num Lock and Shift disagree, cursor keys otherwise.
        bool digits = bool(flags & kNumOn) != shift;
        return digits ? c.shift : c.plain;
    }
    return shifted ? c.shift : c.plain;
}

void BiosKeyboard::int09(Registers&) {
    IoBus& io = m_.io();
    Memory& mem = m_.memory();
    uint8_t code = io.in8(port::kKeyboardData);
    uint8_t b = io.in8(port::kKeyboardPortB);
    io.out8(port::kKeyboardPortB, uint8_t(b | portValue::kKeyboardAcknowledge));
    io.out8(port::kKeyboardPortB, b);

    uint8_t* bda = mem.raw(layout::kBiosData);
    uint8_t flags = bda[layout::kBdaShiftFlags];
    uint8_t held = bda[kBdaHeld];
    uint8_t state = bda[kBdaKeyboardState];
    bool grey = extended_;
    extended_ = false;
    auto set = [](uint8_t& byte, uint8_t bit, bool on) { byte = on ? uint8_t(byte | bit) : uint8_t(byte & ~bit); };
    if (pauseBytes_ > 0) {
        --pauseBytes_;  // the rest of the Pause key's sequence (E1h 1Dh 45h, E1h 9Dh C5h)
    } else if (code == scan::kExtended) {
        extended_ = true;
    } else if (code == 0xE1) {
        pauseBytes_ = 2;
    } else {
        bool released = code & scan::kBreakBit;
        uint8_t make = code & 0x7F;
        // A lock key toggles its state on the stroke that finds it up, and stores nothing.
        auto lockKey = [&](uint8_t onBit, uint8_t heldBit) {
            if (!released && !(held & heldBit)) flags ^= onBit;
            set(held, heldBit, !released);
        };
        if ((make == scan::kLeftShift || make == scan::kRightShift) && grey) {
            // The fake shifts that come with grey keys.
        } else if (make == scan::kLeftShift) {
            set(flags, kShiftLeft, !released);
        } else if (make == scan::kRightShift) {
            set(flags, kShiftRight, !released);
        } else if (make == scan::kCtrl) {
            set(grey ? state : held, grey ? kRightCtrlHeld : kLeftCtrlHeld, !released);
            set(flags, kCtrlDown, (held & kLeftCtrlHeld) || (state & kRightCtrlHeld));
        } else if (make == scan::kAlt) {
            set(grey ? state : held, grey ? kRightAltHeld : kLeftAltHeld, !released);
            bool down = (held & kLeftAltHeld) || (state & kRightAltHeld);
            set(flags, kAltDown, down);
            if (!down && bda[kBdaAltKeypad] != 0) {
                // A code typed on the keypad with Alt held goes in when Alt is let go.
                push(bda[kBdaAltKeypad]);
                bda[kBdaAltKeypad] = 0;
            }
        } else if (make == scan::kCapsLock && !grey) {
            lockKey(kCapsOn, kCapsHeld);
        } else if (make == scan::kNumLock && !grey) {
            lockKey(kNumOn, kNumHeld);
        } else if (make == scan::kScrollLock && !grey && (released || !(flags & kCtrlDown))) {
            lockKey(kScrollOn, kScrollHeld);
        } else if (released) {
            if (make == scan::kInsert) set(held, kInsertHeld, false);
        } else if (make == scan::kScrollLock && (flags & kCtrlDown)) {
            // Ctrl-Break: Ctrl with Break (E0h 46h) or with Scroll Lock.
            flush();
            bda[layout::kBdaBreakFlag] = 0x80;
            push(0x0000);
            Registers r;
            m_.interrupt(0x1B, r);
        } else if ((flags & kAltDown) && !grey && isKeypadDigit(make)) {
            bda[kBdaAltKeypad] = uint8_t(bda[kBdaAltKeypad] * 10 + keypadDigit(make));
        } else if (uint16_t key = codeFor(make, grey, flags)) {
            if ((key >> 8) == scan::kInsert && (uint8_t(key) == 0 || uint8_t(key) == kGreyAscii)) {
                // Insert toggles its state as it is stored.
                if (!(held & kInsertHeld)) flags ^= kInsertOn;
                set(held, kInsertHeld, true);
            }
            push(key);
        }
    }
    bda[layout::kBdaShiftFlags] = flags;
    bda[kBdaHeld] = held;
    bda[kBdaKeyboardState] = state;
    io.out8(port::kPicCommand, portValue::kEndOfInterrupt);
}

void BiosKeyboard::int16(Registers& r) {
    uint8_t* bda = m_.memory().raw(layout::kBiosData);
    switch (r.ah()) {
        case 0x00:
        case 0x10: r.ax = readKey(r.ah() == 0x10); break;
        case 0x01:
        case 0x11:
            if (auto key = peekKey(r.ah() == 0x11)) {
                r.ax = *key;
                r.setZero(false);
            } else {
                r.setZero(true);
            }
            break;
        case 0x02: r.setAl(bda[layout::kBdaShiftFlags]); break;
        case 0x12: {
            // AL the shift state; AH the keys held: left Ctrl, left Alt, right
            // Ctrl, right Alt, then Scroll, Num and Caps Lock.
            uint8_t held = bda[kBdaHeld], state = bda[kBdaKeyboardState];
            uint8_t ah = uint8_t((held & (kLeftCtrlHeld | kLeftAltHeld)) | (state & (kRightCtrlHeld | kRightAltHeld)) |
                                 (held & (kScrollHeld | kNumHeld | kCapsHeld)));
            r.setAl(bda[layout::kBdaShiftFlags]);
            r.setAh(ah);
            break;
        }
        default: break;
    }
}

}  // namespace pc
