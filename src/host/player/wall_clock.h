// Wall time for the hosts (pacing, progress lines): the steady clock in
// nanoseconds. Never read by the show or the virtual PC.
#pragma once
#include <chrono>
#include <cstdint>

namespace host {

inline int64_t wallNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace host
