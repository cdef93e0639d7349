#include "pc/crt.h"

#include <algorithm>

#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/ports_and_modes.h"

namespace pc {

Crt::Crt(Machine& machine) : m_(machine) {
    int1b_ = VectorHook(m_, vector::kCtrlBreak, [this](Registers&) { break_ = true; });
    loadCursor();
    attr_ = m_.memory().raw(layout::kTextBuffer)[(row_ * kColumns + col_) * 2 + 1];
}

Crt::~Crt() = default;

void Crt::checkBreak() {
    if (!break_) return;
    break_ = false;
    m_.biosKeyboard().flush();
    pendingScan_ = -1;
    loadCursor();
    put('^');
    put('C');
    put('\r');
    put('\n');
    syncCursor();
    m_.exit(255);
}

void Crt::syncCursor() { m_.vga().setCursor(uint8_t(col_), uint8_t(row_)); }

void Crt::loadCursor() {
    // The BIOS keeps the cursor; a mode switch or another writer may have moved it.
    col_ = std::min<int>(m_.vga().cursorColumn(), kColumns - 1);
    row_ = std::min<int>(m_.vga().cursorRow(), kRows - 1);
}

void Crt::clrScr() {
    Memory& mem = m_.memory();
    for (int i = 0; i < kColumns * kRows; ++i) mem.write16(layout::kTextBuffer + i * 2, uint16_t(0x20 | (attr_ << 8)));
    col_ = row_ = 0;
    syncCursor();
}

void Crt::textColor(uint8_t colour) {
    attr_ = uint8_t((attr_ & 0x70) | (colour & 0x8F) | ((colour & 0x10) ? 0x80 : 0));
}

void Crt::textBackground(uint8_t colour) { attr_ = uint8_t((attr_ & 0x8F) | ((colour & 7) << 4)); }

void Crt::gotoXY(int column, int row) {
    if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
    col_ = column - 1;
    row_ = row - 1;
    syncCursor();
}

int Crt::whereX() const { return std::min<int>(m_.vga().cursorColumn(), kColumns - 1) + 1; }
int Crt::whereY() const { return std::min<int>(m_.vga().cursorRow(), kRows - 1) + 1; }

void Crt::scrollUp() {
    Memory& mem = m_.memory();
    mem.moveAscending(layout::kTextBuffer, layout::kTextBuffer + kColumns * 2, (kRows - 1) * kColumns, 2);
    for (int c = 0; c < kColumns; ++c)
        mem.write16(layout::kTextBuffer + ((kRows - 1) * kColumns + c) * 2, uint16_t(0x20 | (attr_ << 8)));
}

void Crt::lineFeed() {
    if (++row_ >= kRows) {
        row_ = kRows - 1;
        scrollUp();
    }
}

void Crt::put(char c) { put(c, attr_); }

void Crt::put(char c, uint8_t attr) {
    if (c == 7) {
        ++bells_;
        return;
    }
    if (m_.vga().mode() != videoMode::kText) {
        // In a graphics mode the characters go through the video BIOS, which
        // draws them; it keeps the cursor.
        Registers r;
        r.setAh(0x0E);
        r.setAl(uint8_t(c));
        r.bx = uint16_t(attr & 0x0F);
        m_.interrupt(0x10, r);
        loadCursor();
        return;
    }
    switch (c) {
        case 8:
            if (col_ > 0) --col_;
            return;
        case 10: lineFeed(); return;
        case 13: col_ = 0; return;
        default: break;
    }
    m_.memory().write16(layout::kTextBuffer + (row_ * kColumns + col_) * 2, uint16_t(uint8_t(c) | (attr << 8)));
    if (++col_ >= kColumns) {
        col_ = 0;
        lineFeed();
    }
}

void Crt::write(std::string_view text) {
    checkBreak();
    loadCursor();
    for (char c : text) put(c);
    syncCursor();
}

void Crt::writeChar(char c) { write(std::string_view(&c, 1)); }

void Crt::writeNumber(uint32_t value) { write(std::to_string(value)); }

void Crt::writeLn(std::string_view text) {
    write(text);
    write("\r\n");
}

void Crt::writeLnUnchecked(std::string_view text) {
    // DOS's console writes in the attribute it finds in text mode, and in
    // colour 7 through the BIOS in a graphics mode.
    uint8_t attr = m_.vga().mode() == videoMode::kText ? attr_ : kDosColour;
    loadCursor();
    for (char c : text) put(c, attr);
    put('\r', attr);
    put('\n', attr);
    syncCursor();
}

void Crt::insLine() {
    checkBreak();
    loadCursor();
    Memory& mem = m_.memory();
    // Move rows row_..23 down by one, from the bottom up.
    for (int r = kRows - 1; r > row_; --r)
        for (int c = 0; c < kColumns; ++c)
            mem.write16(layout::kTextBuffer + (r * kColumns + c) * 2,
                        mem.read16(layout::kTextBuffer + ((r - 1) * kColumns + c) * 2));
    for (int c = 0; c < kColumns; ++c)
        mem.write16(layout::kTextBuffer + (row_ * kColumns + c) * 2, uint16_t(0x20 | (attr_ << 8)));
}

void Crt::delay(uint32_t ms) { m_.clock().advanceBy(Nanoseconds(ms) * kNsPerMs); }

char Crt::readKey() {
    checkBreak();
    if (pendingScan_ >= 0) {
        char c = char(pendingScan_);
        pendingScan_ = -1;
        return c;
    }
    Registers r;
    r.setAh(0x00);
    m_.interrupt(0x16, r);
    checkBreak();
    if (r.al() == 0) pendingScan_ = r.ah();
    return char(r.al());
}

bool Crt::keyPressed() {
    if (pendingScan_ >= 0) return true;
    Registers r;
    r.setAh(0x01);
    m_.interrupt(0x16, r);
    return !r.zero();
}

std::string Crt::readLn() {
    std::string line;
    for (;;) {
        char c = readKey();
        if (c == 0) {
            readKey();  // extended keys do not edit the line
            continue;
        }
        if (c == '\r') {
            write("\r\n");
            return line;
        }
        if (c == '\b') {
            if (!line.empty()) {
                line.pop_back();
                write("\b \b");
            }
            continue;
        }
        if (uint8_t(c) < 0x20) continue;
        if (line.size() < kMaxLine) {
            line.push_back(c);
            writeChar(c);
        }
    }
}

}  // namespace pc
