#include "host/common/screen_image.h"

namespace host {

// Placeholder until the font table is generated: a filled box for every
// printable character.
const uint8_t* vgaGlyph(uint8_t c) {
    static const uint8_t blank[16] = {};
    static const uint8_t box[16] = {0, 0, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x7E, 0, 0, 0, 0};
    return (c == ' ' || c == 0 || c == 0xFF) ? blank : box;
}

}  // namespace host
