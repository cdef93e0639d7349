// What the studio knows of the show's script: where each scene's caption runs,
// how long each stage lasts at the default speed and so where the program cuts
// each piece of music. The show's scene list fixes all of it (the number, rows
// and lengths of the caption lines, the frame delays, the 64-step fades); the
// words of the captions do not matter here.
//
// Times are on the default machine (a 386 at 33 MHz) at the default speed
// (animSpeed 10) without a key pressed. A scene's music starts at the first
// step of its play loop and stops after the fade-out of its teardown; a
// loading piece starts with the loading stage and stops when its last frame is
// in and the background has faded out, which takes as long as reading and
// decoding the frames does.
#pragma once
#include <span>
#include <string>
#include <vector>

namespace studio {

inline constexpr double kRetraceHz = 25175000.0 / (800.0 * 449.0);  // mode 13h: 70.086
inline constexpr int kShowScenes = 8;

enum class CaptionEffect { kScroll, kRise, kInterlace };

struct CaptionLine {
    int row = 0;     // 1..6 (rising and interlaced lines); 0 for a scroller
    int length = 0;  // characters
};

struct SceneScript {
    int scene = 0;
    int delayMs = 10;  // the frame delay at the default speed
    int samples = 1;   // music samples: 2 alternate
    bool slideFirst = false;
    CaptionEffect effect = CaptionEffect::kRise;
    // The caption's lines in order: the lines of text, then the line of spaces
    // that keeps it on screen (rising and interlaced captions).
    std::vector<CaptionLine> lines;
};

// Scenes 1..8.
const SceneScript& sceneScript(int scene);

// Retraces the caption takes (the frame slide included), without a key.
int captionRetraces(const SceneScript& s);
// Retraces from the first step of the play loop to the cut of the music at the
// end of the teardown's fade-out.
int sceneMusicRetraces(const SceneScript& s);

// Where the program can cut a piece: any time from `fromSeconds` to
// `toSeconds` after the piece started (the same time for a cut known exactly).
struct MusicCut {
    double fromSeconds = 0, toSeconds = 0;
};

// The pieces of the show in the order they are first heard, named as their
// sources under content/music/ are.
const std::vector<std::string>& musicPieceNames();
// The cuts of a piece: the scenes' at the end of their teardowns; the
// opening's when its last title has faded out; the closing's at the end of the
// show; the loading piece's anywhere in the time loading takes.
std::vector<MusicCut> musicCuts(const std::string& piece);

}  // namespace studio
