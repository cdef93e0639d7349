// The run's settings, and the configuration file "LUMORIX.CFG" that keeps them.
#pragma once
#include <cstdint>

namespace show {

extern uint16_t animSpeed;  // the frame delay setting
extern uint8_t musicOn;     // 1: music plays during the show
extern uint16_t basePort;   // the Sound Blaster's base I/O port
extern uint16_t irq;        // its interrupt line
extern uint8_t musicByte;   // the music byte as last read, written or set

inline constexpr const char* kConfigName = "LUMORIX.CFG";

// Fills the settings from the file, or creates the file with the defaults.
void loadConfig();
// Writes the settings to the file (7 bytes).
void saveConfig();

void initConfig();

}  // namespace show
