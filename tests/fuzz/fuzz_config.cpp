// LUMORIX.CFG: the input is the configuration file, read as the show reads it
// and written back by Save Config; what is written must be the seven bytes of
// the settings read.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_machine.h"
#include "show/base/config.h"
#include "show/setup/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64) return 0;
    fuzz::writeWorkFile(show::kConfigName, data, size);
    fuzz::nextInput();
    bool loaded = false;
    fuzz::runGuarded([&] {
        show::loadConfig();
        loaded = true;
        show::saveConfig();
    });
    if (!loaded) return 0;
    std::ifstream in(fuzz::workDir() / show::kConfigName, std::ios::binary);
    std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), {});
    if (back.size() != 7 ||
        (size >= 7 && (back[0] != data[0] || back[1] != data[1] || back[3] != data[3] || back[4] != data[4] ||
                       back[5] != data[5] || back[6] != data[6])) ||
        back[2] != (show::config.musicOn ? 1 : 0))
        fuzz::disagree();
    return 0;
}
