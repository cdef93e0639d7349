// The show's music scores, and the studio's own small synthesizer.
//
// A score is a loop of steps on a grid (so many steps a beat at a tempo),
// played by instruments. An instrument is a General MIDI program or a key of the
// General MIDI drum kit, played from a SoundFont (content/soundfont.h), or a
// voice of the studio's own synthesizer (oscillators with envelopes), used only
// when a score asks for one with `wave`. A loop of several parts (played one
// after another, as the show alternates two samples) is cut at part
// boundaries.
//
// Score text, one statement a line; a word starting with '#' begins a comment
// to the end of the line:
//   tempo BPM                  beats a minute (default 120)
//   steps N                    steps a beat (default 4)
//   parts N                    chunks the loop is cut into, of equal length (1)
//   rate HZ                    the chunk's sample rate (10000)
//   echo MS FEEDBACK MIX       an echo over the whole mix (cyclic in a loop)
//   reverb ROOM DAMP WIDTH LEVEL   the SoundFont synthesizer's reverb, each 0..1
//                              (width 0..100)
//   loudness LUFS              the sample's loudness, -30..-8 (default -16)
//   highpass HZ                the mastering's high-pass, 0 (none) or 20..300
//                              (default 90): what the medium cannot carry
//   presence DB                the mastering's lift at 3 kHz, -6..9 (default 3)
//   instrument NAME program P [volume V] [reverb R]
//        General MIDI program P, 1..128 as the General MIDI list numbers them;
//        V (0..1) is the notes' velocity, R (0..1) the reverb send
//   instrument NAME drum KEY [volume V] [reverb R]
//        a General MIDI percussion key, 35..81 (36 bass drum, 38 snare, 42
//        closed hi-hat ...): 'x' plays it, a note plays that key instead
//   instrument NAME wave W [KEY VALUE]...
//        the studio's own synthesizer. W: sine triangle saw square pulse noise
//        kick; keys: attack decay release (ms), sustain (0..1), volume (0..1),
//        width (pulse, 0..1), cutoff highpass (Hz), detune (cents, a second
//        oscillator), vibrato (cents) rate (Hz), pitch (Hz, for hits without a
//        note), sweep (kick: start frequency in Hz)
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
    enum class Kind { kProgram, kDrum, kSynth } kind = Kind::kSynth;
    int program = 1;   // General MIDI program, 1..128
    int drumKey = 36;  // General MIDI percussion key, 35..81
    double reverb = 0.25;
    // The studio's own synthesizer.
    enum class Wave { kSine, kTriangle, kSaw, kSquare, kPulse, kNoise, kKick } wave = Wave::kSine;
    double attackMs = 5, decayMs = 200, sustain = 0.7, releaseMs = 100, volume = 0.5;
    double width = 0.5, cutoffHz = 0, highpassHz = 0, detuneCents = 0;
    double vibratoCents = 0, vibratoHz = 5, pitchHz = 220, sweepHz = 160;
};

struct NoteEvent {
    int step = 0, length = 1;  // in steps
    int key = -1;              // MIDI note number; -1 for a hit 'x'
    double frequencyHz = 0;    // 0: the instrument's own pitch
};

struct Track {
    size_t instrument = 0;
    std::vector<NoteEvent> notes;
    int steps = 0;
};

// How a sample is mastered for the show's 8 bits at 10 kHz.
struct Mastering {
    double loudnessLufs = -16;  // integrated (EBU R128)
    double highpassHz = 90;     // fourth order; 0: none
    double presenceDb = 3;      // a broad bell at 3 kHz
};

struct Score {
    double tempoBpm = 120;
    int stepsPerBeat = 4;
    int parts = 1;
    int rateHz = 10000;
    double echoMs = 0, echoFeedback = 0, echoMix = 0;
    double reverbRoom = 0.5, reverbDamp = 0.4, reverbWidth = 40, reverbLevel = 0.6;
    Mastering mastering;
    std::vector<Instrument> instruments;
    std::vector<Track> tracks;
    int steps = 0;  // the loop's length
};

std::optional<Score> parseScore(const std::string& text, const std::string& name, std::string& error);

// The length of one step in seconds.
double stepSeconds(const Score& score);

// Adds the notes of the synthesizer's instruments that start in steps
// [firstStep, lastStep) to `mix`, a stretch of `mix.size()` samples at `rateHz`
// that begins at firstStep. In a circular stretch (the whole loop) what rings on
// past its end is folded into its start; otherwise it is cut off at the end.
void addSynthVoices(const Score& score, double rateHz, int firstStep, int lastStep, bool circular,
                    std::vector<double>& mix);

// The score's echo over a stretch, circular or not.
void applyEcho(const Score& score, double rateHz, bool circular, std::vector<double>& mix);

}  // namespace studio
