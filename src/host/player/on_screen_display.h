// The on-screen display: a short message the player draws over the picture
// (volume, mute, pause, a seek or a chapter jump, fast-forward, a screenshot
// saved). It is drawn by the host that shows the picture, over it, and never
// into the PC's frame, a recording or a capture; the window and the page draw
// the same image.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/picture_rect.h"

namespace host {

class OnScreenDisplay {
public:
    // How long a message is shown.
    static constexpr int64_t kShownNs = 1500000000;

    // Shows `text` from wall time `nowNs` for kShownNs.
    void say(std::string text, int64_t nowNs);
    // Shows `text` until it is let go (a pause); a message said meanwhile
    // comes first while it lasts.
    void hold(std::string text) { held_ = std::move(text); }
    void letGo() { held_.clear(); }
    // What is shown at wall time `nowNs` ("" for nothing).
    const std::string& text(int64_t nowNs) const;

private:
    std::string said_, held_;
    int64_t untilNs_ = 0;
};

// A message drawn for a picture shown at `picture` (output pixels): RGBA
// pixels, not premultiplied, and where they go in the output.
struct Overlay {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool empty() const { return width == 0 || height == 0; }
};

// White text in the 8x16 VGA font on a translucent dark box in the picture's
// top left corner, the font enlarged by a whole factor for the picture's height
// (1 up to 540 pixels, 2 up to 900, ...) so that it reads at every size, and
// cut to the picture's width. Nothing for an empty text or picture.
Overlay drawOverlay(const std::string& text, const PictureRect& picture);

// Draws `o` over 32-bit pixels whose red, green and blue bytes are at
// `redByte`, `greenByte` and `blueByte` of each pixel (outW x outH, `pitch`
// bytes a row), cut at their edges.
void blendOverlay(const Overlay& o, uint8_t* pixels, int outW, int outH, size_t pitch, int redByte, int greenByte,
                  int blueByte);

}  // namespace host
