// Creative Voice data blocks as bytes, for tests that feed the voice driver or
// read what the studio wrote.
#pragma once
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace testing_support {

using Bytes = std::vector<uint8_t>;

// A block: its type, a 24-bit length, the body.
inline Bytes voiceBlock(uint8_t type, const Bytes& body) {
    Bytes b(4 + body.size());
    b[0] = type;
    b[1] = uint8_t(body.size());
    b[2] = uint8_t(body.size() >> 8);
    b[3] = uint8_t(body.size() >> 16);
    std::copy(body.begin(), body.end(), b.begin() + 4);
    return b;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    size_t total = 0;
    for (auto& p : parts) total += p.size();
    Bytes out(total);
    auto at = out.begin();
    for (auto& p : parts) at = std::copy(p.begin(), p.end(), at);
    return out;
}

}  // namespace testing_support
