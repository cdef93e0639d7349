/*
 * Runs the show on a given machine and returns how it ended. An ending thrown as pc::ProgramEnd,
 * from whatever depth, is caught in runProgram; without one, a default ProgramEnd is returned.
 */
#include "app/program.h"

#include "app/keyboard.h"
#include "app/machine_access.h"
#include "app/show.h"
#include "app/startup.h"
#include "data/datafile.h"
#include "data/decode.h"
#include "memory/xms.h"
#include "setup/config.h"
#include "setup/setup_screen.h"
#include "sound/music.h"
#include "sound/voice.h"

namespace show {

void initModules() {
    initStartup();
    initKeyboard();
    initConfig();
    initSetupScreen();
    initMusic();
    initVoice();
    initDatafile();
    initDecode();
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
    // The modules' state outlives a run, so it is reset before each one.
    initModules();
    pc::ProgramEnd end;
    try {
        programMain();
    } catch (const pc::ProgramEnd& e) {
        end = e;
    }
    // Reached after a plain return and after a caught ProgramEnd alike.
    attachMachine(nullptr);
    return end;
}

}  // namespace show
