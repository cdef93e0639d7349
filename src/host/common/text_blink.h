// The VGA's blink counter runs off the vertical retrace: the text cursor is shown
// for 8 frames and hidden for 8. (A VGA blinks characters with the blink
// attribute at half that rate; the screen image draws them in the cursor's phase.)
#pragma once
#include <cstdint>

namespace host {

inline bool textBlinkOn(uint64_t retrace) { return (retrace / 8) % 2 == 0; }

}  // namespace host
