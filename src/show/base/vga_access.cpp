/*
 * Drives the VGA through its ports where timing matters and through BIOS interrupt 10h elsewhere.
 * Mode changes and palette writes first wait for the start of a vertical retrace. Palettes pass as
 * 768 bytes at a far address, and block copies work on the machine's memory.
 */
#include "show/base/vga_access.h"

#include "show/base/machine_access.h"
#include "pc/ports_and_modes.h"

namespace show {

namespace {
constexpr uint16_t kInputStatus = pc::port::kInputStatus, kDacWriteIndex = pc::port::kDacWriteIndex,
                   kDacData = pc::port::kDacData;
constexpr uint8_t kRetraceBit = 0x08;
}  // namespace

void waitRetrace() {
    pc::IoBus& io = machine().io();
    // Lets a retrace already under way run out, so that the second loop returns at the start of
    // the next one.
    while (io.in8(kInputStatus) & kRetraceBit) {
    }
    while (!(io.in8(kInputStatus) & kRetraceBit)) {
    }
}

void setVideoMode(uint8_t mode) {
    waitRetrace();
    pc::Registers r;
    r.ax = mode;  // AH = 00h
    machine().interrupt(0x10, r);
}

void writePalette(pc::FarPtr palette) {
    waitRetrace();
    pc::Machine& m = machine();
    pc::IoBus& io = m.io();
    // Keeps interrupt handlers out between the index and the last data byte; interrupts are on
    // afterwards, whatever they were before.
    m.cpu().cli();
    io.out8(kDacWriteIndex, 0);
    uint8_t bytes[kPaletteBytes];
    m.memory().readBlock(palette.linear(), bytes, kPaletteBytes);
    io.outs8(kDacData, bytes, kPaletteBytes);  // REP OUTSB
    m.cpu().sti();
}

void readPalette(pc::FarPtr palette) {
    pc::Registers r;
    r.ax = 0x1017;
    r.bx = 0;
    r.cx = 256;
    r.es = palette.seg;
    r.dx = palette.off;
    machine().interrupt(0x10, r);
}

bool vgaPresent() {
    pc::Registers r;
    r.ax = 0x1A00;
    machine().interrupt(0x10, r);
    // A VGA-class BIOS that answers the query is accepted whatever display it
    // reports; without the query, BL is looked at as the register holds it.
    if (r.al() == 0x1A) return true;
    return r.bl() == 0x07 || r.bl() == 0x08;
}

void copyBlock(pc::FarPtr source, pc::FarPtr destination, uint16_t count) {
    pc::Memory& m = mem();
    uint32_t src = source.linear(), dst = destination.linear();
    uint32_t n = count;
    if (n == 0) return;
    // One byte first puts the words on even addresses: 6 bytes to offset 3 go as 1 byte, 2 words
    // and 1 last byte.
    if (destination.off & 1) {
        m.moveAscending(dst, src, 1, 1);
        ++src, ++dst, --n;
    }
    bool odd = n & 1;
    m.moveAscending(dst, src, n / 2, 2);
    if (odd) m.moveAscending(dst + (n & ~1u), src + (n & ~1u), 1, 1);
}

}  // namespace show
