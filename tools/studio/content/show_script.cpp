#include "content/show_script.h"

#include <algorithm>
#include <stdexcept>

namespace studio {

namespace {

constexpr int kPlaySteps = 600;     // 20 passes of 30 frames
constexpr int kFadeRetraces = 64;   // every fade
constexpr int kSlideRetraces = 20;  // the frame slide before a scroller
constexpr int kGlyphRetraces = 28;  // a risen or interlaced character
constexpr int kScrollRetraces = 7;  // a scrolled character

// The scene list: delays at animSpeed 10 (scenes 1 and 7 half of it, scene 8
// twice), the music samples, the frame slide before scenes 4's and 7's captions.
struct SceneEntry {
    int delayMs, samples;
    bool slideFirst;
};
const SceneEntry kScenes[kShowScenes] = {{5, 1, false},  {10, 2, false}, {10, 1, false}, {10, 1, true},
                                         {10, 1, false}, {10, 1, false}, {5, 1, true},   {20, 1, false}};

// Retraces a play step lasts: it waits for a retrace, draws the frame and
// waits its delay; the fetch from XMS and the drawing take 3.9 ms on the
// default machine, and every whole retrace that they and the delay reach past
// adds one.
constexpr double kStepWorkMs = 3.9;
int stepRetraces(int delayMs) { return 1 + int((delayMs + kStepWorkMs) * kRetraceHz / 1000.0); }

// Measured on the default machine (tests/content keep them true): the
// opening's seven fades, its five seconds of waits and the reading and
// decoding of titles 2 and 3; the closing's fades and its 68 credits lines,
// which roll as fast as screen memory is copied.
constexpr double kOpeningSeconds = 12.52;
constexpr double kClosingSeconds = 20.53;
// Loading lasts as long as reading and decoding the frames: 2.8 to 3.6 s with
// the shipped frames, and the pieces are made for anything from 2.5 s to 4 s.
constexpr double kLoadingFromSeconds = 2.5, kLoadingToSeconds = 4.0;

}  // namespace

namespace {

const SceneEntry& sceneEntry(int scene) {
    if (scene < 1 || scene > kShowScenes) throw std::out_of_range("there are scenes 1 to 8");
    return kScenes[scene - 1];
}

}  // namespace

SceneScript sceneScript(int scene, const ShowTexts& texts) {
    const SceneEntry& e = sceneEntry(scene);
    return {scene, e.delayMs, e.samples, e.slideFirst, texts.captions[size_t(scene - 1)]};
}

int sceneDelayMs(int scene) { return sceneEntry(scene).delayMs; }

int captionRetraces(const SceneScript& s) {
    // A risen or interlaced line shows at most 15 characters, a scrolled one all.
    int retraces = s.slideFirst ? kSlideRetraces : 0;
    for (const TextsLine& l : s.caption.lines)
        retraces += s.caption.effect == CaptionEffect::scroll
                        ? int(l.text.size()) * kScrollRetraces
                        : int(std::min(l.text.size(), kRowCharacters)) * kGlyphRetraces;
    return retraces;
}

int sceneMusicRetraces(const SceneScript& s) {
    return kPlaySteps * stepRetraces(s.delayMs) + captionRetraces(s) + kFadeRetraces;
}

const std::vector<std::string>& musicPieceNames() {
    static const std::vector<std::string> names = {"opening", "loading", "scene1", "scene2", "scene3", "scene4",
                                                   "scene5",  "scene6",  "scene7", "scene8", "closing"};
    return names;
}

std::vector<MusicCut> musicCuts(const std::string& piece, const ShowTexts& texts) {
    if (piece == "opening") return {{kOpeningSeconds, kOpeningSeconds}};
    if (piece == "closing") return {{kClosingSeconds, kClosingSeconds}};
    if (piece == "loading") return {{kLoadingFromSeconds, kLoadingToSeconds}};
    for (int s = 1; s <= kShowScenes; ++s)
        if (piece == "scene" + std::to_string(s)) {
            double t = sceneMusicRetraces(sceneScript(s, texts)) / kRetraceHz;
            return {{t, t}};
        }
    return {};
}

}  // namespace studio
