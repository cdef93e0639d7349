// What the studio knows of the show's script: how long each stage lasts at the
// default speed and so where the program cuts each piece of music. The show's
// scene list fixes the frame delays, the samples, the frame slides and the
// 64-step fades; the captions (their effects, rows and lengths) are the show's
// texts (content/texts.txt, chunk 12 of the main datafile).
//
// Times are on the default machine (a 386 at 33 MHz) at the default speed
// (animSpeed 10) without a key pressed. A scene's music starts at the first
// step of its play loop and stops after the fade-out of its teardown; a
// loading piece starts with the loading stage and stops when its last frame is
// in and the background has faded out, which takes as long as reading and
// decoding the frames does.
#pragma once
#include <string>
#include <vector>

#include "lib/texts_chunk.h"

namespace studio {

inline constexpr double kRetraceHz = 25175000.0 / (800.0 * 449.0);  // mode 13h: 70.086
// The scenes, each with its animation datafile and its caption.
inline constexpr int kShowScenes = formats::kTextScenes;

struct SceneScript {
    int scene = 0;
    int delayMs = 10;  // the frame delay at the default speed
    int samples = 1;   // music samples: 2 alternate
    bool slideFirst = false;
    TextsCaption caption;  // from the show's texts
};

// Scene 1..8 of the scene list, with its caption from `texts`.
SceneScript sceneScript(int scene, const ShowTexts& texts);
// The frame delay of scene 1..8 at the default speed.
int sceneDelayMs(int scene);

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
// The cuts of a piece: the scenes' at the end of their teardowns (after their
// captions in `texts`); the opening's when its last title has faded out; the
// closing's at the end of the show; the loading piece's anywhere in the time
// loading takes.
std::vector<MusicCut> musicCuts(const std::string& piece, const ShowTexts& texts);

}  // namespace studio
