/*
 * Keeps a hash table from port number to the callbacks of the device mapped there, and serves
 * reads, writes and strings through one lookup. map() stamps its routes with the number of the
 * range it hands back, and unmap() erases only routes still bearing that number. route() keeps its
 * last answer, so map() and unmap() both forget it before they touch the table. The bus must
 * outlive its ranges, as each holds a plain pointer back to it.
 */
#include "pc/io_bus.h"

#include "pc/trace.h"

namespace pc {

IoBus::PortRange& IoBus::PortRange::operator=(PortRange&& o) noexcept {
    if (this != &o) {
        // Gives back the ports held so far before taking over the others.
        reset();
        bus_ = o.bus_;
        first_ = o.first_;
        count_ = o.count_;
        id_ = o.id_;
        // The emptied source then unmaps nothing when it is destroyed.
        o.bus_ = nullptr;
    }
    return *this;
}

void IoBus::PortRange::reset() {
    if (bus_) bus_->unmap(*this);
    bus_ = nullptr;
}

IoBus::PortRange IoBus::map(uint16_t first, uint16_t count, Reader reader, Writer writer, StringWriter strings) {
    lastPort_ = -1;
    uint64_t id = nextRange_++;
    // The counter is wider than a port number so that a range can include FFFFh: a 16-bit one
    // would wrap to 0 and never reach the end, 10000h.
    for (uint32_t p = first; p < uint32_t(first) + count; ++p)
        routes_[uint16_t(p)] = Route{reader, writer, strings, id};
    return PortRange(this, first, count, id);
}

void IoBus::unmap(const PortRange& range) {
    lastPort_ = -1;
    for (uint32_t p = range.first_; p < uint32_t(range.first_) + range.count_; ++p) {
        auto it = routes_.find(uint16_t(p));
        if (it != routes_.end() && it->second.range == range.id_) routes_.erase(it);
    }
}

const IoBus::Route* IoBus::route(uint16_t port) {
    if (lastPort_ != port) {
        auto it = routes_.find(port);
        // A port without a device is kept as well, as nullptr, so polling it costs one lookup.
        lastRoute_ = it == routes_.end() ? nullptr : &it->second;
        lastPort_ = port;
    }
    return lastRoute_;
}

uint8_t IoBus::in8(uint16_t port) {
    const Route* r = route(port);
    const bool answered = r && r->reader;
    const uint8_t v = answered ? r->reader(port) : 0xFF;
    if (trace_ && trace_->on(traceCategory::kPorts))
        trace_->say(traceCategory::kPorts, "in %04Xh = %02Xh%s", port, v, answered ? "" : " (no device: ignored)");
    return v;
}

void IoBus::out8(uint16_t port, uint8_t value) {
    const Route* r = route(port);
    if (trace_ && trace_->on(traceCategory::kPorts))
        trace_->say(traceCategory::kPorts, "out %04Xh <- %02Xh%s", port, value,
                    r && r->writer ? "" : " (no device: ignored)");
    if (!r || !r->writer) return;
    r->writer(port, value);
}

void IoBus::outs8(uint16_t port, const uint8_t* bytes, size_t count) {
    const Route* r = route(port);
    if (trace_ && trace_->on(traceCategory::kPorts) && count > 0)
        trace_->say(traceCategory::kPorts, "outs %04Xh <- %zu bytes, %02Xh first%s", port, count, bytes[0],
                    r && r->writer ? "" : " (no device: ignored)");
    if (!r || !r->writer || count == 0) return;
    if (r->strings) return r->strings(port, bytes, count);
    for (size_t i = 0; i < count; ++i) r->writer(port, bytes[i]);
}

}  // namespace pc
