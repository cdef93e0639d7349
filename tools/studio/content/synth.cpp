/*
 * Reads a score from its text and computes the sound of its synthesized instruments. parseScore()
 * checks each line as it comes and builds the instruments, the tracks and their notes, with
 * positions counted in steps; the checks that need the whole score, such as equal track lengths,
 * follow at the end. addSynthVoices() adds the notes of a range of steps to a buffer whose size
 * sets the tempo, and passes over program and drum instruments. applyEcho() works on whatever the
 * buffer holds, so it has to come after the voices that are to be echoed. Both can treat the
 * buffer as a loop, where what runs past the end comes in again at the start.
 */
#include "content/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>

#include "content/text_source.h"

namespace studio {

namespace {

// The MIDI note number of a note name: C4 is 60, A4 69.
std::optional<int> noteKey(const std::string& w) {
    static const std::map<char, int> semis = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
    if (w.size() < 2 || !semis.count(w[0])) return std::nullopt;
    int semi = semis.at(w[0]);
    size_t i = 1;
    // C#4 gives semitone 1 and so key 61. The result may cross the octave: Cb4 is 59, the same key
    // as B3.
    if (w[i] == '#') ++semi, ++i;
    else if (w[i] == 'b') --semi, ++i;
    // Exactly one character, the octave digit, must be left. The length is tested first, so a name
    // that ends at its accidental, such as C#, fails before the digit is looked at.
    if (i + 1 != w.size() || w[i] < '0' || w[i] > '8') return std::nullopt;
    int octave = w[i] - '0';
    return 12 * (octave + 1) + semi;
}

std::string formatNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Band-limiting correction for a step in a naive waveform (polyBLEP).
double blep(double t, double dt) {
    // `t` is the phase since the step and `dt` the phase one sample covers, so just the samples
    // next to the step are changed. The correction falls from 0 to -1 at the step's far side and
    // from 1 to 0 before it: a saw's jump from 1 to -1 then passes through 0.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// The running state of one note: two oscillator phases, the memory of the two filters and the
// noise generator. A new one is made for each note, so nothing carries over from the note before.
struct Voice {
    const Instrument* ins;
    double phase[2] = {0, 0};
    double lp = 0, hpIn = 0, hpOut = 0;
    uint32_t noise = 0x12345678u;

    double noiseSample() {
        // A xorshift generator: a state other than 0 never becomes 0, but 0 would stay 0, so the
        // seed must not be 0. The 32-bit value is scaled to the range from -1 to just below 1.
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return double(noise) / 2147483648.0 - 1.0;
    }

    double oscillator(int k, double freq, double rate) {
        double dt = freq / rate;
        double& p = phase[k];
        double v = 0;
        switch (ins->wave) {
            case Instrument::Wave::kSine: v = std::sin(2 * std::numbers::pi * p); break;
            case Instrument::Wave::kTriangle: v = 1.0 - 4.0 * std::abs(p - 0.5); break;
            case Instrument::Wave::kSaw: v = 2.0 * p - 1.0 - blep(p, dt); break;
            case Instrument::Wave::kSquare:
            case Instrument::Wave::kPulse: {
                double w = ins->wave == Instrument::Wave::kSquare ? 0.5 : std::clamp(ins->width, 0.05, 0.95);
                // Two steps need smoothing: the rise at phase 0 and the fall at phase w. The
                // second call gets the phase since the fall, so for w 0.5 and p 0.5 it gets 0, and
                // the sample becomes -1 + 1 = 0, halfway between the levels.
                v = (p < w ? 1.0 : -1.0) + blep(p, dt) - blep(std::fmod(p + 1.0 - w, 1.0), dt);
                break;
            }
            default: break;
        }
        p += dt;
        p -= std::floor(p);
        return v;
    }
};

// `t` and `gate` are seconds from the note's start. The exponentials are scaled so that the named
// times mean nearly done: after decayMs e^-5, or 0.7 %, of the way to the sustain level is left,
// and after releaseMs e^-6, or 0.25 %, of the level. The floors of 0.1 ms keep a time of 0 from
// dividing by 0.
double envelope(const Instrument& ins, double t, double gate) {
    double a = ins.attackMs / 1000.0, d = std::max(1e-4, ins.decayMs / 1000.0),
           r = std::max(1e-4, ins.releaseMs / 1000.0);
    auto held = [&](double u) {
        if (u < a) return u / a;
        return ins.sustain + (1.0 - ins.sustain) * std::exp(-(u - a) * 5.0 / d);
    };
    if (t < gate) return held(t);
    // The release starts from the level reached, not from the sustain level: a note with 100 ms of
    // attack let go after 50 ms fades from 0.5, without a jump.
    double level = held(gate);
    return level * std::exp(-(t - gate) * 6.0 / r);
}

}  // namespace

std::optional<Score> parseScore(const std::string& text, const std::string& name, std::string& error) {
    Score s;
    Track* current = nullptr;
    auto bad = [&](int line, const std::string& what) {
        error = name + ":" + std::to_string(line) + ": " + what;
        return std::nullopt;
    };
    // A missing word, one that is no number and one out of range all come back as nothing, so the
    // callers need one test and one message.
    auto number = [&](const SourceLine& l, size_t i, double lo, double hi) -> std::optional<double> {
        if (i >= l.words.size()) return std::nullopt;
        auto v = parseNumber(l.words[i]);
        if (!v || *v < lo || *v > hi) return std::nullopt;
        return v;
    };
    for (auto& l : splitSource(text)) {
        const std::string& key = l.words[0];
        if (key == "tempo" || key == "steps" || key == "parts" || key == "rate") {
            double lo = key == "rate" ? 4000.0 : 1.0, hi = key == "tempo" ? 400.0 : (key == "rate" ? 44100.0 : 16.0);
            auto v = number(l, 1, lo, hi);
            if (!v || l.words.size() != 2)
                return bad(l.number, key + " takes one number from " + formatNumber(lo) + " to " + formatNumber(hi));
            if (key == "tempo") s.tempoBpm = *v;
            else if (key == "steps") s.stepsPerBeat = int(*v);
            else if (key == "parts") s.parts = int(*v);
            else s.rateHz = int(*v);
        } else if (key == "loudness" || key == "highpass" || key == "presence") {
            struct Range {
                double lo, hi;
                const char* what;
            };
            const Range r = key == "loudness"   ? Range{-30, -8, "LUFS from -30 to -8"}
                            : key == "highpass" ? Range{0, 300, "Hz: 0 (none) or 20 to 300"}
                                                : Range{-6, 9, "dB from -6 to 9"};
            auto v = number(l, 1, r.lo, r.hi);
            // The highpass range has a gap between 0 and 20 that lo and hi cannot express, so it
            // is tested here.
            if (!v || l.words.size() != 2 || (key == "highpass" && *v > 0 && *v < 20))
                return bad(l.number, key + " takes one number: " + r.what);
            (key == "loudness"   ? s.mastering.loudnessLufs
             : key == "highpass" ? s.mastering.highpassHz
                                 : s.mastering.presenceDb) = *v;
        } else if (key == "gain") {
            return bad(l.number, "gain is no longer used: a sample's loudness is set with 'loudness LUFS'");
        } else if (key == "echo") {
            auto ms = number(l, 1, 1, 5000), fb = number(l, 2, 0, 0.95), mix = number(l, 3, 0, 1);
            if (!ms || !fb || !mix || l.words.size() != 4) return bad(l.number, "echo takes MS FEEDBACK MIX");
            s.echoMs = *ms, s.echoFeedback = *fb, s.echoMix = *mix;
        } else if (key == "reverb") {
            auto room = number(l, 1, 0, 1), damp = number(l, 2, 0, 1), width = number(l, 3, 0, 100),
                 level = number(l, 4, 0, 1);
            if (!room || !damp || !width || !level || l.words.size() != 5)
                return bad(l.number, "reverb takes ROOM DAMP WIDTH LEVEL (0..1, 0..1, 0..100, 0..1)");
            s.reverbRoom = *room, s.reverbDamp = *damp, s.reverbWidth = *width, s.reverbLevel = *level;
        } else if (key == "instrument") {
            if (l.words.size() < 4 || (l.words[2] != "wave" && l.words[2] != "program" && l.words[2] != "drum"))
                return bad(l.number, "instrument NAME program P | drum KEY | wave W ...");
            Instrument ins;
            ins.name = l.words[1];
            // The statement's own word and the name make one pair and the kind with its value
            // another, so a whole line has an even number of words.
            if (l.words.size() % 2 != 0) return bad(l.number, "instrument keys come in KEY VALUE pairs");
            if (l.words[2] == "wave") {
                static const std::map<std::string, Instrument::Wave> waves = {
                    {"sine", Instrument::Wave::kSine},   {"triangle", Instrument::Wave::kTriangle},
                    {"saw", Instrument::Wave::kSaw},     {"square", Instrument::Wave::kSquare},
                    {"pulse", Instrument::Wave::kPulse}, {"noise", Instrument::Wave::kNoise},
                    {"kick", Instrument::Wave::kKick}};
                if (!waves.count(l.words[3])) return bad(l.number, "unknown wave " + l.words[3]);
                ins.kind = Instrument::Kind::kSynth;
                ins.wave = waves.at(l.words[3]);
            } else {
                bool drum = l.words[2] == "drum";
                auto v = parseInteger(l.words[3]);
                int lo = drum ? 35 : 1, hi = drum ? 81 : 128;
                if (!v || *v < lo || *v > hi)
                    return bad(l.number,
                               std::string(drum ? "a General MIDI drum key is " : "a General MIDI program is ") +
                                   std::to_string(lo) + " to " + std::to_string(hi) + ", not " + l.words[3]);
                ins.kind = drum ? Instrument::Kind::kDrum : Instrument::Kind::kProgram;
                (drum ? ins.drumKey : ins.program) = *v;
                // Set before the pairs are read, so that a `volume` key on the line replaces it.
                ins.volume = 0.8;
            }
            for (size_t i = 4; i + 1 < l.words.size(); i += 2) {
                auto v = parseNumber(l.words[i + 1]);
                const std::string& k = l.words[i];
                if (!v || *v < 0 || *v > 20000) return bad(l.number, "bad value for " + k);
                // The order of these tests matters: volume and reverb come before the one that
                // turns every other key away for a General MIDI instrument. For a wave, `reverb`
                // falls through to the unknown keys.
                if (k == "volume") ins.volume = std::min(*v, 1.0);
                else if (k == "reverb" && ins.kind != Instrument::Kind::kSynth) ins.reverb = std::min(*v, 1.0);
                else if (ins.kind != Instrument::Kind::kSynth)
                    return bad(l.number, "a General MIDI instrument takes volume and reverb, not " + k);
                else if (k == "attack") ins.attackMs = *v;
                else if (k == "decay") ins.decayMs = *v;
                else if (k == "sustain") ins.sustain = std::min(*v, 1.0);
                else if (k == "release") ins.releaseMs = *v;
                else if (k == "width") ins.width = std::min(*v, 1.0);
                else if (k == "cutoff") ins.cutoffHz = *v;
                else if (k == "highpass") ins.highpassHz = *v;
                else if (k == "detune") ins.detuneCents = *v;
                else if (k == "vibrato") ins.vibratoCents = *v;
                else if (k == "rate") ins.vibratoHz = *v;
                else if (k == "pitch") ins.pitchHz = std::max(*v, 1.0);
                else if (k == "sweep") ins.sweepHz = *v;
                else return bad(l.number, "unknown instrument key " + k);
            }
            for (auto& other : s.instruments)
                if (other.name == ins.name) return bad(l.number, "instrument " + ins.name + " is defined twice");
            s.instruments.push_back(ins);
        } else if (key == "track") {
            if (l.words.size() != 2) return bad(l.number, "track INSTRUMENT");
            auto it =
                std::find_if(s.instruments.begin(), s.instruments.end(), [&](auto& i) { return i.name == l.words[1]; });
            if (it == s.instruments.end()) return bad(l.number, "no instrument " + l.words[1] + " defined before");
            // The track keeps the instrument's index, not a pointer, since later instrument lines
            // can still move the vector's elements.
            s.tracks.push_back(Track{size_t(it - s.instruments.begin()), {}, 0});
            // Taken anew after each push_back, which may move the tracks and leave the old pointer
            // dangling.
            current = &s.tracks.back();
        } else if (key[0] == '|') {
            if (!current) return bad(l.number, "steps before any 'track' line");
            const Instrument& ins = s.instruments[current->instrument];
            // For a wave instrument, `| C4 - . x |` makes a note at step 0 of length 2 and a hit
            // at step 3, and leaves the track at 4 steps. Bars take no step, and the count runs on
            // over a track's lines.
            for (auto& w : l.words) {
                if (w == "|") continue;
                if (w == "-") {
                    // A hold is valid just where the last note ends at the present step; after a
                    // rest it no longer does. A hold may open a line and lengthen the note that
                    // ended the line before.
                    if (current->notes.empty() ||
                        current->notes.back().step + current->notes.back().length != current->steps)
                        return bad(l.number, "'-' holds nothing");
                    ++current->notes.back().length;
                } else if (w == ".") {
                } else if (w == "x") {
                    if (ins.kind == Instrument::Kind::kProgram)
                        return bad(l.number, "'x' is a hit: " + ins.name + " is a program that plays notes");
                    // Key -1 and frequency 0 mark a hit without a pitch; addSynthVoices() then
                    // takes the instrument's pitchHz.
                    current->notes.push_back({current->steps, 1, -1, 0.0});
                } else if (auto k = noteKey(w)) {
                    current->notes.push_back({current->steps, 1, *k, 440.0 * std::pow(2.0, (*k - 69) / 12.0)});
                } else {
                    return bad(l.number, "'" + w + "' is not a note, '-', '.', 'x' or '|'");
                }
                ++current->steps;
            }
        } else {
            return bad(l.number, "unknown statement " + key);
        }
    }
    if (s.tracks.empty()) {
        error = name + ": no tracks";
        return std::nullopt;
    }
    s.steps = s.tracks[0].steps;
    for (auto& t : s.tracks)
        if (t.steps != s.steps) {
            error = name + ": the tracks differ in length (" + std::to_string(t.steps) + " and " +
                    std::to_string(s.steps) + " steps)";
            return std::nullopt;
        }
    if (s.steps == 0 || s.steps % s.parts != 0) {
        error =
            name + ": " + std::to_string(s.steps) + " steps do not split into " + std::to_string(s.parts) + " parts";
        return std::nullopt;
    }
    return s;
}

// At 120 beats a minute and 4 steps a beat, a step lasts 60 / 480 = 0.125 s.
double stepSeconds(const Score& score) { return 60.0 / (score.tempoBpm * score.stepsPerBeat); }

void addSynthVoices(const Score& score, double rate, int firstStep, int lastStep, bool circular,
                    std::vector<double>& mix) {
    const size_t total = mix.size();
    if (total == 0 || lastStep <= firstStep) return;
    // The step's length comes from the buffer, not from the tempo, so the steps fill it exactly:
    // 20000 samples for 16 steps make 1250 a step. It may be a fraction; each start is rounded by
    // itself, so the error does not add up.
    const double stepSamples = double(total) / double(lastStep - firstStep);
    uint32_t seed = 1;
    for (auto& track : score.tracks) {
        const Instrument& ins = score.instruments[track.instrument];
        for (auto& note : track.notes) {
            // Counted before the test that skips notes, so a note has the same noise whichever
            // range of steps is made.
            ++seed;
            if (ins.kind != Instrument::Kind::kSynth || note.step < firstStep || note.step >= lastStep) continue;
            Voice v{&ins};
            v.noise = 0x9E3779B9u * seed;
            double freq = note.frequencyHz > 0 ? note.frequencyHz : ins.pitchHz;
            double gate = note.length * stepSamples / rate;
            // The time the note sounds on after its gate. A kick gets at least its decay, so that
            // a short step does not cut it off.
            double tail = std::max(ins.releaseMs, ins.wave == Instrument::Wave::kKick ? ins.decayMs : 0.0) / 1000.0;
            size_t count = size_t((gate + tail + 0.02) * rate);
            count = std::min(count, total);  // a note never overlaps itself round the loop
            size_t start = size_t(std::llround((note.step - firstStep) * stepSamples));
            // Without a loop the note is cut at the buffer's end. The inner min keeps the unsigned
            // subtraction from wrapping.
            if (!circular) count = std::min(count, total - std::min(start, total));
            // One-pole filter coefficients. A cutoff of 0 gives 1, which passes the sample
            // unchanged; 1000 Hz at a rate of 10000 gives 1 - e^-0.628, about 0.47.
            double lpA = ins.cutoffHz > 0 ? 1.0 - std::exp(-2 * std::numbers::pi * ins.cutoffHz / rate) : 1.0;
            double hpA = ins.highpassHz > 0 ? std::exp(-2 * std::numbers::pi * ins.highpassHz / rate) : 0.0;
            double kickPhase = 0;
            for (size_t n = 0; n < count; ++n) {
                double t = double(n) / rate;
                double env = envelope(ins, t, gate);
                double f = freq;
                if (ins.vibratoCents > 0)
                    f *= std::pow(2.0, ins.vibratoCents / 1200.0 * std::sin(2 * std::numbers::pi * ins.vibratoHz * t));
                double x = 0;
                if (ins.wave == Instrument::Wave::kNoise) {
                    x = v.noiseSample();
                } else if (ins.wave == Instrument::Wave::kKick) {
                    // The pitch drops from sweepHz towards a quarter of the note's frequency, with
                    // a time constant of 25 ms. With both at 200 Hz it starts at 200, is near 105
                    // after 25 ms and settles at 50.
                    double kf = freq * 0.25 + (ins.sweepHz - freq * 0.25) * std::exp(-t / 0.025);
                    // The phase is summed sample by sample because the frequency moves; working it
                    // out from `t` and the present frequency would bend the pitch.
                    kickPhase += kf / rate;
                    x = std::sin(2 * std::numbers::pi * kickPhase);
                } else {
                    x = v.oscillator(0, f, rate);
                    // The second oscillator has its own phase, so the two drift apart and beat.
                    // The factor 0.6 holds the sum of two full waves near the level of one.
                    if (ins.detuneCents > 0)
                        x = 0.6 * (x + v.oscillator(1, f * std::pow(2.0, ins.detuneCents / 1200.0), rate));
                }
                v.lp += lpA * (x - v.lp);
                x = v.lp;
                if (hpA > 0) {
                    double y = hpA * (v.hpOut + x - v.hpIn);
                    v.hpIn = x;
                    v.hpOut = y;
                    x = y;
                }
                // The modulo carries a loop's tails round to its start; without a loop `count`
                // already ends the note in time. The envelope comes after the filters, so their
                // memory does not blur the attack.
                mix[(start + n) % total] += x * env * ins.volume;
            }
        }
    }
}

void applyEcho(const Score& score, double rate, bool circular, std::vector<double>& mix) {
    const size_t total = mix.size();
    if (total == 0 || score.echoMs <= 0 || score.echoMix <= 0) return;
    size_t delay = std::max<size_t>(1, size_t(std::llround(score.echoMs * rate / 1000.0)));
    // The repeats are gathered apart, so that each reads the dry mix and not echoes already added.
    std::vector<double> wet(total, 0.0);
    double weight = 1.0;
    // The weights fall by the feedback: at 0.5 ten repeats are made, as the eleventh would weigh
    // 0.00098. At 0.95 the limit of 24 ends them first.
    for (int k = 1; k <= 24 && weight > 1e-3; ++k) {
        size_t shift = delay * size_t(k);
        if (circular) {
            // Brought below `total` so that the index under it cannot wrap below 0: with 1000
            // samples and a delay of 300, the fourth repeat shifts by 200, and sample 0 takes
            // sample 800.
            shift %= total;
            for (size_t n = 0; n < total; ++n) wet[n] += weight * mix[(n + total - shift) % total];
        } else {
            for (size_t n = shift; n < total; ++n) wet[n] += weight * mix[n - shift];
        }
        weight *= score.echoFeedback;
    }
    for (size_t n = 0; n < total; ++n) mix[n] += score.echoMix * wet[n];
}

}  // namespace studio
