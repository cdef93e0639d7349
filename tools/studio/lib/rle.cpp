#include "lib/rle.h"

#include <stdexcept>
#include <string>

namespace studio {

namespace {

constexpr uint8_t kRunMark = 0xC0;
constexpr size_t kMaxRun = 63;

// One piece of a run: n pixels (1..63) of one colour.
void emitPiece(std::vector<uint8_t>& out, uint8_t colour, size_t n) {
    if (n == 1 && colour < kRunMark) {
        out.push_back(colour);
    } else {
        out.push_back(uint8_t(kRunMark | n));
        out.push_back(colour);
    }
}

// A run of `length` pixels of one colour, in pieces of at most 63. With
// `lastPieceAtLeastTwo` the pieces are cut so that the last one holds at least
// two pixels (62 + 2 instead of 63 + 1).
void emitRun(std::vector<uint8_t>& out, uint8_t colour, size_t length, bool lastPieceAtLeastTwo = false) {
    while (length) {
        size_t n = std::min(length, kMaxRun);
        if (lastPieceAtLeastTwo && length - n == 1) n -= 1;
        emitPiece(out, colour, n);
        length -= n;
    }
}

void requireSize(const IndexedImage& image, int width, int height, const char* what) {
    if (image.width != width || image.height != height || image.pixels.size() != size_t(width) * size_t(height))
        throw std::invalid_argument(std::string(what) + " must be " + std::to_string(width) + "x" +
                                    std::to_string(height) + ", not " + std::to_string(image.width) + "x" +
                                    std::to_string(image.height));
}

}  // namespace

std::vector<uint8_t> encodeRle(const uint8_t* pixels, size_t count) {
    std::vector<uint8_t> out;
    out.reserve(count + count / 8);
    size_t i = 0;
    while (i < count) {
        size_t j = i + 1;
        while (j < count && pixels[j] == pixels[i]) ++j;
        emitRun(out, pixels[i], j - i);
        i = j;
    }
    return out;
}

std::vector<uint8_t> chunkPaletteBytes(const Palette8& palette) {
    return std::vector<uint8_t>(palette.begin(), palette.begin() + kChunkPaletteBytes);
}

std::vector<uint8_t> chunkPaletteBytesFrom6(const Palette6& palette) { return chunkPaletteBytes(palette6To8(palette)); }

Palette8 palette6To8(const Palette6& p) {
    Palette8 out{};
    for (size_t i = 0; i < out.size(); ++i) {
        uint8_t v = p[i] & 63;
        out[i] = uint8_t((v << 2) | (v >> 4));
    }
    return out;
}

Palette6 palette8To6(const Palette8& p) {
    Palette6 out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(p[i] >> 2);
    return out;
}

bool pictureStorable(const IndexedImage& picture) {
    if (picture.pixels.size() != size_t(kPictureWidth) * kPictureHeight) return false;
    uint8_t last = picture.pixels.back(), left = picture.pixels[picture.pixels.size() - 2];
    return last == 0 || last == left;
}

std::vector<uint8_t> encodePictureStream(const IndexedImage& picture, bool* changed) {
    requireSize(picture, kPictureWidth, kPictureHeight, "a picture");
    std::vector<uint8_t> px = picture.pixels;
    const size_t count = px.size();
    bool adjusted = false;
    if (px[count - 1] != 0 && px[count - 1] != px[count - 2]) {
        px[count - 1] = px[count - 2];
        adjusted = true;
    }
    if (changed) *changed = adjusted;

    // With a bottom-right pixel of 0 that differs from its neighbour, the
    // instruction that covers position 63998 ends the decoding and position 63999
    // keeps its 0: nothing need be written for it.
    size_t codedCount = (px[count - 1] == 0 && px[count - 2] != 0) ? count - 1 : count;

    std::vector<uint8_t> out;
    out.reserve(codedCount + codedCount / 8);
    size_t i = 0;
    while (i < codedCount) {
        size_t j = i + 1;
        while (j < codedCount && px[j] == px[i]) ++j;
        // The run that ends the picture must end in a piece that covers both of
        // the last two positions.
        emitRun(out, px[i], j - i, j == count);
        i = j;
    }
    return out;
}

std::vector<uint8_t> encodeFrameStream(const IndexedImage& frame) {
    if (frame.height != kFrameSide || (frame.width != kFrameSide && frame.width != kFrameSourceWidth) ||
        frame.pixels.size() != size_t(frame.width) * size_t(frame.height))
        throw std::invalid_argument("a frame must be 150x150 or 160x150, not " + std::to_string(frame.width) + "x" +
                                    std::to_string(frame.height));
    // The source rows as the decoder reads them, without the free tail of the
    // last row (the decoder has its 22500 pixels by then).
    std::vector<uint8_t> rows;
    rows.reserve(size_t(kFrameSourceWidth) * kFrameSide);
    for (int r = 0; r < kFrameSide; ++r) {
        const uint8_t* row = frame.pixels.data() + size_t(r) * size_t(frame.width);
        if (frame.width == kFrameSourceWidth) {
            rows.insert(rows.end(), row, row + (r == kFrameSide - 1 ? kFrameSide : kFrameSourceWidth));
            continue;
        }
        // Column 0 is free (the decoder sets it to 0), and so are the ten padding
        // columns: they continue the run in front of them, and the first row's
        // column 0 joins the run behind it.
        uint8_t first = rows.empty() ? row[1] : rows.back();
        rows.push_back(first);
        rows.insert(rows.end(), row + 1, row + kFrameSide);
        if (r != kFrameSide - 1) rows.insert(rows.end(), kFrameSourceWidth - kFrameSide, row[kFrameSide - 1]);
    }
    return encodeRle(rows.data(), rows.size());
}

PictureEncoding encodePicture(const IndexedImage& picture, const Palette8& palette) {
    PictureEncoding e;
    std::vector<uint8_t> stream = encodePictureStream(picture, &e.bottomRightChanged);
    e.chunk.reserve(1 + stream.size() + kChunkPaletteBytes);
    e.chunk.push_back(0);
    e.chunk.insert(e.chunk.end(), stream.begin(), stream.end());
    std::vector<uint8_t> pal = chunkPaletteBytes(palette);
    e.chunk.insert(e.chunk.end(), pal.begin(), pal.end());
    return e;
}

std::vector<uint8_t> encodePictureChunk(const IndexedImage& picture, const Palette8& palette) {
    return encodePicture(picture, palette).chunk;
}

std::vector<uint8_t> encodeFrameChunk(const IndexedImage& frame, const Palette8& palette) {
    std::vector<uint8_t> chunk = encodeFrameStream(frame);
    std::vector<uint8_t> pal = chunkPaletteBytes(palette);
    chunk.insert(chunk.end(), pal.begin(), pal.end());
    return chunk;
}

}  // namespace studio
