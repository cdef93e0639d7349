// Reading a chunk as Creative Voice data blocks (the form the voice driver
// plays: no file header, blocks up to the terminator), for listing and checking.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace studio {

struct VoiceBlock {
    size_t offset = 0;      // of the type byte in the chunk
    uint8_t type = 0;
    size_t length = 0;      // of the body (0 for the terminator)
};

struct VoiceProblem {
    size_t offset = 0;
    std::string message;
};

struct VoiceScan {
    std::vector<VoiceBlock> blocks;       // up to and including the terminator
    std::vector<VoiceProblem> problems;   // nothing here: the driver can play it
    bool terminated = false;
    size_t endOffset = 0;                 // just after the terminator
    uint32_t rateHz = 0;                  // of the first sound block, 0 when none
    unsigned bits = 0, channels = 0;
    bool adpcm = false;
    double seconds = 0;                   // sound and silence, each block played once
};

VoiceScan scanVoiceBlocks(const uint8_t* chunk, size_t size);

// "1 sound, 3 silence, 0 end"-style list of the block types.
std::string describeVoiceBlocks(const VoiceScan& scan);

}  // namespace studio
