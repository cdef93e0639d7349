/*
 * Maps trace category names to mask bits and back through one table, and formats trace lines on
 * the stack for the host.
 */
#include "pc/trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "pc/host_link.h"

namespace pc {

namespace {
// Entry i names bit 1 << i, so the order must follow the constants in traceCategory; the assertion
// below checks only the count.
constexpr const char* kNames[] = {"ports", "interrupts", "dos", "xms", "driver", "events"};
constexpr uint32_t kCategories = uint32_t(std::size(kNames));
static_assert(traceCategory::kAll == (1u << kCategories) - 1, "a name for every category");
}  // namespace

const char* traceCategoryName(uint32_t category) {
    for (uint32_t i = 0; i < kCategories; ++i)
        if (category == (1u << i)) return kNames[i];
    return "?";
}

bool parseTraceCategories(std::string_view list, uint32_t& mask, std::string& bad) {
    mask = 0;
    bad.clear();
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        std::string_view name =
            list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        uint32_t bit = 0;
        if (name == "all") bit = traceCategory::kAll;
        for (uint32_t i = 0; i < kCategories; ++i)
            if (name == kNames[i]) bit = 1u << i;
        // An empty name matches nothing: "dos," fails with `bad` empty, and `mask` still holds the
        // dos bit.
        if (!bit) {
            bad = std::string(name);
            return false;
        }
        mask |= bit;
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}

void Trace::say(uint32_t category, const char* format, ...) const {
    char text[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf gives the length before truncation, so a longer line is cut to 511 characters. The
    // view points into `text`, which is gone once this function returns.
    size_t length = std::min(size_t(n), sizeof text - 1);
    host_.trace(TraceEvent{category, retraces_ ? *retraces_ : 0, clock_.now(), std::string_view(text, length)});
}

}  // namespace pc
