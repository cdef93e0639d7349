#include "show/program/program.h"

#include "show/base/base_modules.h"
#include "show/base/machine_access.h"
#include "show/base/xms_client.h"
#include "show/data/data_modules.h"
#include "show/program/animation.h"
#include "show/program/credits.h"
#include "show/program/scenes.h"
#include "show/program/show.h"
#include "show/program/startup.h"
#include "show/program/text_effects.h"
#include "show/setup/config_file.h"
#include "show/setup/setup_modules.h"
#include "show/sound/sound_modules.h"
#include "show/sound/voice_interface.h"

namespace show {

void resetModules() {
    // Each layer's own list, from the bottom up (the fades keep no state), then
    // the modules of the program itself.
    resetBaseModules();
    resetDataModules();
    resetSoundModules();
    resetSetupModules();
    resetStartup();
    resetShow();
    resetAnimation();
    resetTextEffects();
    resetCredits();
}

std::vector<std::string> programFiles() {
    std::vector<std::string> names = {kMainDatafile};
    for (const SceneEntry& scene : sceneList()) names.push_back(scene.datafile);
    names.push_back(kDriverName);
    names.push_back(kConfigName);
    return names;
}

void programMain() {
    // The console came up with the machine; the extended memory client looks for
    // its driver.
    detectXmsDriver();
    startUp();
    runShow();
    machine().exit(0);
}

pc::ProgramEnd runProgram(pc::Machine& m) {
    MachineAttachment attached(m);
    resetModules();
    try {
        programMain();
    } catch (const pc::ProgramEnd& e) {
        return e;
    }
}

}  // namespace show
