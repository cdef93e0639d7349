#include "show/program/program.h"

#include "show/base/base_modules.h"
#include "show/base/config.h"
#include "show/base/machine_access.h"
#include "show/base/skip_keys.h"
#include "show/base/xms_client.h"
#include "show/data/data_modules.h"
#include "show/data/datafile.h"
#include "show/data/decode.h"
#include "show/program/show.h"
#include "show/program/startup.h"
#include "show/setup/setup_modules.h"
#include "show/setup/setup_screen.h"
#include "show/sound/music.h"
#include "show/sound/sound_modules.h"
#include "show/sound/voice.h"

namespace show {

void initModules() {
    resetBaseModules();
    resetDataModules();
    resetSoundModules();
    resetSetupModules();
    initStartup();
    initShowModules();
}

void programMain() {
    // The console came up with the machine; the extended memory client looks for
    // its driver.
    initXms();
    startUp();
    runShow();
    machine().exit(0);
}

pc::ProgramEnd runProgram(pc::Machine& m) {
    attachMachine(&m);
    initModules();
    pc::ProgramEnd end;
    try {
        programMain();
    } catch (const pc::ProgramEnd& e) {
        end = e;
    }
    attachMachine(nullptr);
    return end;
}

}  // namespace show
