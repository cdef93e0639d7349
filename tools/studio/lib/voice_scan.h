// Reading a chunk as Creative Voice data blocks (the form the voice driver
// plays: no file header, blocks up to the terminator), for listing and checking.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace studio {

// The one reader of a block stream's framing, which every reader of voice data
// here goes through: a type byte, then (for every type but the terminator 0) a
// 24-bit length and a body of that many bytes.
struct VoiceBlockBody {
    size_t offset = 0;  // of the type byte
    uint8_t type = 0;
    size_t length = 0;  // of the body (0 for the terminator)
    const uint8_t* body = nullptr;
};
enum class VoiceStreamEnd { kTerminated, kStopped, kNoTerminator, kHeaderCut, kBodyCut };
struct VoiceStreamWalk {
    VoiceStreamEnd end = VoiceStreamEnd::kTerminated;
    size_t offset = 0;  // of the block that was cut short, or of the stream's end
    uint8_t type = 0;   // of that block
    size_t length = 0;  // the length a cut-short body claims
};
// Hands `visit` each block in order, the terminator included, as long as it
// answers true; never reads past `size`.
VoiceStreamWalk walkVoiceBlocks(const uint8_t* data, size_t size,
                                const std::function<bool(const VoiceBlockBody&)>& visit);

struct VoiceBlock {
    size_t offset = 0;  // of the type byte in the chunk
    uint8_t type = 0;
    size_t length = 0;  // of the body (0 for the terminator)
};

struct VoiceProblem {
    size_t offset = 0;
    std::string message;
};

struct VoiceScan {
    std::vector<VoiceBlock> blocks;      // up to and including the terminator
    std::vector<VoiceProblem> problems;  // nothing here: the driver can play it
    bool terminated = false;
    size_t endOffset = 0;  // just after the terminator
    uint32_t rateHz = 0;   // of the first sound block, 0 when none
    unsigned bits = 0, channels = 0;
    bool adpcm = false;
    double seconds = 0;  // sound and silence, each block played once
};

VoiceScan scanVoiceBlocks(const uint8_t* chunk, size_t size);

// "1 sound, 3 silence, 0 end"-style list of the block types.
std::string describeVoiceBlocks(const VoiceScan& scan);

}  // namespace studio
