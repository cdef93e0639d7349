// What a presenter of a run was handed from one start() on: the frames' hashes
// by retrace, the sound, and the sample it began with.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

struct Stretch {
    uint64_t firstSample = 0;
    std::map<uint64_t, uint64_t> hashes;  // by retrace
    std::vector<int16_t> audio;
};
