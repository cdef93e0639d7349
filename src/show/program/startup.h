// Start-up: the modules, the saved palette and the machine tests.
#pragma once
#include <cstdint>

#include "pc/far_ptr.h"

namespace show {

inline constexpr uint16_t kMinimumXmsKb = 950;

struct Startup {
    pc::FarPtr savedPalette{};  // the palette in force when the program started (768 bytes)
};
extern Startup startup;

// 0 for an 8086 or 8088, 1 for an 80286, 2 for an 80386 or later.
uint8_t cpuClass();

// Steps 2 to 4 of the start: clears the skip flag, saves the palette and tests
// the machine; a failed test ends the run through `fatalError`.
void startUp();

void resetStartup();

}  // namespace show
