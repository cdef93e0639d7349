/*
 * Formats each frame as one text line in a stack buffer and hands it to the output file.
 */
#include "host/session/frame_log.h"

#include <charconv>

namespace host {

bool FrameLog::open(const std::string& path, std::string& error, const util::OutputFile::Guard& guard) {
    return file_.open(path, error, guard);
}

// At most 63 characters (20+1+21+1+2+1+16+1) with no terminating null, so the caller needs the
// returned length.
size_t FrameLog::line(const pc::FrameView& f, uint64_t hash, char (&line)[80]) {
    char* p = std::to_chars(line, line + 20, f.retrace).ptr;
    *p++ = ' ';
    p = std::to_chars(p, p + 21, f.time / 1000).ptr;
    *p++ = ' ';
    // Entries 0 to 15 serve the mode, those from 16 the hash.
    constexpr char kHex[] = "0123456789ABCDEF0123456789abcdef";
    *p++ = kHex[f.mode >> 4];
    *p++ = kHex[f.mode & 15];
    *p++ = ' ';
    // Highest digit first, leading zeros kept.
    for (int shift = 60; shift >= 0; shift -= 4) *p++ = kHex[16 + ((hash >> shift) & 15)];
    *p++ = '\n';
    return size_t(p - line);
}

void FrameLog::frame(const pc::FrameView& f, uint64_t hash) {
    char text[80];
    file_.write(text, line(f, hash, text));
}

}  // namespace host
