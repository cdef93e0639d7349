// The chapters of a run, found from what the machine shows and reads, not from
// the program: the first frame in the graphics mode (13h) begins the first
// chapter, and every file the program opens while the display is in that mode
// begins the next one, with the retrace that follows the open. The first
// chapter is the opening, the last one the credits, those between are the
// scenes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/host_link.h"
#include "pc/machine.h"

namespace host {

// Where a chapter begins: its first retrace and that retrace's emulated time.
struct Chapter {
    uint64_t retrace = 0;
    pc::Nanoseconds time = 0;
};

// The chapter of `chapters` (in the order they begin) shown at retrace
// `retrace`: nothing before the first.
std::optional<size_t> chapterAt(const std::vector<Chapter>& chapters, uint64_t retrace);

// "opening", "scene N" or "credits": chapter `index` of `count`.
std::string chapterName(size_t index, size_t count);
// `text` with a capital first letter, to begin a line with ("Scene 3 of 8").
std::string capitalised(std::string text);
// Emulated time as M:SS (H:MM:SS from an hour on), rounded down to the second.
std::string clockText(pc::Nanoseconds t);

// The chapters as a run goes: told of every frame and every file opened.
class ChapterFinder {
public:
    void clear();
    // A file was opened while the display showed `mode`.
    void fileOpened(uint8_t mode);
    void frame(const pc::FrameView& f);
    const std::vector<Chapter>& chapters() const { return chapters_; }
    // The chapter shown at retrace `n` (nothing before the first).
    std::optional<size_t> chapterAt(uint64_t retrace) const { return host::chapterAt(chapters_, retrace); }

private:
    std::vector<Chapter> chapters_;
    bool opened_ = false;  // a file opened in mode 13h since the last frame
};

// A run of the program in virtual time to its end, that nothing is shown or
// written of: its chapters and where it ended. What a host knows of the show
// before it shows it (the window's title, a seek bar, a recording's length).
struct Survey {
    std::vector<Chapter> chapters;
    uint64_t endRetrace = 0;      // the last retrace
    pc::Nanoseconds endTime = 0;  // emulated time at the end
    pc::ProgramEnd end;
    // The run assumed kDefaultKeys because the key script was empty.
    bool assumedKeys = false;
};

}  // namespace host
