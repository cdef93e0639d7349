// Measures of a made show, read from its datafiles as the show would show and
// play them, each with the goal that good content meets: how the animations
// move and loop, which palette entries the images use, how well the captions
// stand out from the frame under them, and how loud, how bright and how quiet
// at its cuts each piece of music is. `lumorix-studio check FOLDER` prints
// them; docs/authoring.md says what the figures mean and what good values are.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "content/audio_measures.h"
#include "content/show_script.h"

namespace studio {

struct SceneMeasures {
    int scene = 0;
    // The change from frame 30 to frame 1 (mean absolute difference of the
    // shown colours) over the median change between neighbouring frames.
    double seamRatio = 0;
    // The mean share of pixels whose colour changes from one frame to the next.
    double changingShare = 0;
    // How far what moves moves in a frame, in pixels: the 90th percentile of
    // the block motion between two frames, median and largest over the loop.
    double motionPx = 0, motionMaxPx = 0;
    size_t entry255Pixels = 0;  // over the 30 frames
    double meanLuminance = 0;   // of frame 30, 0..255
    // The caption over frame 30, drawn as the show draws it: the face pixels of
    // its letters over the frame and the local contrast of each (none for a
    // scroller, whose letters are drawn on black), taken twice: against what
    // surrounds the face (the outline and the shadow with the picture), and
    // against the picture alone, as if the letters had no outline.
    CaptionEffect effect = CaptionEffect::rise;
    struct Contrast {
        size_t letterPixels = 0;
        double median = 0;
        double shareBelow15 = 0;  // of the letter pixels, those below 1.5:1
    };
    Contrast caption, captionOnPicture;
};

struct PictureMeasures {
    int chunk = 0;
    std::string name;
    size_t entry255Pixels = 0;
    bool accentOn255 = false;  // title 1: entry 255 is its accent, faded to white
    double meanLuminance = 0;
};

struct CutLevel {
    MusicCut cut;
    double rmsDb = 0;  // of the 50 ms before the cut, the loudest over the cut's range (dBFS)
};

struct PieceMeasures {
    std::string piece;
    int parts = 1;
    double lufs = 0;            // the loop heard round (a piece of parts: its parts in turn)
    double centroidHz = 0;      // power-weighted
    double belowHundredDb = 0;  // the share of the power below 100 Hz, in dB
    double peakDb = 0;          // the largest sample, dBFS
    std::vector<CutLevel> cuts;
    // The quiet passage of its music (content/audio_measures.h) and the
    // signal-to-noise there, both weighted as ITU-R BS.468 weighs noise. The 8
    // bits' noise lies under the music and cannot be told from it in the
    // samples; it is the studio's dither's (content/music.h), which the band's
    // top, where nothing but that noise lies, confirms: `noiseKnown` is false
    // when the passage holds more there than the studio's dither makes.
    QuietPassage passage;
    double quietLevelDb = 0;  // of the music in the passage, the noise taken out
    double snrDb = 0;
    bool noiseKnown = false;
    double topBandDb = 0;        // in the passage
    double ditherTopBandDb = 0;  // what the studio's dither puts there
    // The power of the whole loop above the band's edge (kMusicBandTopHz), in
    // dB: where the studio's band edge leaves only the 8 bits' noise, unless
    // the limit bent the music's peaks and spread them there.
    double loopTopBandDb = 0;
};

struct ShowMeasures {
    std::vector<SceneMeasures> scenes;
    std::vector<PictureMeasures> pictures;
    std::vector<PieceMeasures> pieces;  // in the order they are first heard
};

// Reads lumorix.dat and lumorix1.dat .. lumorix8.dat from `folder` (the
// captions and the cuts they set from the main datafile's texts). Fails with a
// message when one is missing or its chunks are not what the show reads.
std::optional<ShowMeasures> measureShow(const std::string& folder, std::string& error);

// The goal for a piece's signal-to-noise in its quiet passage, in dB.
inline constexpr double kQuietPassageSnrDb = 24;

// A figure against its goal.
struct GoalResult {
    std::string what;  // "scene 3 seam ratio"
    double value = 0;
    std::string goal;  // "at most 1.5"
    bool met = false;
};
std::vector<GoalResult> checkGoals(const ShowMeasures& m);

}  // namespace studio
