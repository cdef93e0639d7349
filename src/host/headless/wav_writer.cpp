/*
 * Streams samples to disk behind a 44-byte header whose sizes are unknown until the end. The
 * constructor writes the header with a data size of 0, audio() appends, and finish() rewrites the
 * header in place; the destructor also calls finish(), which does nothing once the file is closed.
 */
#include "host/headless/wav_writer.h"

#include <cstring>

namespace host {

namespace {
// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void header(uint8_t* h, uint32_t rate, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, 1);
    put32(h + 24, rate);
    put32(h + 28, rate * 2);
    put16(h + 32, 2);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}
}  // namespace

WavWriter::WavWriter(const std::string& path, uint32_t rateHz) : rate_(rateHz) {
    fp_ = std::fopen(path.c_str(), "wb");
    if (!fp_) return;
    uint8_t h[44];
    header(h, rate_, 0);
    std::fwrite(h, 1, sizeof h, fp_);
}

WavWriter::~WavWriter() { finish(); }

void WavWriter::audio(const int16_t* samples, size_t count) {
    if (!fp_) return;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b[2];
        put16(b, uint16_t(samples[i]));
        std::fwrite(b, 1, 2, fp_);
    }
    samples_ += count;
}

void WavWriter::finish() {
    if (!fp_) return;
    uint64_t bytes = samples_ * 2;
    uint8_t h[44];
    // Capped so that adding 36 in the header still fits 32 bits: 0xFFFFFFD0 + 36 is 0xFFFFFFF4.
    header(h, rate_, uint32_t(bytes > 0xFFFFFFD0ull ? 0xFFFFFFD0ull : bytes));
    std::fseek(fp_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, fp_);
    std::fclose(fp_);
    fp_ = nullptr;
}

}  // namespace host
