// The show's music synthesizer: text scores rendered to 8-bit unsigned PCM loops.
//
// A score is a loop of steps on a grid (so many steps a beat at a tempo),
// played by instruments with envelopes. The whole loop is rendered as a circle:
// notes that ring on past its end (releases, echoes) are folded into its start,
// so the loop joins itself without a jump. A loop of several parts (played one
// after another, as the show alternates two samples) is cut at part boundaries,
// and every part starts and ends at the PCM midpoint 128.
//
// Score text, one statement a line; a word starting with '#' begins a comment
// to the end of the line:
//   tempo BPM                  beats a minute (default 120)
//   steps N                    steps a beat (default 4)
//   parts N                    chunks the loop is cut into, of equal length (1)
//   gain G                     master level before the soft limiter (1.0)
//   echo MS FEEDBACK MIX       a cyclic echo over the whole mix
//   instrument NAME wave W [KEY VALUE]...
//        W: sine triangle saw square pulse noise kick
//        keys: attack decay release (ms), sustain (0..1), volume (0..1),
//              width (pulse, 0..1), cutoff highpass (Hz), detune (cents, a
//              second oscillator), vibrato (cents) rate (Hz), pitch (Hz, for
//              hits without a note), sweep (kick: start frequency in Hz)
//   track INSTRUMENT           starts a track; its steps follow on lines that
//   | C4 - . x ...             begin with '|': a note (C4, F#3, Bb2) starts a
//                              note, '-' holds it one more step, '.' is silence,
//                              'x' is a hit at the instrument's own pitch; a
//                              further '|' is only a bar line.
// All tracks must have the same number of steps.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace studio {

struct Instrument {
    std::string name;
    enum class Wave { kSine, kTriangle, kSaw, kSquare, kPulse, kNoise, kKick } wave = Wave::kSine;
    double attackMs = 5, decayMs = 200, sustain = 0.7, releaseMs = 100, volume = 0.5;
    double width = 0.5, cutoffHz = 0, highpassHz = 0, detuneCents = 0;
    double vibratoCents = 0, vibratoHz = 5, pitchHz = 220, sweepHz = 160;
};

struct NoteEvent {
    int step = 0, length = 1;  // in steps
    double frequencyHz = 0;    // 0: the instrument's own pitch
};

struct Track {
    size_t instrument = 0;
    std::vector<NoteEvent> notes;
    int steps = 0;
};

struct Score {
    double tempoBpm = 120;
    int stepsPerBeat = 4;
    int parts = 1;
    double gain = 1.0;
    double echoMs = 0, echoFeedback = 0, echoMix = 0;
    std::vector<Instrument> instruments;
    std::vector<Track> tracks;
    int steps = 0;  // the loop's length
};

std::optional<Score> parseScore(const std::string& text, const std::string& name, std::string& error);

// The loop's length in samples at `rateHz`.
size_t loopSamples(const Score& score, int rateHz);

// The parts of the loop as 8-bit unsigned PCM, each starting and ending at 128.
std::vector<std::vector<uint8_t>> renderScore(const Score& score, int rateHz);

}  // namespace studio
