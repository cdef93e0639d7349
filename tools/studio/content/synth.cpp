#include "content/synth.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "content/text_source.h"

namespace studio {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kEdgeSamples = 24;  // the ramp that takes each part's ends to 128

std::optional<double> noteFrequency(const std::string& w) {
    static const std::map<char, int> semis = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
    if (w.size() < 2 || !semis.count(w[0])) return std::nullopt;
    int semi = semis.at(w[0]);
    size_t i = 1;
    if (w[i] == '#') ++semi, ++i;
    else if (w[i] == 'b') --semi, ++i;
    if (i + 1 != w.size() || w[i] < '0' || w[i] > '8') return std::nullopt;
    int octave = w[i] - '0';
    int midi = 12 * (octave + 1) + semi;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Band-limiting correction for a step in a naive waveform (polyBLEP).
double blep(double t, double dt) {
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

struct Voice {
    const Instrument* ins;
    double phase[2] = {0, 0};
    double lp = 0, hpIn = 0, hpOut = 0;
    uint32_t noise = 0x12345678u;

    double noiseSample() {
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
        case Instrument::Wave::kSine: v = std::sin(2 * kPi * p); break;
        case Instrument::Wave::kTriangle: v = 1.0 - 4.0 * std::abs(p - 0.5); break;
        case Instrument::Wave::kSaw: v = 2.0 * p - 1.0 - blep(p, dt); break;
        case Instrument::Wave::kSquare:
        case Instrument::Wave::kPulse: {
            double w = ins->wave == Instrument::Wave::kSquare ? 0.5 : std::clamp(ins->width, 0.05, 0.95);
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

double envelope(const Instrument& ins, double t, double gate) {
    double a = ins.attackMs / 1000.0, d = std::max(1e-4, ins.decayMs / 1000.0), r = std::max(1e-4, ins.releaseMs / 1000.0);
    auto held = [&](double u) {
        if (u < a) return u / a;
        return ins.sustain + (1.0 - ins.sustain) * std::exp(-(u - a) * 5.0 / d);
    };
    if (t < gate) return held(t);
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
    auto number = [&](const SourceLine& l, size_t i, double lo, double hi) -> std::optional<double> {
        if (i >= l.words.size()) return std::nullopt;
        auto v = parseNumber(l.words[i]);
        if (!v || *v < lo || *v > hi) return std::nullopt;
        return v;
    };
    for (auto& l : splitSource(text)) {
        const std::string& key = l.words[0];
        if (key == "tempo" || key == "steps" || key == "parts" || key == "gain") {
            auto v = number(l, 1, key == "gain" ? 0.0 : 1.0, key == "tempo" ? 400.0 : (key == "gain" ? 8.0 : 16.0));
            if (!v || l.words.size() != 2) return bad(l.number, key + " takes one number in range");
            if (key == "tempo") s.tempoBpm = *v;
            else if (key == "steps") s.stepsPerBeat = int(*v);
            else if (key == "parts") s.parts = int(*v);
            else s.gain = *v;
        } else if (key == "echo") {
            auto ms = number(l, 1, 1, 5000), fb = number(l, 2, 0, 0.95), mix = number(l, 3, 0, 1);
            if (!ms || !fb || !mix || l.words.size() != 4) return bad(l.number, "echo takes MS FEEDBACK MIX");
            s.echoMs = *ms, s.echoFeedback = *fb, s.echoMix = *mix;
        } else if (key == "instrument") {
            if (l.words.size() < 4 || l.words[2] != "wave") return bad(l.number, "instrument NAME wave W ...");
            Instrument ins;
            ins.name = l.words[1];
            static const std::map<std::string, Instrument::Wave> waves = {
                {"sine", Instrument::Wave::kSine},   {"triangle", Instrument::Wave::kTriangle},
                {"saw", Instrument::Wave::kSaw},     {"square", Instrument::Wave::kSquare},
                {"pulse", Instrument::Wave::kPulse}, {"noise", Instrument::Wave::kNoise},
                {"kick", Instrument::Wave::kKick}};
            if (!waves.count(l.words[3])) return bad(l.number, "unknown wave " + l.words[3]);
            ins.wave = waves.at(l.words[3]);
            if (l.words.size() % 2 != 0) return bad(l.number, "instrument keys come in KEY VALUE pairs");
            for (size_t i = 4; i + 1 < l.words.size(); i += 2) {
                auto v = parseNumber(l.words[i + 1]);
                const std::string& k = l.words[i];
                if (!v || *v < 0 || *v > 20000) return bad(l.number, "bad value for " + k);
                if (k == "attack") ins.attackMs = *v;
                else if (k == "decay") ins.decayMs = *v;
                else if (k == "sustain") ins.sustain = std::min(*v, 1.0);
                else if (k == "release") ins.releaseMs = *v;
                else if (k == "volume") ins.volume = std::min(*v, 1.0);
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
            auto it = std::find_if(s.instruments.begin(), s.instruments.end(), [&](auto& i) { return i.name == l.words[1]; });
            if (it == s.instruments.end()) return bad(l.number, "no instrument " + l.words[1] + " defined before");
            s.tracks.push_back(Track{size_t(it - s.instruments.begin()), {}, 0});
            current = &s.tracks.back();
        } else if (key[0] == '|') {
            if (!current) return bad(l.number, "steps before any 'track' line");
            for (auto& w : l.words) {
                if (w == "|") continue;
                if (w == "-") {
                    if (current->notes.empty() || current->notes.back().step + current->notes.back().length != current->steps)
                        return bad(l.number, "'-' holds nothing");
                    ++current->notes.back().length;
                } else if (w == ".") {
                } else if (w == "x") {
                    current->notes.push_back({current->steps, 1, 0.0});
                } else if (auto f = noteFrequency(w)) {
                    current->notes.push_back({current->steps, 1, *f});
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
            error = name + ": the tracks differ in length (" + std::to_string(t.steps) + " and " + std::to_string(s.steps) + " steps)";
            return std::nullopt;
        }
    if (s.steps == 0 || s.steps % s.parts != 0) {
        error = name + ": " + std::to_string(s.steps) + " steps do not split into " + std::to_string(s.parts) + " parts";
        return std::nullopt;
    }
    return s;
}

size_t loopSamples(const Score& score, int rateHz) {
    double stepSamples = rateHz * 60.0 / (score.tempoBpm * score.stepsPerBeat);
    return size_t(std::llround(stepSamples * score.steps));
}

std::vector<std::vector<uint8_t>> renderScore(const Score& score, int rateHz) {
    const double rate = rateHz;
    const size_t total = loopSamples(score, rateHz);
    const double stepSamples = double(total) / score.steps;
    std::vector<double> mix(total, 0.0);
    if (total == 0) return {};

    uint32_t seed = 1;
    for (auto& track : score.tracks) {
        const Instrument& ins = score.instruments[track.instrument];
        for (auto& note : track.notes) {
            Voice v{&ins};
            v.noise = 0x9E3779B9u * ++seed;
            double freq = note.frequencyHz > 0 ? note.frequencyHz : ins.pitchHz;
            double gate = note.length * stepSamples / rate;
            double tail = std::max(ins.releaseMs, ins.wave == Instrument::Wave::kKick ? ins.decayMs : 0.0) / 1000.0;
            size_t count = size_t((gate + tail + 0.02) * rate);
            count = std::min(count, total);  // a note never overlaps itself round the loop
            size_t start = size_t(std::llround(note.step * stepSamples));
            double lpA = ins.cutoffHz > 0 ? 1.0 - std::exp(-2 * kPi * ins.cutoffHz / rate) : 1.0;
            double hpA = ins.highpassHz > 0 ? std::exp(-2 * kPi * ins.highpassHz / rate) : 0.0;
            double kickPhase = 0;
            for (size_t n = 0; n < count; ++n) {
                double t = n / rate;
                double env = envelope(ins, t, gate);
                double f = freq;
                if (ins.vibratoCents > 0) f *= std::pow(2.0, ins.vibratoCents / 1200.0 * std::sin(2 * kPi * ins.vibratoHz * t));
                double x = 0;
                if (ins.wave == Instrument::Wave::kNoise) {
                    x = v.noiseSample();
                } else if (ins.wave == Instrument::Wave::kKick) {
                    double kf = freq * 0.25 + (ins.sweepHz - freq * 0.25) * std::exp(-t / 0.025);
                    kickPhase += kf / rate;
                    x = std::sin(2 * kPi * kickPhase);
                } else {
                    x = v.oscillator(0, f, rate);
                    if (ins.detuneCents > 0) x = 0.6 * (x + v.oscillator(1, f * std::pow(2.0, ins.detuneCents / 1200.0), rate));
                }
                v.lp += lpA * (x - v.lp);
                x = v.lp;
                if (hpA > 0) {
                    double y = hpA * (v.hpOut + x - v.hpIn);
                    v.hpIn = x;
                    v.hpOut = y;
                    x = y;
                }
                mix[(start + n) % total] += x * env * ins.volume;
            }
        }
    }

    if (score.echoMs > 0 && score.echoMix > 0) {
        size_t delay = std::max<size_t>(1, size_t(std::llround(score.echoMs * rate / 1000.0)));
        std::vector<double> wet(total, 0.0);
        double weight = 1.0;
        for (int k = 1; k <= 24 && weight > 1e-3; ++k) {
            size_t shift = (delay * size_t(k)) % total;
            for (size_t n = 0; n < total; ++n) wet[n] += weight * mix[(n + total - shift) % total];
            weight *= score.echoFeedback;
        }
        for (size_t n = 0; n < total; ++n) mix[n] += score.echoMix * wet[n];
    }

    std::vector<std::vector<uint8_t>> parts;
    for (int p = 0; p < score.parts; ++p) {
        size_t from = total * size_t(p) / size_t(score.parts), to = total * size_t(p + 1) / size_t(score.parts);
        std::vector<uint8_t> pcm(to - from);
        size_t len = pcm.size();
        for (size_t i = 0; i < len; ++i) {
            double x = std::tanh(mix[from + i] * score.gain);
            // Each part's ends are taken to the midpoint with a short ramp, so
            // that a pause before a restart cannot click.
            size_t edge = std::min({i, len - 1 - i, kEdgeSamples});
            if (edge < kEdgeSamples) x *= 0.5 - 0.5 * std::cos(kPi * double(edge) / kEdgeSamples);
            pcm[i] = uint8_t(std::clamp<long>(128 + std::lround(x * 127.0), 0, 255));
        }
        parts.push_back(std::move(pcm));
    }
    return parts;
}

}  // namespace studio
