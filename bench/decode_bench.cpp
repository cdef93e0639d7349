// Decoding a picture chunk and a frame chunk on the virtual PC, beside a plain
// memcpy of the same output size (64000 and 22500 bytes) in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "pc/machine.h"
#include "show/base/machine_access.h"
#include "show/data/decode.h"
#include "show/program/program.h"
#include "show/sound/music.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The run-length coding, as simply as it can be written.
Bytes encode(const Bytes& px) {
    Bytes out;
    for (size_t i = 0; i < px.size();) {
        // A run stops at 63 pixels because its length has to fit the low six bits of the count
        // byte. 100 equal pixels become FFh and the pixel, then E5h and the pixel (63 + 37).
        size_t j = i + 1;
        while (j < px.size() && px[j] == px[i] && j - i < 63) ++j;
        // A single pixel below C0h stands for itself. From C0h up it would read as a count, so it
        // gets a count of one: C8h is written as C1h C8h.
        if (j - i == 1 && px[i] < 0xC0) {
            out.push_back(px[i]);
        } else {
            out.push_back(uint8_t(0xC0 | (j - i)));
            out.push_back(px[i]);
        }
        i = j;
    }
    return out;
}

// A picture like the show's: smooth bands with runs, and dithered areas of
// single pixels (about a third of the screen), a fifth of the colours at C0h and up.
Bytes someImage(int w, int h) {
    // The fixed seed gives the same picture, and so the same chunk size, on each run, which keeps
    // timings comparable.
    std::mt19937 rng(5);
    Bytes px(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t v = uint8_t((x / 6 + y / 4) % 240);
            // Adds 0 to 2 at random in every third 40 by 25 block along a row, breaking up the
            // six-pixel runs there.
            if ((x / 40 + y / 25) % 3 == 0) v = uint8_t(v + rng() % 3);
            px[size_t(y * w + x)] = v;
        }
    return px;
}

Bytes palette767() {
    Bytes p(767);
    // The values wrap at 256, so byte 86 holds 258 - 256 = 2.
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 3);
    return p;
}

// The member order matters: the machine takes the host and the attachment takes the machine, so
// each is built after what it uses and destroyed before it.
struct Bench {
    pc::HostLink host;
    pc::Machine machine{pc::Settings{}, host};
    show::MachineAttachment attached{machine};
    pc::FarPtr chunk{};
    uint16_t size = 0;

    explicit Bench(const Bytes& bytes) {
        // Runs after the machine is attached and before the chunk is allocated, the order to keep
        // when adding set-up here.
        show::resetModules();
        // The size is 16 bits wide, so a chunk must stay below 65536 bytes; a longer one would be
        // cut to its remainder without an error.
        size = uint16_t(bytes.size());
        chunk = machine.getMem(size);
        machine.memory().writeBlock(chunk.linear(), bytes.data(), size);
    }
};

Bytes pictureChunk() {
    // One zero byte comes first, then the coded pixels, then the 767 palette bytes with no gap.
    Bytes c{0};
    Bytes s = encode(someImage(320, 200));
    Bytes p = palette767();
    c.resize(1 + s.size() + p.size());
    std::copy(s.begin(), s.end(), c.begin() + 1);
    std::copy(p.begin(), p.end(), c.begin() + 1 + long(s.size()));
    return c;
}

Bytes frameChunk() {
    // Unlike a picture chunk, this has no leading byte: the coded pixels start at offset 0.
    Bytes s = encode(someImage(160, 150));
    Bytes p = palette767();
    Bytes c(s.size() + p.size());
    std::copy(s.begin(), s.end(), c.begin());
    std::copy(p.begin(), p.end(), c.begin() + long(s.size()));
    return c;
}

void BM_DecodePicture(benchmark::State& state) {
    Bench b(pictureChunk());
    for (auto _ : state) {
        show::DecodedPicture d = show::decodePicture(b.chunk, b.size);
        // Both blocks are given back on each pass so that the virtual PC's heap does not fill up;
        // the timing includes these frees.
        b.machine.freeMem(d.picture, 64000);
        b.machine.freeMem(d.palette, 768);
    }
    // Counts decoded bytes, not chunk bytes, so the rate can be set beside BM_MemcpyPicture.
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
    state.counters["chunk_bytes"] = b.size;
}
BENCHMARK(BM_DecodePicture);

void BM_MemcpyPicture(benchmark::State& state) {
    Bytes from(64000, 7), to(64000);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), 64000);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_MemcpyPicture);

void BM_DecodeFrame(benchmark::State& state) {
    Bench b(frameChunk());
    for (auto _ : state) {
        pc::FarPtr pal = show::decodeFrame(b.chunk, b.size, show::frameBuffer, show::loadingMusic);
        // Only the returned palette is freed, since the frame buffer is handed in and used again
        // on the next pass.
        b.machine.freeMem(pal, 768);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 22500);
    state.counters["chunk_bytes"] = b.size;
}
BENCHMARK(BM_DecodeFrame);

void BM_MemcpyFrame(benchmark::State& state) {
    Bytes from(22500, 7), to(22500);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), 22500);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 22500);
}
BENCHMARK(BM_MemcpyFrame);

}  // namespace
