// What the window draws over the picture: the help of its keys (F1). The title
// line that says where the run is comes from host/player/run_position.h.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "host/common/screen_image.h"
#include "host/player/run_position.h"

namespace host {

// The image with the window's keys written over it in the 8x16 text font, on a
// darkened box. A 320x200 picture is first doubled to 640x400 so that the text
// has room (the window keeps the 4:3 shape either way).
ScreenImage withHelp(const ScreenImage& picture);

}  // namespace host
