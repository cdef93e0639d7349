#include "content/music.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>

#include "content/audio_measures.h"
#include "content/loudness.h"
#include "content/midi_file.h"
#include "content/text_source.h"
#include "content/voice_convert.h"
#include "lib/voice_data.h"
#include "util/source_file.h"

namespace studio {

namespace {

namespace fs = std::filesystem;
// The SoundFont plays at this many times the chunk's rate; the resampler's
// filter takes what lies above the chunk's band away.
constexpr int kSynthOversampling = 3;
// Loops last a whole number of these many samples at the chunk's rate, so that
// at the synthesizer's rate they are whole blocks of it.
constexpr uint64_t kLoopGrainSamples = kSynthBlockSamples;
// The part of a rest over which a part's echoes fade out, at most.
constexpr double kRestFadeSeconds = 0.3;

constexpr uint8_t kDrumChannel = 9;

bool isNoteOn(const TimedMessage& m) { return (m.status & 0xF0) == 0x90 && m.data2 > 0; }
bool isNoteOff(const TimedMessage& m) {
    return (m.status & 0xF0) == 0x80 || ((m.status & 0xF0) == 0x90 && m.data2 == 0);
}

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", s);
    return text;
}

// When notes sound: [on, off) spans from the messages and the score's own voices.
struct Span {
    double from, to;
};
std::vector<Span> soundingSpans(const MusicSource& source) {
    std::vector<Span> spans;
    std::map<int, std::vector<double>> open;  // channel * 128 + key -> start times
    for (const TimedMessage& m : source.messages) {
        int id = (m.status & 0x0F) * 128 + m.data1;
        if (isNoteOn(m)) {
            open[id].push_back(m.seconds);
        } else if (isNoteOff(m) && !open[id].empty()) {
            spans.push_back({open[id].front(), m.seconds});
            open[id].erase(open[id].begin());
        }
    }
    for (auto& [id, starts] : open)
        for (double s : starts) spans.push_back({s, source.lengthSeconds});
    if (source.score) {
        double step = stepSeconds(*source.score);
        for (auto& t : source.score->tracks)
            if (source.score->instruments[t.instrument].kind == Instrument::Kind::kSynth)
                for (auto& n : t.notes) spans.push_back({n.step * step, (n.step + n.length) * step});
    }
    return spans;
}

// The loop's length in samples at the chunk's rate: a whole number of grains.
uint64_t loopLength(const MusicSource& source) {
    double samples = source.lengthSeconds * source.rateHz;
    uint64_t grain = kLoopGrainSamples * uint64_t(source.parts);
    return std::max<uint64_t>(grain, uint64_t(std::llround(samples / double(grain))) * grain);
}

// The messages of [fromSeconds, toSeconds) at `rate`, the stretch starting at
// sample 0 and `length` samples long, repeated `passes` times end to end.
std::vector<MidiMessage> messagesAt(const MusicSource& source, double fromSeconds, double toSeconds, uint64_t length,
                                    int passes) {
    std::vector<std::pair<MidiMessage, bool>> out;  // the flag: a note on (after note offs at the same sample)
    const double span = toSeconds - fromSeconds;
    for (int p = 0; p < passes; ++p)
        for (const TimedMessage& m : source.messages) {
            bool controlAtStart = (m.status & 0xF0) == 0xB0 || (m.status & 0xF0) == 0xC0;
            double t = m.seconds;
            // Settings made at the loop's start hold for every stretch of it.
            if (controlAtStart && t <= 0) t = fromSeconds;
            if (t < fromSeconds || t > toSeconds || (t == toSeconds && !isNoteOff(m))) continue;
            uint64_t at = uint64_t(std::llround((t - fromSeconds) / span * double(length)));
            out.push_back({MidiMessage{uint64_t(p) * length + at, m.status, m.data1, m.data2}, isNoteOn(m)});
        }
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) {
        return a.first.sample != b.first.sample ? a.first.sample < b.first.sample : (!a.second && b.second);
    });
    std::vector<MidiMessage> result;
    for (auto& [m, on] : out) result.push_back(m);
    return result;
}

