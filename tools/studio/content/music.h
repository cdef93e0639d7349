// The show's music samples, from a score (content/synth.h) or a standard MIDI
// file, to 8-bit voice chunks.
//
// The notes are played by the General MIDI SoundFont (content/soundfont.h) at
// three times the chunk's rate, and by the studio's own synthesizer where a
// score asks for it. The mix is mastered for the show's 8 bits at 10 kHz: it
// is resampled to the chunk's rate through a low-pass that ends the band
// below 4.6 kHz, high-passed (what lies below 90 Hz costs headroom and the
// cards' speakers do not play it), given presence at 3 kHz, its DC taken out,
// brought to the score's loudness (EBU R128) under a soft limit below full
// scale, and quantised to 8-bit unsigned PCM with dither whose noise is
// shaped away from where the ear hears it best (ITU-R BS.468).
//
// A source of one part is a sample the show plays alone, over and over: it is
// rendered as a circle (what rings past the end is heard at the start) and its
// chunk repeats its data endlessly with a repeat block, so that the voice
// driver loops it by itself and the show's restart never comes. A source of
// several parts is played part after part, each restarted by the show at its
// next step after the one before has ended: every part must end on a rest
// (nothing sounding) of at least kPartRestSeconds, longer than the longest
// step, over which its echoes fade out, so that the pause falls into that rest.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "content/audio_measures.h"
#include "content/soundfont.h"
#include "content/synth.h"
#include "content/voice_convert.h"

namespace studio {

// A sample's integrated loudness (EBU R128) unless its score says another, and
// the level its peaks stay under.
inline constexpr double kMusicLoudnessLufs = Mastering{}.loudnessLufs;
inline constexpr double kMusicPeakCeiling = 0.94;  // of full scale: 8-bit samples stay within 8..248
// The rest that ends each part of a source of several parts.
inline constexpr double kPartRestSeconds = 0.05;
// The fade-in that leads into a loop the first time it starts: at least this
// many samples, and up to kLoopLeadInSearch more, so that the loop's body
// starts where two neighbouring samples differ least. The card holds the last
// sample of a block until the next block starts, without leading over to it;
// where the two are nearly equal, the join of the repeat has no edge.
inline constexpr size_t kLoopLeadInSamples = 24;
inline constexpr size_t kLoopLeadInSearch = 512;

// A channel message at a time of the loop.
struct TimedMessage {
    double seconds = 0;
    uint8_t status = 0, data1 = 0, data2 = 0;
};

// What a source plays, whatever its form.
struct MusicSource {
    std::string name;  // for messages: the source file
    int rateHz = 10000;
    int parts = 1;
    double lengthSeconds = 0;  // the whole loop
    std::vector<TimedMessage> messages;
    std::optional<Score> score;  // the score's own-synthesizer voices and echo
    ReverbSettings reverb;
    Mastering mastering;  // the score's, or the defaults for a MIDI file
};

// A score's notes as messages: one channel for each program instrument (9, the
// drum channel, left out), the drums on channel 9.
std::optional<MusicSource> scoreSource(const Score& score, const std::string& name, std::string& error);
// A .score or a .mid file. A MIDI file is one loop as long as its last event
// (its end of track), at 10000 Hz; `parts` cuts it into equal parts.
std::optional<MusicSource> readMusicSource(const std::string& path, int parts, std::string& error);

// The checks made before anything is rendered: every part fits a chunk, and
// every part of several ends on its rest.
bool checkMusicSource(const MusicSource& source, std::string& error);

struct MusicPart {
    std::vector<uint8_t> pcm;    // 8-bit unsigned, 128 silence
    std::vector<double> signal;  // the same before quantising, -1..1
    double loudnessLufs = 0;     // before quantising
    double peak = 0;             // of full scale, before quantising
    double limitedShare = 0;     // of the samples, those the soft limit bent
};

// The noise the 8 bits add to a piece, in its quiet passage (the quiet end of
// its music, its rests and tails left out: content/audio_measures.h): the
// music's power there over the power of the noise there, both weighted as
// ITU-R BS.468 weighs noise.
struct MusicNoise {
    QuietPassage passage;
    double levelDb = 0, noiseDb = 0;  // weighted
    double snrDb = 0;
};
// Of the parts of a piece, heard in turn and round.
MusicNoise musicNoise(const std::vector<MusicPart>& parts, double rateHz);
// "SNR 28.4 dB (ITU-R 468) in its quiet passage (-20.3 LUFS, 2.10 s in; 83 % of
// it is music)", for the build's log and `listen`.
std::string describeMusicNoise(const MusicNoise& noise);

// The parts of a source, each as the show will hold it. Fails for a source of
// several parts whose parts do not end on their rest, a chunk that would not
// fit 65535 bytes, or a silent source.
std::optional<std::vector<MusicPart>> renderMusic(const MusicSource& source, SoundFontSynth& synth, std::string& error);

// The voice chunk of a part: for a source of one part, a short fade-in and then
// the loop inside an endless repeat; otherwise the part, played once.
std::optional<std::vector<uint8_t>> musicChunk(const MusicPart& part, int rateHz, bool loops, std::string& error);

// The largest number of samples a looping chunk holds.
size_t maxLoopSamples();

// The band edge of the resampling from the synthesizer's rate: the low-pass
// passes to about 3.85 kHz at 10 kHz and takes 74 dB away from 4.56 kHz on.
inline constexpr BandEdge kMusicBandEdge{0.84, 32};

// The mastering's filters over a signal at `rateHz`: the high-pass and the
// presence lift; a loop is filtered round its end into its start.
void applyMastering(std::vector<double>& x, double rateHz, const Mastering& m, bool loops);

// The noise shaping of the dither at `rateHz`: the coefficients a1..aK of
// the error filter 1 + a1 z^-1 + ... + aK z^-K that makes the least noise
// as ITU-R BS.468 weighs it (of the 8th order, fitted to the weighting
// floored 10 dB under 1 kHz's: within 0.5 dB of what any filter can do, the
// Gerzon-Craven bound, and the noise it moves under 100 Hz stays under the
// threshold of hearing; docs/authoring.md).
std::vector<double> noiseShapingFilter(double rateHz);
// 8-bit unsigned samples of x (-1..1): dither spread evenly over one step,
// its error fed back through `shaping`; the same samples for the same seed.
// The dither keeps the error's mean apart from the signal (no distortion of
// quiet notes) for a third less noise than triangular dither's, and silence
// stays silent.
std::vector<uint8_t> ditherTo8Bits(const std::vector<double>& x, const std::vector<double>& shaping, uint32_t seed);

// Above this, at 10 kHz, a sample holds the 8 bits' noise alone: the band
// edge has taken the music 74 dB down.
inline constexpr double kMusicBandTopHz = 4600;
// The noise ditherTo8Bits adds at `rateHz` while music plays: its power
// weighted as ITU-R BS.468 weighs noise, and its power above kMusicBandTopHz,
// in dB of full scale.
struct DitherNoise {
    double weightedDb = 0, topBandDb = 0;
};
DitherNoise ditherNoise(double rateHz);

}  // namespace studio
