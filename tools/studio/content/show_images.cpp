/*
 * Turns rendered RGB images into datafile chunks: a still picture into one chunk, an animation
 * into one chunk for each frame. Both paths check sizes first, reduce the colours with quantise,
 * then pass indexed pixels and a palette to an encoder. An animation's frames are quantised
 * together, while a picture's pixels and palette are edited after quantising, in an order that
 * matters. Failure returns an empty optional with the reason in error, so read info only after
 * success.
 */
#include "content/show_images.h"

#include <algorithm>
#include <cstring>

#include "lib/png_io.h"
#include "lib/rle.h"
#include "lib/text_colour.h"

namespace studio {

namespace {
constexpr int kFontEntries = 32;
// A chunk keeps 767 palette bytes: entry 255 loses its blue, so quantised
// colours take entries 0..254 only.
constexpr int kKeptEntries = 255;
}  // namespace

// Takes source column x * image.width / width, rounded down: from 64 to 320 wide, x 0-4 read
// column 0 and x 319 reads column 63, so the index stays inside a non-empty source.
RgbImage scaleNearest(const RgbImage& image, int width, int height) {
    RgbImage out;
    out.width = width;
    out.height = height;
    out.rgb.resize(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sx = x * image.width / width, sy = y * image.height / height;
            std::memcpy(&out.rgb[(size_t(y) * size_t(width) + size_t(x)) * 3],
                        &image.rgb[(size_t(sy) * size_t(image.width) + size_t(sx)) * 3], 3);
        }
    return out;
}

std::optional<Chunk> makePictureChunk(const RgbImage& image, const PictureStyle& style, PictureInfo& info,
                                      std::string& error) {
    if (image.width != kPictureWidth || image.height != kPictureHeight) {
        error = "a picture is 320x200, not " + std::to_string(image.width) + "x" + std::to_string(image.height);
        return std::nullopt;
    }
    if (style.accent && (style.accent->width != image.width || style.accent->height != image.height)) {
        error = "the accent mask is not the picture's size";
        return std::nullopt;
    }
    QuantiseOptions q;
    q.dither = style.dither;
    q.speed = 1;
    // With firstEntry 32 at most 255 - 32 = 223 colours fit, whatever the style asks for.
    const int colours = std::min(style.colours, kKeptEntries - style.firstEntry);
    auto quantised = quantise({image}, colours, style.firstEntry, q, error);
    if (!quantised) return std::nullopt;
    IndexedImage picture = std::move(quantised->images[0]);
    Palette8 palette = quantised->palette;
    // Only the entries below firstEntry are replaced; quantising left those free, so no picture
    // colour changes.
    if (style.fixedEntries) {
        Palette6 fixed{};
        std::memcpy(fixed.data(), style.fixedEntries->data(), size_t(style.firstEntry) * 3);
        Palette8 wide = palette6To8(fixed);
        std::memcpy(palette.data(), wide.data(), size_t(style.firstEntry) * 3);
    }
    // Both ends are inclusive and clamped to the picture; a first line past the last blanks
    // nothing. The pixels get index 0, so they show whatever colour entry 0 holds.
    for (int y = std::max(0, style.firstBlackLine); y <= std::min(kPictureHeight - 1, style.lastBlackLine); ++y)
        std::memset(&picture.pixels[size_t(y) * kPictureWidth], 0, kPictureWidth);
    if (style.accent) {
        for (size_t i = 0; i < picture.pixels.size(); ++i) {
            const uint8_t* m = &style.accent->rgb[3 * i];
            // The mean of the three channels must exceed 128: grey 128 sums to 384 and is left
            // out, grey 129 sums to 387 and counts. Running after the blanking, the accent also
            // shows on blanked lines.
            if (int(m[0]) + m[1] + m[2] > 3 * 128) picture.pixels[i] = uint8_t(style.accentEntry);
        }
        palette[size_t(3 * style.accentEntry)] = palette[size_t(3 * style.accentEntry + 1)] =
            palette[size_t(3 * style.accentEntry + 2)] = 255;
    }
    // A run-time stop's message is drawn in colour 7 on colour 0; the closing
    // picture's entries below 32 are the font's, which keep them so themselves.
    if (style.firstEntry == 0) {
        // Stops below the accent entry, so that its white is not altered: 255 colours give 254,
        // but an accent at 40 gives 39.
        int lastEntry = colours - 1;
        if (style.accent) lastEntry = std::min(lastEntry, style.accentEntry - 1);
        makePictureTextReadable(picture, palette, lastEntry);
    }
    info.textLuminance = entryLuminance(palette8To6(palette), kBiosTextEntry);
    PictureEncoding enc = encodePicture(picture, palette);
    info.bytes = enc.chunk.size();
    // Counted at quantising, before the edits above.
    info.coloursUsed = quantised->coloursUsed;
    info.pixelsBelowC0 = 0;
    for (uint8_t p : picture.pixels) info.pixelsBelowC0 += p < 0xC0;
    if (enc.chunk.size() > kMaxChunkBytes) {
        error = "the picture codes to " + std::to_string(enc.chunk.size()) + " bytes, more than a chunk's 65535";
        return std::nullopt;
    }
    return enc.chunk;
}

std::optional<std::vector<Chunk>> makeAnimationChunks(const std::vector<RgbImage>& frames, AnimationInfo& info,
                                                      std::string& error) {
    if (frames.empty()) {
        error = "an animation needs frames";
        return std::nullopt;
    }
    std::vector<RgbImage> shown;
    for (auto& f : frames) {
        if (f.height != kFrameSide || (f.width != kFrameSide && f.width != kFrameSourceWidth)) {
            error = "a frame is 150x150 or 160x150, not " + std::to_string(f.width) + "x" + std::to_string(f.height);
            return std::nullopt;
        }
        if (f.width == kFrameSide) {
            shown.push_back(f);
            continue;
        }
        // A 160-wide frame loses its rightmost 10 columns: each row copies 450 of its 480 bytes.
        RgbImage c;
        c.width = c.height = kFrameSide;
        c.rgb.resize(size_t(kFrameSide) * kFrameSide * 3);
        for (int y = 0; y < kFrameSide; ++y)
            std::memcpy(&c.rgb[size_t(y) * kFrameSide * 3], &f.rgb[size_t(y) * size_t(f.width) * 3],
                        size_t(kFrameSide) * 3);
        shown.push_back(std::move(c));
    }
    QuantiseOptions q;
    q.dither = false;  // error diffusion would crawl from frame to frame
    q.speed = 3;
    // One call for all frames gives them a common palette in entries 32-254, so a colour keeps its
    // index from frame to frame.
    auto quantised = quantise(shown, kKeptEntries - kFontEntries, kFontEntries, q, error);
    if (!quantised) return std::nullopt;
    std::vector<Chunk> chunks;
    // Cleared because the loop below accumulates into bytes and largestChunk.
    info = {};
    info.coloursUsed = quantised->coloursUsed;
    for (auto& im : quantised->images) {
        chunks.push_back(encodeFrameChunk(im, quantised->palette));
        info.bytes += chunks.back().size();
        info.largestChunk = std::max(info.largestChunk, chunks.back().size());
    }
    return chunks;
}

}  // namespace studio