constexpr double kLimitKnee = 0.8;  // of the ceiling

// A soft limit: unchanged up to the knee, then bending towards the ceiling.
double softLimit(double x, double ceiling) {
    const double knee = kLimitKnee * ceiling;
    double a = std::abs(x);
    if (a <= knee) return x;
    double y = knee + (ceiling - knee) * std::tanh((a - knee) / (ceiling - knee));
    return x < 0 ? -y : y;
}

std::optional<double> loopLoudness(const std::vector<double>& x, double rate, bool loops) {
    if (!loops) return integratedLoudness(x, rate);
    // A loop is heard round and round: measure it twice over.
    std::vector<double> twice(x);
    twice.insert(twice.end(), x.begin(), x.end());
    return integratedLoudness(twice, rate);
}

void removeDc(std::vector<double>& x) {
    double mean = 0;
    for (double v : x) mean += v;
    mean /= double(x.size());
    for (double& v : x) v -= mean;
}

// The loudness brought to the target under the soft limit; gives the measured
// loudness and peak.
bool level(std::vector<double>& x, double rate, bool loops, double targetLufs, MusicPart& part, const std::string& what,
           std::string& error) {
    auto measured = loopLoudness(x, rate, loops);
    if (!measured) {
        error = what + " is silent";
        return false;
    }
    double gain = std::pow(10.0, (targetLufs - *measured) / 20.0);
    std::vector<double> y(x.size());
    for (int round = 0; round < 8; ++round) {
        size_t bent = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            y[i] = softLimit(x[i] * gain, kMusicPeakCeiling);
            bent += std::abs(x[i] * gain) > kLimitKnee * kMusicPeakCeiling;
        }
        part.limitedShare = double(bent) / double(x.size());
        auto now = loopLoudness(y, rate, loops);
        if (!now) break;
        part.loudnessLufs = *now;
        if (std::abs(*now - targetLufs) < 0.05) break;
        gain *= std::pow(10.0, (targetLufs - *now) / 20.0);
    }
    if (std::abs(part.loudnessLufs - targetLufs) > 0.5) {
        char text[200];
        std::snprintf(text, sizeof text,
                      " reaches only %.1f LUFS under the limit of %.0f %% of full scale (the target is %.0f)",
                      part.loudnessLufs, 100 * kMusicPeakCeiling, targetLufs);
        error = what + text;
        return false;
    }
    part.peak = 0;
    for (double v : y) part.peak = std::max(part.peak, std::abs(v));
    x = std::move(y);
    return true;
}

// Where the rest of each part begins (from the part's start), or a message
// when a part of several does not end on its rest or a part does not fit a chunk.
std::optional<std::vector<double>> partRests(const MusicSource& source, std::string& error) {
    const bool loops = source.parts == 1;
    const double rate = source.rateHz;
    const uint64_t partLength = loopLength(source) / uint64_t(source.parts);
    const double partSeconds = source.lengthSeconds / source.parts;
    const size_t room = loops ? maxLoopSamples() : kMaxSoundBlockBody - 2 - 1 - 4;
    if (source.lengthSeconds <= 0 || source.parts < 1) {
        error = source.name + ": no music";
        return std::nullopt;
    }
    if (partLength > room) {
        error = source.name + ": a part of " + seconds(partSeconds) + " makes " + std::to_string(partLength) +
                " samples at " + std::to_string(source.rateHz) + " Hz; a chunk holds at most " + std::to_string(room) +
                " (" + seconds(double(room) / rate) + "): shorten the loop";
        return std::nullopt;
    }
    std::vector<double> restFrom(size_t(source.parts), 0.0);
    if (loops) return restFrom;
    // Every part of several ends on a rest, and no note runs from one part into the next.
    for (const Span& s : soundingSpans(source)) {
        int p = std::clamp(int(std::floor(s.from / partSeconds + 1e-9)), 0, source.parts - 1);
        double end = (p + 1) * partSeconds;
        restFrom[size_t(p)] = std::max(restFrom[size_t(p)], s.to - p * partSeconds);
        if (s.to > end - kPartRestSeconds + 1e-9) {
            error = source.name + ": part " + std::to_string(p + 1) + " must end on a rest of at least " +
                    seconds(kPartRestSeconds) + " (the show starts the next part at its next step after this one " +
                    "has ended); a note sounds from " + seconds(s.from) + " until " + seconds(s.to) +
                    ", the part ends at " + seconds(end);
            return std::nullopt;
        }
    }
    return restFrom;
}

}  // namespace

