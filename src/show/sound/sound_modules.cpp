/*
 * Clears the sample slots, then the driver state and the voice status.
 */
#include "show/sound/sound_modules.h"

#include "show/sound/music.h"
#include "show/sound/voice_interface.h"

namespace show {

void resetSoundModules() {
    resetMusic();
    resetVoice();
}

}  // namespace show
