// The show's words as the main datafile carries them: chunk 12 holds the
// caption of each of the eight scenes and the lines of the closing credits, as
// the studio makes them from content/texts.txt. Headers only, like the
// container's format, so that the show reads what the studio writes without
// either linking the other.
//
// The chunk, byte by byte, with nothing between the parts:
//   eight captions, scene 1 first, each:
//     effect      1 byte: 1 rise, 2 interlace, 3 scroll
//     line count  1 byte
//     each line:  row (1 byte: 1..6 for rise and interlace, 0 for a scroller),
//                 length (1 byte), the characters (codes 32..90)
//   the credits:
//     line count  2 bytes, little-endian
//     each line:  length (1 byte), the characters
// Bytes after the last credits line are never read.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace formats {

inline constexpr uint8_t kTextsChunk = 12;  // of the main datafile
inline constexpr int kTextScenes = 8;

enum class CaptionEffect : uint8_t { rise = 1, interlace = 2, scroll = 3 };
inline constexpr uint8_t kLastCaptionEffect = 3;

// What one length, one caption's count and the credits' count can hold.
inline constexpr size_t kMaxTextCharacters = 255;
inline constexpr size_t kMaxCaptionLines = 255;
inline constexpr size_t kMaxCreditsLines = 65535;

// Writes the chunk part after part, in the chunk's order: each caption and then
// its lines, eight times, then the credits and their lines. The caller keeps
// the limits above.
class TextsWriter {
public:
    void caption(CaptionEffect effect, size_t lineCount) {
        bytes_.push_back(uint8_t(effect));
        bytes_.push_back(uint8_t(lineCount));
    }
    void captionLine(uint8_t row, std::string_view text) {
        bytes_.push_back(row);
        lengthAndText(text);
    }
    void credits(size_t lineCount) {
        bytes_.push_back(uint8_t(lineCount));
        bytes_.push_back(uint8_t(lineCount >> 8));
    }
    void creditsLine(std::string_view text) { lengthAndText(text); }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    // A line as the chunk holds it: its length byte, then its characters.
    void lengthAndText(std::string_view text) {
        bytes_.push_back(uint8_t(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
    }
    std::vector<uint8_t> bytes_;
};

}  // namespace formats
