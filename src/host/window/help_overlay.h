// What the window draws over the picture: the help of its keys (F1), and the
// title line that says where the run is.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "host/common/screen_image.h"
#include "pc/clock.h"

namespace host {

// The image with the window's keys written over it in the 8x16 text font, on a
// darkened box. A 320x200 picture is first doubled to 640x400 so that the text
// has room (the window keeps the 4:3 shape either way).
ScreenImage withHelp(const ScreenImage& picture);

// Where the run is, for the title: the chapter shown (nothing before the first),
// how many chapters the run has (0: not known), the emulated time and the run's
// length if known.
struct RunPosition {
    std::optional<size_t> chapter;
    size_t chapters = 0;
    pc::Nanoseconds time = 0;
    std::optional<pc::Nanoseconds> total;
};

// "Lumorix - scene 3 of 8 - 1:23 / 5:11", then `extra` (" - 8x", ...) if any.
std::string windowTitle(const RunPosition& p, const std::string& extra);

}  // namespace host
