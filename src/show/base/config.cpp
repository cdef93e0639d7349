#include "show/base/config.h"

namespace show {

uint16_t animSpeed = 0;
uint8_t musicOn = 0;
uint16_t basePort = 0;
uint16_t irq = 0;
uint8_t musicByte = 0;

void initConfig() {
    animSpeed = 0;
    musicOn = 0;
    basePort = 0;
    irq = 0;
    musicByte = 0;
}

}  // namespace show
