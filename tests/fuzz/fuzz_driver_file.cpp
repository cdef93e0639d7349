// The voice driver file: the input is CT-VOICE.DRV, loaded as the show loads it
// (signature, size, a block of its own) and, when it loads, initialised and
// called as the show calls it. A file that is not this machine's driver image
// ends in the run-time error stop of a far call to unknown code.
#include <cstdint>

#include "fuzz_machine.h"
#include "show/base/config.h"
#include "show/sound/voice_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 70000) return 0;
    fuzz::writeWorkFile(show::kDriverName, data, size);
    fuzz::nextInput();
    fuzz::runGuarded([] {
        show::config.basePort = 0x220;
        show::config.irq = 7;
        show::config.musicOn = 1;
        if (show::loadVoiceDriver() != show::loadResult::kLoaded) return;
        show::initVoiceDriver();
        show::VoiceRegisters r;
        show::callVoiceDriver(0, r);
        show::stopVoiceOutput();
        show::terminateVoiceDriver();
        show::releaseVoiceDriver();
    });
    return 0;
}
