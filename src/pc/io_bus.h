// The I/O port bus: routes byte-wide port reads and writes to the devices.
// A port that no device answers reads FFh (a floating bus); writes to it vanish.
#pragma once
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace pc {

class IoBus {
public:
    using Reader = std::function<uint8_t(uint16_t port)>;
    using Writer = std::function<void(uint16_t port, uint8_t value)>;

    // Routes ports [first, first + count) to a device. A later mapping of the same
    // port replaces an earlier one; unmap gives the ports back to the floating bus.
    void map(uint16_t first, uint16_t count, Reader reader, Writer writer);
    void unmap(uint16_t first, uint16_t count);

    uint8_t in8(uint16_t port);
    void out8(uint16_t port, uint8_t value);

private:
    struct Route {
        Reader reader;
        Writer writer;
    };
    std::unordered_map<uint16_t, Route> routes_;
};

}  // namespace pc
