// The BIOS keyboard services.
//
// INT 09h (IRQ 1): reads the scan code from port 60h, acknowledges it through port
//   61h, keeps the shift state (0040:0017), puts ASCII code and scan code into the
//   16-word buffer at 0040:001E (head 0040:001A, tail 0040:001C; a full buffer
//   drops the key), and sends EOI to port 20h. Grey keys (E0h prefix) are stored
//   as their plain counterparts, keypad Enter as Enter; with Alt down a key reads
//   with ASCII 0. Ctrl-Break (Ctrl with Break, E0h 46h, or with Scroll Lock)
//   empties the buffer, sets bit 7 of 0040:0071, stores a zero word and calls
//   INT 1Bh.
// INT 16h: AH=00h/10h read a key (waits), AH=01h/11h peek (ZF set when none),
//   AH=02h shift state. Cursor and function keys read with AL = 0.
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

    // INT 16h functions 00h and 01h, for code that calls them directly.
    uint16_t readKey();
    std::optional<uint16_t> peekKey();
    void flush();

    void int09(Registers& r);
    void int16(Registers& r);


private:
    bool push(uint16_t key);
    std::optional<uint16_t> pop();

    Machine& m_;
    bool extended_ = false;
    VectorHook int09_, int16_, int1b_;
};

}  // namespace pc
