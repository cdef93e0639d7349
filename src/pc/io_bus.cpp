#include "pc/io_bus.h"

namespace pc {

IoBus::PortRange& IoBus::PortRange::operator=(PortRange&& o) noexcept {
    if (this != &o) {
        reset();
        bus_ = o.bus_;
        first_ = o.first_;
        count_ = o.count_;
        id_ = o.id_;
        o.bus_ = nullptr;
    }
    return *this;
}

void IoBus::PortRange::reset() {
    if (bus_) bus_->unmap(*this);
    bus_ = nullptr;
}

IoBus::PortRange IoBus::map(uint16_t first, uint16_t count, Reader reader, Writer writer) {
    uint64_t id = nextRange_++;
    for (uint32_t p = first; p < uint32_t(first) + count; ++p) routes_[uint16_t(p)] = Route{reader, writer, id};
    return PortRange(this, first, count, id);
}

void IoBus::unmap(const PortRange& range) {
    for (uint32_t p = range.first_; p < uint32_t(range.first_) + range.count_; ++p) {
        auto it = routes_.find(uint16_t(p));
        if (it != routes_.end() && it->second.range == range.id_) routes_.erase(it);
    }
}

uint8_t IoBus::in8(uint16_t port) {
    auto it = routes_.find(port);
    if (it == routes_.end() || !it->second.reader) return 0xFF;
    return it->second.reader(port);
}

void IoBus::out8(uint16_t port, uint8_t value) {
    auto it = routes_.find(port);
    if (it == routes_.end() || !it->second.writer) return;
    it->second.writer(port, value);
}

}  // namespace pc
