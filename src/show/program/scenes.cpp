/*
 * Drives the scenes from one constant table. runScene looks up its row, turns the delay rule and
 * the configured speed into a delay, then runs animation, optional slide, caption and teardown.
 * Teardown must stay last, as the caption still plays the scene's music, whose samples it
 * releases.
 */
#include "show/program/scenes.h"

#include "show/base/config.h"
#include "show/base/skip_keys.h"
#include "show/data/decode.h"
#include "show/program/animation.h"
#include "show/program/text_effects.h"

namespace show {

namespace {

// In playing order: scene n is row n - 1 and takes the nth caption of the texts chunk.
constexpr SceneEntry kScenes[kShowScenes] = {
    {"lumorix1.dat", DelayRule::half, singleMusic, 1, false},
    {"lumorix2.dat", DelayRule::single, alternatingMusic, 2, false},
    {"lumorix3.dat", DelayRule::single, singleMusic, 1, false},
    {"lumorix4.dat", DelayRule::single, singleMusic, 1, true},
    {"lumorix5.dat", DelayRule::single, singleMusic, 1, false},
    {"lumorix6.dat", DelayRule::single, singleMusic, 1, false},
    {"lumorix7.dat", DelayRule::half, singleMusic, 1, true},
    {"lumorix8.dat", DelayRule::twice, singleMusic, 1, false},
};

}  // namespace

std::span<const SceneEntry> sceneList() { return kScenes; }

// A speed of 35 gives 17, 35 or 70.
uint16_t frameDelayMs(DelayRule rule, uint16_t speed) {
    switch (rule) {
        case DelayRule::half: return uint16_t(speed / 2);
        case DelayRule::twice: return uint16_t(speed * 2);
        case DelayRule::single: break;
    }
    return speed;
}

void runCaption(const Caption& caption, MusicRoutine music) {
    // The skip flag is not cleared between lines: a key cuts the rest short too.
    for (const CaptionLine& line : caption.lines) {
        switch (caption.effect) {
            case CaptionEffect::rise: riseText(line.text, line.row, music); break;
            case CaptionEffect::interlace: interlaceText(line.text, line.row, music); break;
            case CaptionEffect::scroll: scrollText(line.text, music); break;
        }
    }
}

void runScene(uint8_t scene) {
    // The index is not checked, so `scene` must be 1..8, as runScenes passes it.
    const SceneEntry& s = kScenes[scene - 1];
    skipKeys.skipFlag = 0;
    animationScene(s.datafile, frameDelayMs(s.delay, config.animSpeed), s.music, s.samples);
    // The key that ended the animation must not also cut short the slide or the caption.
    skipKeys.skipFlag = 0;
    if (s.slideFirst) {
        // animationScene left the last frame in `frameBuffer`, which is what slides.
        slideFrameUp(frameBuffer, singleMusic);
        skipKeys.skipFlag = 0;
    }
    runCaption(sceneCaption(scene), s.music);
    sceneTeardown(s.music, s.samples);
}

void runScenes() {
    for (uint8_t scene = 1; scene <= kShowScenes; ++scene) runScene(scene);
}

}  // namespace show
