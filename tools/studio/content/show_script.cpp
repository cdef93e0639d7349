#include "content/show_script.h"

#include <stdexcept>

namespace studio {

namespace {

constexpr int kPlaySteps = 600;     // 20 passes of 30 frames
constexpr int kFadeRetraces = 64;   // every fade
constexpr int kSlideRetraces = 20;  // the frame slide before a scroller
constexpr int kGlyphRetraces = 28;  // a risen or interlaced character
constexpr int kScrollRetraces = 7;  // a scrolled character

// The scene list: delays at animSpeed 10 (scenes 1 and 7 half of it, scene 8
// twice), the music samples, and the captions' lines (row, length).
const SceneScript kScenes[kShowScenes] = {
    {1, 5, 1, false, CaptionEffect::kScroll, {{0, 196}}},
    {2, 10, 2, false, CaptionEffect::kRise, {{2, 14}, {3, 10}, {4, 12}, {5, 12}, {6, 4}, {1, 7}}},
    {3, 10, 1, false, CaptionEffect::kInterlace, {{2, 14}, {3, 14}, {4, 13}, {5, 11}, {6, 10}, {1, 4}}},
    {4, 10, 1, true, CaptionEffect::kScroll, {{0, 207}}},
    {5, 10, 1, false, CaptionEffect::kRise, {{2, 13}, {3, 13}, {4, 12}, {5, 12}, {6, 7}, {1, 4}}},
    {6, 10, 1, false, CaptionEffect::kInterlace, {{1, 15}, {2, 14}, {3, 12}, {4, 11}, {5, 10}, {6, 6}, {1, 4}}},
    {7, 5, 1, true, CaptionEffect::kScroll, {{0, 134}}},
    {8, 20, 1, false, CaptionEffect::kRise, {{3, 14}, {4, 10}, {5, 6}, {1, 4}}},
};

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

const SceneScript& sceneScript(int scene) {
    if (scene < 1 || scene > kShowScenes) throw std::out_of_range("there are scenes 1 to 8");
    return kScenes[scene - 1];
}

int captionRetraces(const SceneScript& s) {
    int characters = 0;
    for (const CaptionLine& l : s.lines) characters += l.length;
    int per = s.effect == CaptionEffect::kScroll ? kScrollRetraces : kGlyphRetraces;
    return (s.slideFirst ? kSlideRetraces : 0) + characters * per;
}

int sceneMusicRetraces(const SceneScript& s) {
    return kPlaySteps * stepRetraces(s.delayMs) + captionRetraces(s) + kFadeRetraces;
}

const std::vector<std::string>& musicPieceNames() {
    static const std::vector<std::string> names = {"opening", "loading", "scene1", "scene2", "scene3", "scene4",
                                                   "scene5",  "scene6",  "scene7", "scene8", "closing"};
    return names;
}

std::vector<MusicCut> musicCuts(const std::string& piece) {
    if (piece == "opening") return {{kOpeningSeconds, kOpeningSeconds}};
    if (piece == "closing") return {{kClosingSeconds, kClosingSeconds}};
    if (piece == "loading") return {{kLoadingFromSeconds, kLoadingToSeconds}};
    for (const SceneScript& s : kScenes)
        if (piece == "scene" + std::to_string(s.scene)) {
            double t = sceneMusicRetraces(s) / kRetraceHz;
            return {{t, t}};
        }
    return {};
}

}  // namespace studio
