// The BIOS keyboard services.
//
// INT 09h (IRQ 1): reads the scan code from port 60h, acknowledges it through port
//   61h, keeps the shift state (0040:0017, keys held at 0040:0018 and 0040:0096),
//   puts the key's word (scan code, ASCII) into the 16-word buffer at 0040:001E
//   (head 0040:001A, tail 0040:001C; a full buffer drops the key), and sends EOI
//   to port 20h. The words are those of the AT BIOS's keyboard tables for the
//   plain key and with Shift, Ctrl or Alt (docs/keyboard.md); Caps Lock turns
//   letters over and Num Lock the keypad's keys into digits. Caps, Num and Scroll
//   Lock and Insert toggle their bits of 0040:0017 on the stroke that finds them
//   up; the lock keys store nothing. Digits typed on the keypad with Alt held give
//   the character of that code when Alt is let go (0040:0019 collects them). Grey
//   keys (E0h prefix) store E0h as ASCII (keypad Enter and / E0h as scan code).
//   The Pause key's sequence (E1h ...) is passed over. Ctrl-Break (Ctrl with
//   Break, E0h 46h, or with Scroll Lock) empties the buffer, sets bit 7 of
//   0040:0071, stores a zero word and calls INT 1Bh.
// INT 16h: AH=10h read a key (waits), AH=11h peek (ZF set when none), with the
//   words as stored (an ASCII of F0h, which marks codes of these functions
//   alone, read as 0). AH=00h/01h the same for the keys of the older keyboard:
//   grey keys read as their keypad counterparts (ASCII 0, keypad Enter 1C0Dh,
//   / 352Fh) and codes of the extended functions alone are dropped from the
//   buffer. AH=02h shift state; AH=12h shift state (AL) and keys held (AH).
// INT 1Bh: the default Ctrl-Break handler does nothing.
#pragma once
#include <cstdint>
#include <optional>

#include "pc/traps.h"
#include "pc/vector_hook.h"

namespace pc {

class Machine;

class BiosKeyboard {
public:
    explicit BiosKeyboard(Machine& machine);
    ~BiosKeyboard();
    BiosKeyboard(const BiosKeyboard&) = delete;
    BiosKeyboard& operator=(const BiosKeyboard&) = delete;

    // INT 16h functions 00h and 01h (10h and 11h when `extended`), for code
    // that calls them directly.
    uint16_t readKey(bool extended = false);
    std::optional<uint16_t> peekKey(bool extended = false);
    void flush();

    void int09(Registers& r);
    void int16(Registers& r);

private:
    bool push(uint16_t key);
    std::optional<uint16_t> peekRaw();
    std::optional<uint16_t> pop();
    // The word a key stores in the shift state `flags`; 0 for none.
    uint16_t codeFor(uint8_t make, bool grey, uint8_t flags) const;

    Machine& m_;
    bool extended_ = false;
    int pauseBytes_ = 0;
    VectorHook int09_, int16_, int1b_;
};

}  // namespace pc
