// The BLASTER variable: the input is its value, read as Change Sounds reads it.
// A value the show takes gives one of its ports and interrupt lines; any other
// ends in fatal error 8.
#include <cstdint>
#include <string_view>

#include "fuzz_machine.h"
#include "show/base/config.h"
#include "show/setup/setup_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1024) return 0;
    fuzz::nextInput();
    bool taken = false;
    fuzz::runGuarded([&] {
        show::readBlaster(std::string_view(reinterpret_cast<const char*>(data), size));
        taken = true;
    });
    if (!taken) return 0;
    uint16_t port = show::config.basePort, irq = show::config.irq;
    if (port < 0x210 || port > 0x260 || (port & 0xF) != 0) fuzz::disagree();
    if (irq != 2 && irq != 3 && irq != 5 && irq != 7 && irq != 10) fuzz::disagree();
    return 0;
}
