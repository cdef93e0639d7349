#include "pc/frame_hash.h"

#include <cstring>

#include "pc/ports_and_modes.h"

namespace pc {

namespace {
inline uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
}
}  // namespace

// Four independent lanes of 8 bytes each, so that the multiplications of one
// step overlap; the lanes and the tail are mixed together at the end.
uint64_t hashBytes(const uint8_t* data, size_t size, uint64_t seed) {
    constexpr uint64_t kLaneMul = 0x9FB21C651E98DF25ull;
    uint64_t lane[4] = {seed ^ 0x243F6A8885A308D3ull, seed ^ 0x13198A2E03707344ull, seed ^ 0xA4093822299F31D0ull,
                        seed ^ 0x082EFA98EC4E6C89ull};
    size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        for (int k = 0; k < 4; ++k) {
            uint64_t v;
            std::memcpy(&v, data + i + 8 * k, 8);
            uint64_t x = (lane[k] ^ v) * kLaneMul;
            lane[k] = (x << 29 | x >> 35) + v;
        }
    }
    uint64_t h = mix(0xCBF29CE484222325ull ^ seed, size);
    for (uint64_t l : lane) h = mix(h, l);
    for (; i + 8 <= size; i += 8) {
        uint64_t v;
        std::memcpy(&v, data + i, 8);
        h = mix(h, v);
    }
    uint64_t tail = 0;
    for (size_t k = 0; i + k < size; ++k) tail |= uint64_t(data[i + k]) << (8 * k);
    return mix(h, tail);
}

uint64_t hashFrame(const FrameView& f) {
    if (f.mode == videoMode::kGraphics) return hashBytes(f.dac, 768, hashBytes(f.pixels, 64000, 0x13));
    uint64_t cursor = f.cursorVisible ? (uint64_t(f.cursorColumn) | (uint64_t(f.cursorRow) << 8) |
                                         (uint64_t(f.cursorStart) << 16) | (uint64_t(f.cursorEnd) << 24) | (1ull << 32))
                                      : 0;
    // The DAC colours the text too.
    return mix(hashBytes(f.dac, 768, hashBytes(f.text, 4000, 0x03)), cursor);
}

}  // namespace pc
