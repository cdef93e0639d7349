/*
 * Streams 16-bit mono samples into a WAV file whose length is known only at the end. A header
 * counting zero sound bytes goes out first, samples then gather in a buffer written block by
 * block, and finish() writes the remainder, returns to offset 0 and overwrites the header before
 * committing.
 */
#include "host/session/wav_writer.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {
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

bool WavWriter::open(const std::string& path, std::string& error, const util::OutputFile::Guard& guard) {
    if (!file_.open(path, error, guard)) return false;
    uint8_t h[44];
    header(h, rate_, 0);
    file_.write(h, sizeof h);
    return true;
}

void WavWriter::audio(const int16_t* samples, size_t count) {
    if (!file_.isOpen() || failed()) return;
    // Compared in samples, so a huge count cannot overflow: after 1000 samples, (4294967259 -
    // 2000) / 2 leaves room for 2147482629. A call that does not fit is dropped whole.
    if (count > (kMaxDataBytes - samples_ * 2) / 2) {
        failure_ = "cannot write " + path() + ": a WAV file holds at most 4 GB of sound";
        return;
    }
    while (count) {
        size_t n = std::min(count, (blockBytes_ - buffered_) / 2);
        uint8_t* b = buffer_.data() + buffered_;
        for (size_t i = 0; i < n; ++i) put16(b + 2 * i, uint16_t(samples[i]));
        buffered_ += 2 * n;
        if (buffered_ == blockBytes_) flush();
        samples += n;
        count -= n;
        samples_ += n;
    }
}

void WavWriter::flush() {
    file_.write(buffer_.data(), buffered_);
    buffered_ = 0;
    // Blocks run 4096, 8192, 16384, 32768, then stay at 65536, the buffer's size, so filling never
    // passes its end.
    blockBytes_ = std::min(blockBytes_ * 2, kBufferBytes);
}

bool WavWriter::finish(std::string& error) {
    if (!failure_.empty()) {
        file_.discard();
        error = failure_;
        return false;
    }
    flush();
    uint8_t h[44];
    header(h, rate_, uint32_t(samples_ * 2));
    file_.seek(0);
    file_.write(h, sizeof h);
    return file_.commit(error);
}

}  // namespace host
