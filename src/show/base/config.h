// The run's settings, as the setup screen and the configuration file leave them
// for the show.
#pragma once
#include <cstdint>

namespace show {

extern uint16_t animSpeed;  // the frame delay setting
extern uint8_t musicOn;     // 1: music plays during the show
extern uint16_t basePort;   // the Sound Blaster's base I/O port
extern uint16_t irq;        // its interrupt line
extern uint8_t musicByte;   // the music byte as last read, written or set

void initConfig();

}  // namespace show
