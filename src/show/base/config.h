// The run's settings, as the setup screen and the configuration file leave them
// for the show.
#pragma once
#include <cstdint>

namespace show {

struct Config {
    uint16_t animSpeed = 0;  // the frame delay setting
    uint8_t musicOn = 0;     // 1: music plays during the show
    uint16_t basePort = 0;   // the Sound Blaster's base I/O port
    uint16_t irq = 0;        // its interrupt line
    uint8_t musicByte = 0;   // the music byte as last read, written or set
};
extern Config config;

// All settings 0, as before the configuration file is read.
void resetConfig();

}  // namespace show
