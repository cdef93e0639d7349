// SHA-256, for the keys of the render cache.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace studio {

class Sha256 {
public:
    Sha256();
    void add(const void* data, size_t size);
    void add(const std::string& text) { add(text.data(), text.size()); }
    // The digest as 64 lower-case hexadecimal digits; the object is spent after it.
    std::string hex();

private:
    void block(const uint8_t* p);
    std::array<uint32_t, 8> h_;
    std::array<uint8_t, 64> buf_{};
    size_t used_ = 0;
    uint64_t bytes_ = 0;
};

}  // namespace studio
