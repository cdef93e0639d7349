// A trace of what the virtual PC does, for diagnosis: one line an event, handed
// to the host (HostLink::trace) with the retrace and the emulated time it
// happened at. Categories, any mix of them:
//   ports       every port read and write (and the ports no device answers)
//   interrupts  every INT n and every hardware interrupt delivered (and the
//               BIOS services the VGA does not have)
//   dos         every DOS call: opens, reads, writes, seeks, sizes, closes
//   xms         every call of the XMS driver's entry point
//   driver      every call of the voice driver
//   events      every clock event as it runs, by its name
// Off, a device pays one test of a mask for each place that could trace.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/clock.h"

namespace pc {

class HostLink;

namespace traceCategory {
inline constexpr uint32_t kPorts = 1u << 0, kInterrupts = 1u << 1, kDos = 1u << 2, kXms = 1u << 3, kDriver = 1u << 4,
                          kEvents = 1u << 5;
inline constexpr uint32_t kAll = (1u << 6) - 1;
}  // namespace traceCategory

// "ports", "interrupts", ... for one category's bit.
const char* traceCategoryName(uint32_t category);
// A comma-separated list of category names ("dos,xms"; "all" for every one)
// as a mask; false, with the name it does not know in `bad`, otherwise.
bool parseTraceCategories(std::string_view list, uint32_t& mask, std::string& bad);

// One line of the trace.
struct TraceEvent {
    uint32_t category = 0;
    uint64_t retrace = 0;  // the retraces so far
    Nanoseconds time = 0;  // emulated time
    std::string_view text;
};

class Trace {
public:
    Trace(HostLink& host, const Clock& clock) : host_(host), clock_(clock) {}

    bool on(uint32_t category) const { return (mask_ & category) != 0; }
    void setMask(uint32_t mask) { mask_ = mask; }
    uint32_t mask() const { return mask_; }
    // Where the retrace count is read from (the VGA's).
    void setRetraces(const uint64_t* retraces) { retraces_ = retraces; }

    // A line of `category`, formatted as printf formats; call it only when
    // on(category).
    void say(uint32_t category, const char* format, ...) const __attribute__((format(printf, 3, 4)));

private:
    HostLink& host_;
    const Clock& clock_;
    const uint64_t* retraces_ = nullptr;
    uint32_t mask_ = 0;
};

}  // namespace pc
