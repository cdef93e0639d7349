// Real-mode addresses and the register record of interrupt services and far calls.
#pragma once
#include <cstdint>

namespace pc {

// Size of the real-mode address space: 1 MiB. Linear addresses wrap at this size,
// as they do on a PC with the A20 line off.
inline constexpr uint32_t kAddressSpace = 0x100000;
inline constexpr uint32_t kAddressMask = kAddressSpace - 1;

// A segment:offset address.
struct FarPtr {
    uint16_t seg = 0;
    uint16_t off = 0;

    constexpr uint32_t linear() const { return ((uint32_t(seg) << 4) + off) & kAddressMask; }
    constexpr bool isNull() const { return seg == 0 && off == 0; }
    // The address as a 32-bit value: offset in the low word, segment in the high word.
    constexpr uint32_t packed() const { return (uint32_t(seg) << 16) | off; }
    static constexpr FarPtr fromPacked(uint32_t v) { return {uint16_t(v >> 16), uint16_t(v)}; }
    // Normalised form: offset 0..15.
    static constexpr FarPtr fromLinear(uint32_t lin) {
        return {uint16_t((lin & kAddressMask) >> 4), uint16_t(lin & 0xF)};
    }
    constexpr FarPtr operator+(uint32_t n) const { return {seg, uint16_t(off + n)}; }
    friend constexpr bool operator==(FarPtr a, FarPtr b) { return a.seg == b.seg && a.off == b.off; }
};

// The processor registers that interrupt services and far-called routines take
// and give back.
struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint16_t si = 0, di = 0, bp = 0;
    uint16_t ds = 0, es = 0;
    uint16_t flags = 0;

    uint8_t al() const { return uint8_t(ax); }
    uint8_t ah() const { return uint8_t(ax >> 8); }
    uint8_t bl() const { return uint8_t(bx); }
    uint8_t bh() const { return uint8_t(bx >> 8); }
    uint8_t cl() const { return uint8_t(cx); }
    uint8_t ch() const { return uint8_t(cx >> 8); }
    uint8_t dl() const { return uint8_t(dx); }
    uint8_t dh() const { return uint8_t(dx >> 8); }
    void setAl(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
    void setAh(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
    void setBl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
    void setBh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
    void setCl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
    void setCh(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }
    void setDl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
    void setDh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }

    static constexpr uint16_t kCarry = 0x0001;
    static constexpr uint16_t kZero = 0x0040;
    bool carry() const { return flags & kCarry; }
    void setCarry(bool on) { flags = on ? (flags | kCarry) : (flags & ~kCarry); }
    bool zero() const { return flags & kZero; }
    void setZero(bool on) { flags = on ? (flags | kZero) : (flags & ~kZero); }
};

}  // namespace pc
