#include "pc/io_bus.h"

namespace pc {

void IoBus::map(uint16_t first, uint16_t count, Reader reader, Writer writer) {
    for (uint32_t p = first; p < uint32_t(first) + count; ++p) routes_[uint16_t(p)] = Route{reader, writer};
}

void IoBus::unmap(uint16_t first, uint16_t count) {
    for (uint32_t p = first; p < uint32_t(first) + count; ++p) routes_.erase(uint16_t(p));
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
