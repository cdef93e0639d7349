// What a chunk looks like when nothing says what it is: a picture or a frame
// (its stream decodes to the end right in front of its palette), voice data
// (Creative Voice blocks up to an end block), the font (34692 bytes), a colour
// table (768 bytes of 0..63), the show's texts (captions and credits that read
// to the chunk's end), or unknown.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace studio {

enum class ChunkLook { kEmpty, kPicture, kFrame, kVoice, kFont, kColourTable, kTexts, kUnknown };

inline constexpr size_t kFontBytes = 34692;  // 59 glyphs of 21x28
inline constexpr size_t kColourTableBytes = 768;

ChunkLook classifyChunk(const uint8_t* chunk, size_t size);
// One line: the look and its particulars ("picture 320x200, stream 41234 bytes").
std::string describeChunk(const uint8_t* chunk, size_t size);
const char* lookName(ChunkLook look);

}  // namespace studio
