#include "lib/rle_decode.h"

#include <algorithm>
#include <cstring>

#include "lib/rle.h"

namespace studio {

namespace {

constexpr uint8_t kRunMark = 0xC0;

// Sets up the palette and the stream bounds shared by both decoders. Returns
// false when the chunk has no room for its palette (and the stream start).
bool prepare(DecodedChunk& d, const uint8_t* chunk, size_t size, size_t streamStart) {
    d.streamStart = streamStart;
    size_t present = std::min(size, kChunkPaletteBytes);
    size_t missing = kChunkPaletteBytes - present;
    for (size_t i = 0; i < present; ++i) d.palette[missing + i] = uint8_t(chunk[size - present + i] >> 2);
    if (size < kChunkPaletteBytes + streamStart) {
        d.paletteOffset = 0;
        d.stopOffset = std::min(size, streamStart);
        d.end = StreamEnd::kNoPalette;
        return false;
    }
    d.paletteOffset = size - kChunkPaletteBytes;
    d.stopOffset = streamStart;
    return true;
}

// The next instruction at `pos`, if it lies wholly in front of `end`.
bool nextInstruction(const uint8_t* in, size_t& pos, size_t end, uint8_t& colour, size_t& n, DecodedChunk& d) {
    if (pos >= end) {
        d.end = StreamEnd::kReachedPalette;
        return false;
    }
    uint8_t b = in[pos];
    if ((b & kRunMark) != kRunMark) {
        colour = b;
        n = 1;
        pos += 1;
        return true;
    }
    if (pos + 1 >= end) {
        d.end = StreamEnd::kRunIntoPalette;
        return false;
    }
    n = b & 63;
    colour = in[pos + 1];
    pos += 2;
    return true;
}

}  // namespace

DecodedChunk decodePictureChunk(const uint8_t* chunk, size_t size) {
    DecodedChunk d;
    d.image.width = kPictureWidth;
    d.image.height = kPictureHeight;
    d.image.pixels.assign(size_t(kPictureWidth) * kPictureHeight, 0);
    if (!prepare(d, chunk, size, 1)) return d;
    size_t pos = 1;
    uint8_t* out = d.image.pixels.data();
    const size_t total = d.image.pixels.size();
    while (d.pixels < kPictureStopPixels) {
        uint8_t colour = 0;
        size_t n = 0;
        if (!nextInstruction(chunk, pos, d.paletteOffset, colour, n, d)) break;
        ++d.instructions;
        size_t room = std::min(n, total - d.pixels);
        std::memset(out + d.pixels, colour, room);
        d.pixels += n;
        d.stopOffset = pos;
    }
    d.kept = std::min(d.pixels, total);
    return d;
}

DecodedChunk decodeFrameChunk(const uint8_t* chunk, size_t size) {
    DecodedChunk d;
    d.image.width = kFrameSide;
    d.image.height = kFrameSide;
    // Room for the spare row that the last run may reach into.
    std::vector<uint8_t> buffer(size_t(kFrameSide) * (kFrameSide + 1), 0);
    if (prepare(d, chunk, size, 0)) {
        size_t pos = 0, column = 0;
        while (d.kept < kFrameKeptPixels) {
            uint8_t colour = 0;
            size_t n = 0;
            if (!nextInstruction(chunk, pos, d.paletteOffset, colour, n, d)) break;
            ++d.instructions;
            d.pixels += n;
            // The kept part of the current source row, then the dropped part, and
            // so on; kept pixels reach at most 52 into the spare row.
            while (n) {
                size_t take;
                if (column < size_t(kFrameSide)) {
                    take = std::min(n, size_t(kFrameSide) - column);
                    std::memset(buffer.data() + d.kept, colour, take);
                    d.kept += take;
                } else {
                    take = std::min(n, size_t(kFrameSourceWidth) - column);
                }
                n -= take;
                column += take;
                if (column == size_t(kFrameSourceWidth)) column = 0;
            }
            d.stopOffset = pos;
        }
    }
    buffer.resize(kFrameKeptPixels);
    for (size_t r = 0; r < size_t(kFrameSide); ++r) buffer[r * kFrameSide] = 0;
    d.image.pixels = std::move(buffer);
    return d;
}

}  // namespace studio