std::optional<MusicSource> scoreSource(const Score& score, const std::string& name, std::string& error) {
    MusicSource src;
    src.name = name;
    src.rateHz = score.rateHz;
    src.parts = score.parts;
    src.lengthSeconds = score.steps * stepSeconds(score);
    src.reverb = {score.reverbRoom, score.reverbDamp, score.reverbWidth, score.reverbLevel};
    src.mastering = score.mastering;
    src.score = score;
    std::vector<int> channel(score.instruments.size(), -1);
    int nextChannel = 0;
    for (size_t i = 0; i < score.instruments.size(); ++i) {
        const Instrument& ins = score.instruments[i];
        if (ins.kind == Instrument::Kind::kSynth) continue;
        if (ins.kind == Instrument::Kind::kDrum) {
            channel[i] = kDrumChannel;
        } else {
            if (nextChannel == kDrumChannel) ++nextChannel;
            if (nextChannel > 15) {
                error = name + ": more than 15 program instruments (MIDI has 16 channels, one of them the drums')";
                return std::nullopt;
            }
            channel[i] = nextChannel++;
            src.messages.push_back({0, uint8_t(0xC0 | channel[i]), uint8_t(ins.program - 1), 0});
        }
        uint8_t c = uint8_t(channel[i]);
        src.messages.push_back({0, uint8_t(0xB0 | c), 7, 127});  // channel volume
        src.messages.push_back({0, uint8_t(0xB0 | c), 91, uint8_t(std::lround(ins.reverb * 127))});
        src.messages.push_back({0, uint8_t(0xB0 | c), 93, 0});  // no chorus
    }
    const double step = stepSeconds(score);
    for (auto& t : score.tracks) {
        const Instrument& ins = score.instruments[t.instrument];
        if (ins.kind == Instrument::Kind::kSynth) continue;
        uint8_t c = uint8_t(channel[t.instrument]);
        uint8_t velocity = uint8_t(std::clamp<long>(std::lround(ins.volume * 127), 1, 127));
        for (auto& n : t.notes) {
            uint8_t key = uint8_t(n.key >= 0 ? n.key : ins.drumKey);
            src.messages.push_back({n.step * step, uint8_t(0x90 | c), key, velocity});
            src.messages.push_back({(n.step + n.length) * step, uint8_t(0x80 | c), key, 0});
        }
    }
    std::stable_sort(src.messages.begin(), src.messages.end(),
                     [](const TimedMessage& a, const TimedMessage& b) { return a.seconds < b.seconds; });
    return src;
}

