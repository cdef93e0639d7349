/*
 * Turns file openings and frames into chapter starts, and gives chapters their names and times as
 * text. fileOpened() only sets a flag, which the next frame() uses up to record the chapter at its
 * own retrace.
 */
#include "host/session/chapters.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "pc/ports_and_modes.h"

namespace host {

// A lone chapter is the opening, not the credits; three give opening, scene 1, credits.
std::string chapterName(size_t index, size_t count) {
    if (index == 0) return "opening";
    if (index + 1 == count) return "credits";
    return "scene " + std::to_string(index);
}

std::string capitalised(std::string text) {
    if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::string clockText(pc::Nanoseconds t) {
    // Part seconds are dropped and negative times become 0: 65.9 s gives 1:05, 3725 s gives
    // 1:02:05.
    int64_t s = std::max<int64_t>(0, t / pc::kNsPerSecond);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    return text;
}

void ChapterFinder::clear() {
    chapters_.clear();
    opened_ = false;
}

void ChapterFinder::fileOpened(uint8_t mode) {
    if (mode == pc::videoMode::kGraphics) opened_ = true;
}

void ChapterFinder::frame(const pc::FrameView& f) {
    // The first graphics frame begins a chapter even with no file opened.
    bool begins = opened_ || (chapters_.empty() && f.mode == pc::videoMode::kGraphics);
    opened_ = false;
    if (begins && (chapters_.empty() || chapters_.back().retrace != f.retrace))
        chapters_.push_back(Chapter{f.retrace, f.time});
}

std::optional<size_t> chapterAt(const std::vector<Chapter>& chapters, uint64_t retrace) {
    std::optional<size_t> at;
    // Stops at the first later chapter, so the list must be in retrace order.
    for (size_t i = 0; i < chapters.size() && chapters[i].retrace <= retrace; ++i) at = i;
    return at;
}

}  // namespace host
