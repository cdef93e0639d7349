/*
 * Takes a datafile apart into its chunks, makes at most one change to that list and puts the file
 * together again. parse fills a Container, the first switch in mutateDatafile edits it, and
 * serialize derives the count and size table from the result, so chunk edits need not touch the
 * header. Damage meant to leave header and chunks at odds therefore comes after serialize. Input
 * that does not parse goes straight to libFuzzer's own mutator.
 */
#include "datafile_mutator.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "formats/datafile_format.h"

// libFuzzer provides this function; it changes the bytes in place and returns the new size, at
// most maxSize.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace fuzz {

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kHeader = formats::kSignatureBytes + 1;

struct Container {
    std::vector<Bytes> chunks;
};

// Refuses a file whose size table is incomplete, but takes one whose chunks are cut short. The
// last signature byte is not compared, so files that differ only there parse alike.
bool parse(const uint8_t* data, size_t size, Container& c) {
    if (size < kHeader || std::memcmp(data, formats::kDatafileSignature, formats::kSignatureBytes - 1) != 0)
        return false;
    size_t n = data[formats::kSignatureBytes];
    size_t at = kHeader + 2 * n;
    if (at > size) return false;
    for (size_t k = 0; k < n; ++k) {
        size_t s = data[kHeader + 2 * k] | size_t(data[kHeader + 2 * k + 1]) << 8;
        // With a size of 500 and 200 bytes left, the chunk gets 200 bytes and those after it come
        // out empty; serialize then writes 200 as its size.
        size_t take = std::min(s, size - at);
        c.chunks.emplace_back(data + at, data + at + take);
        at += take;
    }
    return true;
}

// The count gets one byte and each size two, low byte first, so callers must stay within 255
// chunks of at most 65535 bytes.
Bytes serialize(const Container& c) {
    Bytes out(formats::kDatafileSignature, formats::kDatafileSignature + formats::kSignatureBytes);
    out.push_back(uint8_t(c.chunks.size()));
    for (const Bytes& ch : c.chunks) {
        out.push_back(uint8_t(ch.size()));
        out.push_back(uint8_t(ch.size() >> 8));
    }
    for (const Bytes& ch : c.chunks) out.insert(out.end(), ch.begin(), ch.end());
    return out;
}

// Chunks of the shapes the show reads, for the mutator to put in.
Bytes voiceChunk(std::minstd_rand& rng) {
    Bytes b;
    int blocks = 1 + int(rng() % 4);
    for (int i = 0; i < blocks; ++i) {
        switch (rng() % 5) {
            case 0: {  // sound data
                // The length counts the two bytes that follow it, so the samples start at j = 2;
                // 301 is stored as 45, 1, 0.
                uint32_t n = 2 + rng() % 300;
                b.insert(b.end(), {1, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(156 + rng() % 60), 0});
                for (uint32_t j = 2; j < n; ++j) b.push_back(uint8_t(rng()));
                break;
            }
            case 1: b.insert(b.end(), {3, 3, 0, 0, uint8_t(rng()), uint8_t(rng() % 4), 156}); break;  // silence
            case 2: b.insert(b.end(), {6, 2, 0, 0, uint8_t(rng() % 3), 0}); break;                    // repeat
            case 3: b.insert(b.end(), {7, 0, 0, 0}); break;                                           // end of repeat
            default: {  // sound data with rate, bits, channels, format
                uint32_t n = 12 + rng() % 200;
                uint32_t rate = 8000 + rng() % 40000;
                b.insert(b.end(), {9, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(rate), uint8_t(rate >> 8),
                                   uint8_t(rate >> 16), 0, uint8_t(rng() % 2 ? 16 : 8), uint8_t(1 + rng() % 2),
                                   uint8_t(rng() % 2 ? 4 : 0), 0, 0, 0, 0, 0});
                for (uint32_t j = 12; j < n; ++j) b.push_back(uint8_t(rng()));
            }
        }
    }
    b.push_back(0);
    return b;
}