std::optional<MusicSource> readMusicSource(const std::string& path, int parts, std::string& error) {
    std::string ext = fs::path(path).extension().string();
    if (ext == ".score") {
        std::string text;
        if (!readTextFile(path, kMaxScoreBytes, text, error)) return std::nullopt;
        auto score = parseScore(text, path, error);
        if (!score) return std::nullopt;
        return scoreSource(*score, path, error);
    }
    if (ext != ".mid") {
        error = path + ": music is a .score or a .mid file";
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    if (!util::readSourceFile(path, kMaxMidiFileBytes, bytes, error)) return std::nullopt;
    auto midi = parseMidi(bytes, error);
    if (!midi) {
        error = path + ": " + error;
        return std::nullopt;
    }
    MusicSource src;
    src.name = path;
    src.parts = parts;
    src.lengthSeconds = midi->lengthSeconds;
    for (const MidiEvent& m : midi->events) src.messages.push_back({m.seconds, m.status, m.data1, m.data2});
    if (src.lengthSeconds <= 0.4) {
        error = path + " lasts " + seconds(src.lengthSeconds) + "; a loop needs more";
        return std::nullopt;
    }
    return src;
}

size_t maxLoopSamples() {
    // Lead-in block, repeat, loop block, end of repeat, end.
    size_t overhead = (6 + kLoopLeadInSamples + kLoopLeadInSearch) + 6 + 6 + 4 + 1;
    return (kMaxSoundBlockBody - overhead) / kLoopGrainSamples * kLoopGrainSamples;
}

bool checkMusicSource(const MusicSource& source, std::string& error) { return bool(partRests(source, error)); }

std::optional<std::vector<MusicPart>> renderMusic(const MusicSource& source, SoundFontSynth& synth,
                                                  std::string& error) {
    auto rests = partRests(source, error);
    if (!rests) return std::nullopt;
    const std::vector<double>& restFrom = *rests;
    const bool loops = source.parts == 1;
    const double rate = source.rateHz, synthRate = rate * kSynthOversampling;
    const uint64_t partLength = loopLength(source) / uint64_t(source.parts);
    const double partSeconds = source.lengthSeconds / source.parts;

    const std::vector<double> shaping = noiseShapingFilter(rate);
    std::vector<MusicPart> parts;
    for (int p = 0; p < source.parts; ++p) {
        const uint64_t inLength = partLength * kSynthOversampling;
        const int passes = loops ? 2 : 1;  // a loop: the second pass hears the first one's tails
        auto messages = messagesAt(source, p * partSeconds, (p + 1) * partSeconds, inLength, passes);
        auto played = synth.render(messages, inLength * uint64_t(passes), synthRate, source.reverb, error);
        if (!played) return std::nullopt;
        std::vector<double> mix(played->end() - std::ptrdiff_t(inLength), played->end());
        if (source.score) {
            int per = source.score->steps / source.parts;
            addSynthVoices(*source.score, synthRate, p * per, (p + 1) * per, loops, mix);
            applyEcho(*source.score, synthRate, loops, mix);
        }
        std::vector<double> x =
            loops ? resampleLoop(mix, synthRate, rate, kMusicBandEdge) : resample(mix, synthRate, rate, kMusicBandEdge);
        x.resize(partLength, 0.0);
        applyMastering(x, rate, source.mastering, loops);
        removeDc(x);
        if (!loops) {
            // The echoes fade out over the rest, to silence at the part's end.
            size_t from = size_t(std::max(restFrom[size_t(p)], partSeconds - kRestFadeSeconds) * rate);
            from = std::min(from, x.size() - 1);
            for (size_t i = from; i < x.size(); ++i) {
                double t = double(i - from) / double(x.size() - 1 - from);
                x[i] *= 0.5 + 0.5 * std::cos(std::numbers::pi * std::min(t, 1.0));
            }
        }
        MusicPart part;
        std::string what = source.name + (source.parts > 1 ? " part " + std::to_string(p + 1) : "");
        if (!level(x, rate, loops, source.mastering.loudnessLufs, part, what, error)) return std::nullopt;
        part.pcm = ditherTo8Bits(x, shaping, uint32_t(p + 1));
        part.signal = std::move(x);
        parts.push_back(std::move(part));
    }
    return parts;
}

namespace {

// A second-order section (the Audio EQ Cookbook's forms), run in direct form I.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    Biquad q;
    q.b0 = b0 / a0, q.b1 = b1 / a0, q.b2 = b2 / a0, q.a1 = a1 / a0, q.a2 = a2 / a0;
    return q;
}

Biquad highPass(double hz, double q, double rate) {
    double w = 2 * std::numbers::pi * hz / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
    return normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad peak(double hz, double q, double gainDb, double rate) {
    double a = std::pow(10.0, gainDb / 40.0), w = 2 * std::numbers::pi * hz / rate, alpha = std::sin(w) / (2 * q),
           c = std::cos(w);
    return normalised(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}

constexpr double kPresenceHz = 3000, kPresenceQ = 0.7;
// A fourth-order Butterworth high-pass as two sections.
constexpr double kButterworthQ[] = {0.54119610, 1.30656296};

// The error filter's order and how far down the weighting it is fitted to
// is floored (docs/authoring.md has the figures of other choices).
constexpr int kShapingOrder = 8;
constexpr double kShapingFloorDb = -10;
// The 8 bits' error, in steps squared: the dither's (a step wide, evenly
// spread: 1/12) and the rounding's (1/12).
constexpr double kDitherErrorPower = 1.0 / 6.0;

}  // namespace

void applyMastering(std::vector<double>& x, double rateHz, const Mastering& m, bool loops) {
    if (x.empty()) return;
    std::vector<Biquad> chain;
    if (m.highpassHz > 0 && m.highpassHz < rateHz / 2)
        for (double q : kButterworthQ) chain.push_back(highPass(m.highpassHz, q, rateHz));
    if (m.presenceDb != 0 && kPresenceHz < rateHz / 2)
        chain.push_back(peak(kPresenceHz, kPresenceQ, m.presenceDb, rateHz));
    if (chain.empty()) return;
    auto pass = [&](bool keep) {
        for (double& v : x) {
            double y = v;
            for (Biquad& b : chain) y = b.run(y);
            if (keep) v = y;
        }
    };
    // A loop: a first pass round it sets the filters as they stand at its end,
    // so that the kept pass goes on from there into its start without an edge.
    if (loops) pass(false);
    pass(true);
}

std::vector<double> noiseShapingFilter(double rateHz) {
    // The autocorrelation of the weighting over 0 .. rate / 2, then the
    // prediction error filter of that order (Levinson-Durbin): the error
    // filter with the least weighted power.
    constexpr int kPoints = 2048;
    const double floor = std::pow(10.0, kShapingFloorDb / 10.0);
    std::vector<double> r(kShapingOrder + 1, 0.0);
    for (int i = 0; i < kPoints; ++i) {
        double f = (i + 0.5) / kPoints * rateHz / 2;
        double w = std::max(noiseWeightingPower(f), floor);
        for (int k = 0; k <= kShapingOrder; ++k) r[size_t(k)] += w * std::cos(2 * std::numbers::pi * f * k / rateHz);
    }
    std::vector<double> a(kShapingOrder + 1, 0.0);
    a[0] = 1;
    double e = r[0];
    for (int k = 1; k <= kShapingOrder; ++k) {
        double acc = r[size_t(k)];
        for (int j = 1; j < k; ++j) acc += a[size_t(j)] * r[size_t(k - j)];
        double refl = -acc / e;
        std::vector<double> prev(a);
        for (int j = 1; j < k; ++j) a[size_t(j)] = prev[size_t(j)] + refl * prev[size_t(k - j)];
        a[size_t(k)] = refl;
        e *= 1 - refl * refl;
    }
    return std::vector<double>(a.begin() + 1, a.end());
}

DitherNoise ditherNoise(double rateHz) {
    // The error's power spread evenly over the band, through the error filter.
    constexpr int kPoints = 4096;
    const std::vector<double> a = noiseShapingFilter(rateHz);
    double weighted = 0, top = 0;
    for (int i = 0; i < kPoints; ++i) {
        double f = (i + 0.5) / kPoints * rateHz / 2, w = 2 * std::numbers::pi * f / rateHz;
        double re = 1, im = 0;
        for (size_t k = 0; k < a.size(); ++k)
            re += a[k] * std::cos(w * double(k + 1)), im -= a[k] * std::sin(w * double(k + 1));
        double gain = re * re + im * im;
        weighted += gain * noiseWeightingPower(f);
        if (f >= kMusicBandTopHz) top += gain;
    }
    const double step = kDitherErrorPower / (128.0 * 128.0);
    return {powerDb(step * weighted / kPoints), powerDb(step * top / kPoints)};
}

MusicNoise musicNoise(const std::vector<MusicPart>& parts, double rateHz) {
    std::vector<double> piece, noise;
    for (const MusicPart& part : parts)
        for (size_t i = 0; i < part.signal.size() && i < part.pcm.size(); ++i) {
            piece.push_back(part.signal[i]);
            noise.push_back((double(part.pcm[i]) - 128.0) / 128.0 - part.signal[i]);
        }
    MusicNoise n;
    n.passage = quietPassage(piece, rateHz);
    if (!n.passage.found) return n;
    n.levelDb = weightedPowerDb(piece, n.passage, rateHz);
    n.noiseDb = weightedPowerDb(noise, n.passage, rateHz);
    n.snrDb = n.levelDb - n.noiseDb;
    return n;
}

std::string describeMusicNoise(const MusicNoise& noise) {
    if (!noise.passage.found) return "no music to hear the noise under";
    char text[160];
    std::snprintf(text, sizeof text,
                  "SNR %.1f dB (ITU-R 468) in its quiet passage (%.1f LUFS, %.2f s in; %.0f %% of it is music)",
                  noise.snrDb, noise.passage.lufs, noise.passage.startSeconds, 100 * noise.passage.musicShare);
    return text;
}

std::vector<uint8_t> ditherTo8Bits(const std::vector<double>& x, const std::vector<double>& shaping, uint32_t seed) {
    uint32_t state = 0x2545F491u ^ (seed * 0x9E3779B9u);
    auto uniform = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 4294967296.0;
    };
    // In steps of the 8 bits: the output is u + e, where u is the signal plus
    // the filtered past errors and e the error made now, dither included; so
    // the output's error is e through 1 + a1 z^-1 + ...
    std::vector<double> past(shaping.size(), 0.0);
    std::vector<uint8_t> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        double u = 128.0 * x[i];
        for (size_t k = 0; k < shaping.size(); ++k) u += shaping[k] * past[k];
        double d = uniform() - 0.5;
        double q = std::clamp(std::floor(u + d + 0.5), -127.0, 127.0);
        out[i] = uint8_t(128.0 + q);
        // A sample the clamp held back feeds back no more than the dither could.
        double e = std::clamp(q - u, -1.0, 1.0);
        for (size_t k = past.size(); k-- > 1;) past[k] = past[k - 1];
        if (!past.empty()) past[0] = e;
    }
    return out;
}

