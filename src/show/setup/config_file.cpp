// The configuration file "LUMORIX.CFG": 7 bytes, no header, 16-bit values
// little-endian:
//   0  2  animSpeed
//   2  1  music byte (1 on, anything else off; only 0 or 1 is ever written)
//   3  2  basePort
//   5  2  irq
// Bytes after the seventh are never read. Every failing file operation ends the
// program through ByteFile's run-time error stop.
#include <cstdint>

#include "show/setup/config_file.h"

#include "show/base/byte_file.h"
#include "show/base/config.h"

namespace show {

namespace {

constexpr uint16_t kDefaultAnimSpeed = 10;
constexpr uint16_t kDefaultBasePort = 0x220;
constexpr uint16_t kDefaultIrq = 7;
constexpr uint16_t kConfigBytes = 7;

uint16_t readWord(ByteFile& f) {
    uint8_t b[2];
    f.blockRead(b, 2);
    return uint16_t(b[0] | (b[1] << 8));
}

void writeSettings(ByteFile& f) {
    const uint8_t bytes[kConfigBytes] = {uint8_t(config.animSpeed), uint8_t(config.animSpeed >> 8), config.musicByte,
                                         uint8_t(config.basePort),  uint8_t(config.basePort >> 8),  uint8_t(config.irq),
                                         uint8_t(config.irq >> 8)};
    f.blockWrite(bytes, kConfigBytes);
}

}  // namespace

void loadConfig() {
    ByteFile f;
    if (!fileExists(kConfigName)) {
        // First run: the defaults, kept in a new file before the setup screen shows.
        f.rewrite(kConfigName);
        config.animSpeed = kDefaultAnimSpeed;
        config.musicOn = 1;
        config.musicByte = 1;
        config.basePort = kDefaultBasePort;
        config.irq = kDefaultIrq;
        writeSettings(f);
        f.close();
        return;
    }
    f.reset(kConfigName);
    config.animSpeed = readWord(f);
    f.blockRead(&config.musicByte, 1);
    config.basePort = readWord(f);
    config.irq = readWord(f);
    // Only exactly 1 switches music on; the byte itself is kept for the screen.
    config.musicOn = config.musicByte == 1 ? 1 : 0;
    f.close();
}

void saveConfig() {
    ByteFile f;
    f.rewrite(kConfigName);
    config.musicByte = config.musicOn ? 1 : 0;
    writeSettings(f);
    f.close();
}

}  // namespace show
