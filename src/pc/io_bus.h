// The I/O port bus: routes byte-wide port reads and writes to the devices.
// A port that no device answers reads FFh (a floating bus); writes to it vanish.
// A string of writes to one port (REP OUTSB) goes to the device in one call
// when it takes strings, byte by byte otherwise.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace pc {

class Trace;

class IoBus {
public:
    using Reader = std::function<uint8_t(uint16_t port)>;
    using Writer = std::function<void(uint16_t port, uint8_t value)>;
    // Writes bytes [0, count) to the port in order, as as many writes would.
    using StringWriter = std::function<void(uint16_t port, const uint8_t* bytes, size_t count)>;

    // Ports routed to a device for as long as it lives: when destroyed it gives
    // back to the floating bus those of its ports that no later range has taken.
    class PortRange {
    public:
        PortRange() = default;
        PortRange(PortRange&& o) noexcept : bus_(o.bus_), first_(o.first_), count_(o.count_), id_(o.id_) {
            o.bus_ = nullptr;
        }
        PortRange& operator=(PortRange&& o) noexcept;
        PortRange(const PortRange&) = delete;
        PortRange& operator=(const PortRange&) = delete;
        ~PortRange() { reset(); }
        void reset();

    private:
        friend class IoBus;
        PortRange(IoBus* bus, uint16_t first, uint16_t count, uint64_t id)
            : bus_(bus), first_(first), count_(count), id_(id) {}
        IoBus* bus_ = nullptr;
        uint16_t first_ = 0, count_ = 0;
        uint64_t id_ = 0;
    };

    // Routes ports [first, first + count) to a device while the range lives. A
    // later mapping of the same port replaces an earlier one.
    [[nodiscard]] PortRange map(uint16_t first, uint16_t count, Reader reader, Writer writer,
                                StringWriter strings = nullptr);

    // Every read and write from now on goes to the trace (its ports category).
    void setTrace(const Trace* trace) { trace_ = trace; }

    uint8_t in8(uint16_t port);
    void out8(uint16_t port, uint8_t value);
    // `count` writes of bytes[0], bytes[1], ... to the port.
    void outs8(uint16_t port, const uint8_t* bytes, size_t count);

private:
    struct Route {
        Reader reader;
        Writer writer;
        StringWriter strings;
        uint64_t range = 0;  // the PortRange that owns it
    };
    void unmap(const PortRange& range);
    // The route of a port (nullptr: none); the last port asked for is kept,
    // as a program talks to one port many times in a row.
    const Route* route(uint16_t port);

    std::unordered_map<uint16_t, Route> routes_;
    uint64_t nextRange_ = 1;
    int32_t lastPort_ = -1;  // -1: none kept
    const Route* lastRoute_ = nullptr;
    const Trace* trace_ = nullptr;
};

}  // namespace pc