std::optional<std::vector<uint8_t>> musicChunk(const MusicPart& part, int rateHz, bool loops, std::string& error) {
    if (!loops) return voiceBlocks(part.pcm, uint32_t(rateHz), error);
    const std::vector<uint8_t>& pcm = part.pcm;
    if (pcm.size() <= kLoopLeadInSamples + kLoopLeadInSearch) {
        error = "a loop of " + std::to_string(pcm.size()) + " samples is too short";
        return std::nullopt;
    }
    // The first start fades in over the loop's first samples; the repeat then
    // plays the loop from just after them round to just after them again. The
    // body starts where the step between two samples is smallest.
    size_t split = kLoopLeadInSamples;
    for (size_t s = kLoopLeadInSamples; s < kLoopLeadInSamples + kLoopLeadInSearch; ++s)
        if (std::abs(int(pcm[s]) - int(pcm[s - 1])) < std::abs(int(pcm[split]) - int(pcm[split - 1]))) split = s;
    std::vector<uint8_t> leadIn(pcm.begin(), pcm.begin() + std::ptrdiff_t(split));
    for (size_t i = 0; i < kLoopLeadInSamples; ++i) {
        double w = 0.5 - 0.5 * std::cos(std::numbers::pi * double(i) / double(kLoopLeadInSamples));
        leadIn[i] = uint8_t(std::lround(128.0 + (double(leadIn[i]) - 128.0) * w));
    }
    std::vector<uint8_t> body(pcm.begin() + std::ptrdiff_t(split), pcm.end());
    body.insert(body.end(), pcm.begin(), pcm.begin() + std::ptrdiff_t(split));
    return loopingVoiceBlocks(leadIn, body, uint32_t(rateHz), error);
}

}  // namespace studio
