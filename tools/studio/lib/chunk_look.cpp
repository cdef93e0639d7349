/*
 * Tells a chunk's kind from its size and bytes alone and describes it in a line. classifyChunk
 * tries the kinds in turn and the first that fits wins, so the order of its tests decides for
 * bytes that would pass several. describeChunk classifies first, then runs the matching reader
 * again for its figures.
 */
#include "lib/chunk_look.h"

#include <cstdio>
#include <optional>

#include "lib/rle_decode.h"
#include "lib/texts_chunk.h"
#include "lib/voice_scan.h"

namespace studio {

namespace {

// A stream may leave a byte or two unread in front of the palette (a writer
// that pads, or codes a last pixel the decoder never takes) and still be one.
constexpr size_t kSlackBytes = 2;

bool fits(const DecodedChunk& d) { return d.complete() && d.unusedBytes() <= kSlackBytes; }

// Texts that read to the chunk's last byte.
std::optional<ShowTexts> wholeTexts(const uint8_t* chunk, size_t size) {
    // The fault and its place are dropped: failing here only means that the chunk is something
    // else.
    std::string fault;
    size_t at = 0, rest = 0;
    auto t = readTextsChunk(chunk, size, fault, at, rest);
    if (!t || rest) return std::nullopt;
    return t;
}

// The VGA DAC takes six bits a component, so a larger byte rules a colour table out.
bool allSixBit(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] > 63) return false;
    return true;
}

}  // namespace

const char* lookName(ChunkLook look) {
    switch (look) {
        case ChunkLook::kEmpty: return "empty";
        case ChunkLook::kPicture: return "picture";
        case ChunkLook::kFrame: return "frame";
        case ChunkLook::kVoice: return "voice data";
        case ChunkLook::kFont: return "font";
        case ChunkLook::kColourTable: return "colour table";
        case ChunkLook::kTexts: return "texts";
        case ChunkLook::kUnknown: break;
    }
    return "unknown";
}

ChunkLook classifyChunk(const uint8_t* chunk, size_t size) {
    if (size == 0) return ChunkLook::kEmpty;
    // Size alone decides here, so a chunk of exactly this length is called a font even if its
    // bytes would also decode as an image.
    if (size == kFontBytes) return ChunkLook::kFont;
    // A chunk of this size with a byte above 63 is not refused but goes on to the tests below.
    if (size == kColourTableBytes && allSixBit(chunk, size)) return ChunkLook::kColourTable;
    DecodedChunk picture = decodePictureChunk(chunk, size);
    DecodedChunk frame = decodeFrameChunk(chunk, size);
    bool isPicture = fits(picture), isFrame = fits(frame);
    // When both decoders fit, the one leaving fewer bytes before the palette wins, and a tie goes
    // to the picture: with 2 left as a picture and 0 as a frame, it is a frame.
    if (isPicture && isFrame)
        return picture.unusedBytes() <= frame.unusedBytes() ? ChunkLook::kPicture : ChunkLook::kFrame;
    if (isPicture) return ChunkLook::kPicture;
    if (isFrame) return ChunkLook::kFrame;
    VoiceScan voice = scanVoiceBlocks(chunk, size);
    // The end block counts as a block, so more than one is asked for: a lone end block is too
    // little to tell voice data by.
    if (voice.terminated && voice.problems.empty() && voice.blocks.size() > 1) return ChunkLook::kVoice;
    if (wholeTexts(chunk, size)) return ChunkLook::kTexts;
    return ChunkLook::kUnknown;
}

std::string describeChunk(const uint8_t* chunk, size_t size) {
    ChunkLook look = classifyChunk(chunk, size);
    char buf[200];
    switch (look) {
        case ChunkLook::kPicture: {
            DecodedChunk d = decodePictureChunk(chunk, size);
            // One byte is taken off for a picture but not for a frame; checkImage in
            // datafile_check.cpp likewise asks one byte more of a picture chunk.
            std::snprintf(buf, sizeof buf, "picture 320x200, stream %zu bytes, %zu instructions", d.stopOffset - 1,
                          d.instructions);
            return buf;
        }
        case ChunkLook::kFrame: {
            DecodedChunk d = decodeFrameChunk(chunk, size);
            std::snprintf(buf, sizeof buf, "frame 150x150, stream %zu bytes, %zu instructions", d.stopOffset,
                          d.instructions);
            return buf;
        }
        case ChunkLook::kVoice: {
            VoiceScan v = scanVoiceBlocks(chunk, size);
            std::string text = "voice data: " + describeVoiceBlocks(v);
            // Without a rate there is no format to report, and the line ends after the blocks.
            if (v.rateHz) {
                std::snprintf(buf, sizeof buf, "; %u Hz, %u-bit%s %s, %.2f s", v.rateHz, v.bits,
                              v.adpcm ? " ADPCM" : "", v.channels == 2 ? "stereo" : "mono", v.seconds);
                text += buf;
            }
            return text;
        }
        case ChunkLook::kFont: return "font (59 glyphs of 21x28)";
        case ChunkLook::kColourTable: return "colour table (768 bytes of 0..63)";
        case ChunkLook::kTexts: {
            // Not tested before use: the look is kTexts only when this same call has just
            // succeeded on the same bytes.
            auto t = wholeTexts(chunk, size);
            size_t lines = 0;
            for (const TextsCaption& c : t->captions) lines += c.lines.size();
            std::snprintf(buf, sizeof buf, "texts: 8 captions of %zu lines in all, %zu credits lines", lines,
                          t->credits.size());
            return buf;
        }
        case ChunkLook::kEmpty: return "empty";
        case ChunkLook::kUnknown: break;
    }
    return "unknown";
}

}  // namespace studio
