// The script after the opening: eight animation scenes, each with its caption and
// teardown.
#pragma once
#include <cstdint>
#include <span>

#include "show/data/show_texts.h"
#include "show/sound/music.h"

namespace show {

// The frame delay of a scene from `animSpeed`: half of it (rounded down), the
// setting itself, or twice it (kept in 16 bits).
enum class DelayRule : uint8_t { half, single, twice };

struct SceneEntry {
    const char* datafile;
    DelayRule delay;
    MusicRoutine music;  // for the play loop, the caption and the teardown
    uint8_t samples;     // 1 or 2
    bool slideFirst;     // the frame slides up out of the scroller's way first
};

std::span<const SceneEntry> sceneList();
uint16_t frameDelayMs(DelayRule rule, uint16_t animSpeed);

// Shows the lines of a caption in order, all with its effect and the music.
void runCaption(const Caption& caption, MusicRoutine music);
// One scene of the script: the animation, the slide, the caption and the teardown.
void runScene(uint8_t scene);
// All eight scenes.
void runScenes();

}  // namespace show
