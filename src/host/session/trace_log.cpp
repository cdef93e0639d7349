/*
 * Turns each trace event into one text line, its fixed columns built in a small buffer and its
 * text, of whatever length, written straight after.
 */
#include "host/session/trace_log.h"

#include <algorithm>
#include <cstdio>

namespace host {

bool TraceLog::open(const std::string& path, std::string& error, const util::OutputFile::Guard& guard) {
    return file_.open(path, error, guard);
}

void TraceLog::line(const pc::TraceEvent& e) {
    char head[64];
    int n = std::snprintf(head, sizeof head, "%8llu %11.6f %-10s ", static_cast<unsigned long long>(e.retrace),
                          double(e.time) / 1e9, pc::traceCategoryName(e.category));
    // snprintf returns the length it wanted, or a negative value on error, so the clamp keeps the
    // count within the 63 characters head can hold.
    file_.write(head, size_t(std::clamp(n, 0, int(sizeof head) - 1)));
    file_.write(e.text.data(), e.text.size());
    file_.write("\n", 1);
}

}  // namespace host
