// Where things live in the virtual PC's first megabyte.
#pragma once
#include <cstdint>

namespace pc::layout {

inline constexpr uint32_t kVectorTable = 0x00000;  // 256 far pointers
inline constexpr uint32_t kBiosData = 0x00400;     // segment 0040h
inline constexpr uint16_t kBiosDataSeg = 0x0040;
// The program's own data segment (DS), where its globals that other code must
// reach by address (such as a driver's status word) are kept.
inline constexpr uint16_t kProgramDataSeg = 0x0800;  // 32 KB at 08000h
inline constexpr uint16_t kProgramCodeSeg = 0x0600;  // where the program's own routines live
inline constexpr uint32_t kHeapStart = 0x10000;      // first byte of the conventional heap
inline constexpr uint32_t kHeapLimit = 0xA0000;      // conventional memory ends here
inline constexpr uint32_t kVgaWindow = 0xA0000;      // mode 13h screen memory
inline constexpr uint32_t kVgaWindowEnd = 0xC0000;   // end of the VGA's memory window
inline constexpr uint32_t kTextBuffer = 0xB8000;     // mode 03h text cells
inline constexpr uint16_t kBiosSeg = 0xF000;         // native BIOS and driver routines
inline constexpr uint32_t kResetVector = 0xFFFF0;    // FFFF:0000

// BIOS data area fields (offsets in segment 0040h).
inline constexpr uint16_t kBdaKeyHead = 0x1A;
inline constexpr uint16_t kBdaKeyTail = 0x1C;
inline constexpr uint16_t kBdaKeyBuffer = 0x1E;  // 16 words
inline constexpr uint16_t kBdaKeyBufferEnd = 0x3E;
inline constexpr uint16_t kBdaShiftFlags = 0x17;
inline constexpr uint16_t kBdaVideoMode = 0x49;
inline constexpr uint16_t kBdaColumns = 0x4A;
inline constexpr uint16_t kBdaCursorPos = 0x50;    // page 0: column, row
inline constexpr uint16_t kBdaCursorShape = 0x60;  // end line, start line
inline constexpr uint16_t kBdaWarmBoot = 0x72;
inline constexpr uint16_t kBdaBreakFlag = 0x71;

}  // namespace pc::layout
