// Screen memory, the DAC palette, the vertical retrace and the video mode.
#pragma once
#include <cstdint>

#include "pc/far_ptr.h"

namespace show {

// 256 DAC entries of red, green, blue, each 0..63.
inline constexpr uint16_t kPaletteBytes = 768;
inline constexpr uint16_t kScreenWidth = 320, kScreenHeight = 200;
inline constexpr uint16_t kPictureBytes = 64000;
inline constexpr uint16_t kScreenSeg = 0xA000;

// The address of pixel (x, y) of the mode 13h screen.
inline pc::FarPtr screenAt(uint16_t x, uint16_t y) { return pc::FarPtr{kScreenSeg, uint16_t(y * kScreenWidth + x)}; }

void waitRetrace();
void setVideoMode(uint8_t mode);
void writePalette(pc::FarPtr palette);
void readPalette(pc::FarPtr palette);
bool vgaPresent();
void copyBlock(pc::FarPtr source, pc::FarPtr destination, uint16_t count);

}  // namespace show
