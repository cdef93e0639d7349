// Where a run is, as the window's title and the on-screen display say it.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "pc/clock.h"

namespace host {

// The chapter shown (nothing before the first, the opening), how many chapters
// the run has (0: not known), the time since the opening began and the show's
// length from there, if known; and the same in the run's emulated time, since
// power-on (the frame's time, the run's end), as seeks and links count.
struct RunPosition {
    std::optional<size_t> chapter;
    size_t chapters = 0;
    pc::Nanoseconds time = 0;
    std::optional<pc::Nanoseconds> total;
    pc::Nanoseconds at = 0;
    std::optional<pc::Nanoseconds> end = std::nullopt;
};

// "scene 3 of 8 - 1:23 / 5:11", "opening - 0:04 / 5:11", "scene 3 - 1:23"
// (length unknown); "" before the opening, which has no time.
std::string positionText(const RunPosition& p);
// "Lumorix - scene 3 of 8 - 1:23 / 5:11" ("Lumorix" before the opening), then
// `extra` (" - 8x", ...) if any.
std::string windowTitle(const RunPosition& p, const std::string& extra);

}  // namespace host