Bytes imageChunk(std::minstd_rand& rng, bool picture) {
    Bytes b;
    if (picture) b.push_back(0);
    size_t runs = rng() % (picture ? 1200 : 400);
    for (size_t i = 0; i < runs; ++i) {
        if (rng() % 3) {
            // The first byte of a pair is 0xC1 to 0xFF, while single bytes stay below 0xC0, so the
            // two forms remain distinct.
            b.push_back(uint8_t(0xC0 | (1 + rng() % 63)));
            b.push_back(uint8_t(rng()));
        } else {
            b.push_back(uint8_t(rng() % 0xC0));
        }
    }
    for (int i = 0; i < 767; ++i) b.push_back(uint8_t(rng()));
    return b;
}

}  // namespace

size_t mutateDatafile(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    std::minstd_rand rng(seed);
    Container c;
    if (!parse(data, size, c) || rng() % 16 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    auto pick = [&]() -> size_t { return c.chunks.empty() ? 0 : rng() % c.chunks.size(); };
    switch (rng() % 9) {
        case 0:
        case 1:
        case 2:
            if (!c.chunks.empty()) {  // the bytes of one chunk
                Bytes& ch = c.chunks[pick()];
                size_t old = ch.size(), limit = std::min<size_t>(65535, old + 4096);
                // The vector must already have room for growth, because LLVMFuzzerMutate writes in
                // place: a chunk of 100 bytes is widened to 4196, then trimmed to the size
                // returned.
                ch.resize(std::max(old, limit));
                ch.resize(LLVMFuzzerMutate(ch.data(), old, limit));
            }
            break;
        case 3:  // one more chunk: a copy, or one of the show's shapes
            // parse can deliver up to 255 chunks; adding only below 220 keeps the count within its
            // byte.
            if (c.chunks.size() < 220) {
                Bytes ch;
                switch (rng() % 4) {
                    case 0: ch = c.chunks.empty() ? Bytes() : c.chunks[pick()]; break;
                    case 1: ch = voiceChunk(rng); break;
                    case 2: ch = imageChunk(rng, true); break;
                    default: ch = imageChunk(rng, false); break;
                }
                c.chunks.insert(c.chunks.begin() + long(c.chunks.empty() ? 0 : pick()), std::move(ch));
            }
            break;
        case 4:  // one chunk fewer
            if (!c.chunks.empty()) c.chunks.erase(c.chunks.begin() + long(pick()));
            break;
        case 5:  // a chunk grown or shrunk to a size of its own, its bytes repeated
            if (!c.chunks.empty()) {
                Bytes& ch = c.chunks[pick()];
                size_t want = rng() % 2 ? 30000 + rng() % 35536 : rng() % 2000;
                // One byte at least is needed, or the modulo by old below would divide by zero.
                if (ch.empty()) ch.push_back(uint8_t(rng()));
                size_t old = ch.size();
                ch.resize(want);
                for (size_t i = old; i < want; ++i) ch[i] = ch[i % old];
            }
            break;
        case 6:  // two chunks change places
            if (c.chunks.size() > 1) std::swap(c.chunks[pick()], c.chunks[pick()]);
            break;
        default: break;  // the header or the end, below
    }
    Bytes out = serialize(c);
    switch (rng() % 12) {
        case 0:  // cut short
            out.resize(rng() % (out.size() + 1));
            break;
        case 1:  // a size or the count that does not match
            // The index starts at the count byte, and the minimum keeps it inside the file.
            if (out.size() > kHeader)
                out[kHeader - 1 + rng() % std::min<size_t>(out.size() - kHeader + 1, 401)] = uint8_t(rng());
            break;
        case 2:  // the signature, its 40th byte more often
            // fuzz_datafile.cpp picks its work and chunk from that last byte, so one flipped bit
            // can turn a picture decode into a frame decode.
            out[rng() % 2 ? formats::kSignatureBytes - 1 : rng() % formats::kSignatureBytes] ^=
                uint8_t(1 << (rng() % 8));
            break;
        default: break;
    }
    if (out.size() > maxSize) out.resize(maxSize);
    std::memcpy(data, out.data(), out.size());
    return out.size();
}

}  // namespace fuzz
