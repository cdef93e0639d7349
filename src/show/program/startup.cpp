/*
 * Saves the palette for `shutDown` to put back, then tests extended memory, the VGA and the
 * processor in that order, relying on the driver search made before it.
 */
#include "show/program/startup.h"

#include "show/base/fatal.h"
#include "show/base/machine_access.h"
#include "show/base/skip_keys.h"
#include "show/base/vga_access.h"
#include "show/base/xms_client.h"

namespace show {

Startup startup;

// Flag bits 12 to 15 tell the classes apart: an 8086 reads them as set even after clearing, an
// 80286 in real mode reads them as clear even after setting, and later processors keep bits
// written there.
uint8_t cpuClass() {
    pc::Cpu& cpu = machine().cpu();
    uint16_t flags = cpu.readFlags();
    cpu.writeFlags(uint16_t(flags & 0x0FFF));
    uint16_t probe = cpu.readFlags();
    uint8_t result;
    if ((probe & 0xF000) == 0xF000) {
        result = 0;
    } else {
        cpu.writeFlags(uint16_t(flags | 0xF000));
        probe = cpu.readFlags();
        result = (probe & 0xF000) == 0 ? 1 : 2;
    }
    cpu.writeFlags(flags);
    return result;
}

void startUp() {
    skipKeys.skipFlag = 0;
    startup.savedPalette = machine().getMem(kPaletteBytes);
    readPalette(startup.savedPalette);
    if (!xmsInstalled()) fatalError(fatal::kNoXmsManager);
    if (xmsTotalFreeKb() < kMinimumXmsKb) fatalError(fatal::kNotEnoughXms);
    if (!vgaPresent()) fatalError(fatal::kNoVga);
    if (cpuClass() == 0) fatalError(fatal::kNeeds286);
}

void resetStartup() { startup = {}; }

}  // namespace show
