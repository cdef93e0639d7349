// The PC's I/O ports and video modes by name: what the devices answer at and
// what hosts and programs look for in a frame. Nothing outside the virtual PC
// writes these numbers itself.
#pragma once
#include <cstdint>

namespace pc {

namespace port {
// Interrupt controller: command (end of interrupt 20h) and interrupt mask.
inline constexpr uint16_t kPicCommand = 0x20, kPicMask = 0x21;
// Keyboard controller: data, port B (bit 7 acknowledges a byte), status.
inline constexpr uint16_t kKeyboardData = 0x60, kKeyboardPortB = 0x61, kKeyboardStatus = 0x64;
// POST diagnostic port: where a program may leave a code before a restart.
inline constexpr uint16_t kDiagnostic = 0x80;
// VGA: DAC read index (and DAC state), write index, data; input status 1.
inline constexpr uint16_t kDacReadIndex = 0x3C7, kDacWriteIndex = 0x3C8, kDacData = 0x3C9, kInputStatus = 0x3DA;
// Sound Blaster DSP, from its base port: reset, read data, write command or
// data (read: write status), read-buffer status.
inline constexpr uint16_t kDspReset = 0x06, kDspReadData = 0x0A, kDspWrite = 0x0C, kDspReadStatus = 0x0E;
}  // namespace port

// Values written to those ports.
namespace portValue {
inline constexpr uint8_t kEndOfInterrupt = 0x20;       // to kPicCommand
inline constexpr uint8_t kKeyboardAcknowledge = 0x80;  // bit of kKeyboardPortB
}  // namespace portValue

namespace videoMode {
inline constexpr uint8_t kText = 0x03;      // 80x25 text at B800:0000
inline constexpr uint8_t kGraphics = 0x13;  // 320x200, 256 colours at A000:0000
}  // namespace videoMode

// Interrupt vectors the virtual PC serves.
namespace vector {
inline constexpr uint8_t kKeyboardIrq = 0x09, kVideo = 0x10, kKeyboardBios = 0x16, kCtrlBreak = 0x1B, kMultiplex = 0x2F;
}  // namespace vector

}  // namespace pc
