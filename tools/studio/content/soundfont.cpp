/*
 * Plays MIDI messages into a mono buffer by driving FluidSynth in short stretches. Opening loads
 * the SoundFont once as a check and keeps only its path; a render then builds a synthesizer of its
 * own at the wanted rate, sends the messages as their samples are reached and averages the two
 * output channels. The log functions are set once for the process, while the string they write to
 * is chosen per thread, so that renders on different threads keep their messages apart.
 */
#include "content/soundfont.h"

#include <dlfcn.h>
#include <fluidsynth.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace studio {

namespace {

// FluidSynth's messages go to a string of the render that asked, not to the
// terminal; only errors are kept.
thread_local std::string* fluidErrors = nullptr;

// Outside makeSynth the pointer is null and the message is dropped; several messages are joined
// with "; ".
void keepError(int, const char* message, void*) {
    if (fluidErrors && message) {
        if (!fluidErrors->empty()) *fluidErrors += "; ";
        *fluidErrors += message;
    }
}

void quietLogs() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A null function silences a level; the setting is global to FluidSynth, hence the once
        // flag.
        for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, nullptr, nullptr);
        for (int level : {FLUID_PANIC, FLUID_ERR}) fluid_set_log_function(level, keepError, nullptr);
    });
}

struct Fluid {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    // The synthesizer still refers to its settings, so it goes first. This also frees what a
    // half-finished makeSynth leaves behind.
    ~Fluid() {
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
};

// A synthesizer with the SoundFont loaded; false with FluidSynth's message.
bool makeSynth(Fluid& f, const std::string& path, double rateHz, std::string& error) {
    quietLogs();
    // FluidSynth loads samples in OpenMP regions, whose idle workers spin on
    // every CPU: on this thread they run on this thread alone. The OpenMP
    // runtime is FluidSynth's own (it links it), found in the process as it runs.
    using SetThreads = void (*)(int);
    // Without an OpenMP runtime in the process dlsym gives null and the call is skipped.
    if (auto setThreads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) setThreads(1);
    std::string errors;
    fluidErrors = &errors;
    f.settings = new_fluid_settings();
    bool ok = f.settings != nullptr;
    if (ok) {
        // The synthesizer takes its settings when it is created, so they are made before
        // new_fluid_synth.
        fluid_settings_setnum(f.settings, "synth.sample-rate", rateHz);
        // One core means no rendering threads besides the caller; the API's locking can be off
        // because each synthesizer stays with the thread that made it.
        fluid_settings_setint(f.settings, "synth.cpu-cores", 1);
        fluid_settings_setint(f.settings, "synth.threadsafe-api", 0);
        fluid_settings_setint(f.settings, "synth.polyphony", 256);
        fluid_settings_setint(f.settings, "synth.chorus.active", 0);
        fluid_settings_setint(f.settings, "synth.reverb.active", 1);
        fluid_settings_setnum(f.settings, "synth.gain", 0.5);
        fluid_settings_setint(f.settings, "synth.verbose", 0);
        f.synth = new_fluid_synth(f.settings);
        ok = f.synth != nullptr;
    }
    // The last argument makes the channels pick up their presets from the font just loaded. The
    // two branches tell a font that fails to load from a synthesizer that was not made.
    if (ok && fluid_synth_sfload(f.synth, path.c_str(), 1) == FLUID_FAILED) {
        error = "FluidSynth cannot load the SoundFont " + path + (errors.empty() ? "" : ": " + errors);
        ok = false;
    } else if (!ok) {
        error = "FluidSynth cannot make a synthesizer" + (errors.empty() ? "" : ": " + errors);
    }
    if (ok) fluid_synth_set_interp_method(f.synth, -1, FLUID_INTERP_HIGHEST);
    // `errors` ends with this function, so the pointer must not outlive it.
    fluidErrors = nullptr;
    return ok;
}

}  // namespace

SoundFontSynth::~SoundFontSynth() = default;

std::unique_ptr<SoundFontSynth> SoundFontSynth::open(const std::string& path, std::string& error) {
    std::string file = path.empty() ? kSoundFontPath : path;
    if (access(file.c_str(), R_OK) != 0) {
        error = "the General MIDI SoundFont " + file + " is not there (on Debian: apt-get install timgm6mb-soundfont)";
        return nullptr;
    }
    // Loading it once here tells a bad file before anything is rendered.
    Fluid probe;
    // The probe is freed on return; its 44100 Hz matters only to this check, as a render sets its
    // own rate.
    if (!makeSynth(probe, file, 44100, error)) return nullptr;
    std::unique_ptr<SoundFontSynth> s(new SoundFontSynth);
    s->path_ = file;
    return s;
}

std::optional<std::vector<double>> SoundFontSynth::render(const std::vector<MidiMessage>& messages, uint64_t length,
                                                          double rateHz, const ReverbSettings& reverb,
                                                          std::string& error) {
    if (rateHz < 8000 || rateHz > 96000) {
        error = "FluidSynth plays at 8000 to 96000 Hz, not " + std::to_string(rateHz);
        return std::nullopt;
    }
    Fluid f;
    if (!makeSynth(f, path_, rateHz, error)) return std::nullopt;
    fluid_synth_set_reverb_group_roomsize(f.synth, -1, reverb.room);
    fluid_synth_set_reverb_group_damp(f.synth, -1, reverb.damp);
    fluid_synth_set_reverb_group_width(f.synth, -1, reverb.width);
    fluid_synth_set_reverb_group_level(f.synth, -1, reverb.level);

    std::vector<double> out(length, 0.0);
    // Limits one write to 64 * 16 = 1024 samples, however far off the next message is.
    std::vector<float> left(kSynthBlockSamples * 16), right(left.size());
    fluid_midi_event_t* event = new_fluid_midi_event();
    size_t next = 0;
    uint64_t done = 0;
    while (done < length) {
        // Sends what is due at or before this position. The list must be in order: a message
        // behind a later one waits for that one.
        while (next < messages.size() && messages[next].sample <= done) {
            const MidiMessage& m = messages[next++];
            // The high half of the status is the type, the low half the channel: 0x93 is a note on
            // (0x90) for channel 3.
            fluid_midi_event_set_type(event, m.status & 0xF0);
            fluid_midi_event_set_channel(event, m.status & 0x0F);
            switch (m.status & 0xF0) {
                case 0x80:
                case 0x90:
                    fluid_midi_event_set_key(event, m.data1);
                    fluid_midi_event_set_velocity(event, m.data2);
                    break;
                case 0xB0:
                    fluid_midi_event_set_control(event, m.data1);
                    fluid_midi_event_set_value(event, m.data2);
                    break;
                case 0xC0: fluid_midi_event_set_program(event, m.data1); break;
                case 0xD0: fluid_midi_event_set_value(event, m.data1); break;
                case 0xA0:
                    fluid_midi_event_set_key(event, m.data1);
                    fluid_midi_event_set_value(event, m.data2);
                    break;
                // Two 7-bit halves make a 14-bit value, low half first: 0 and 64 give 8192, the
                // centre.
                case 0xE0: fluid_midi_event_set_pitch(event, m.data1 | (m.data2 << 7)); break;
                // Continues the inner while loop: a message of another type is passed over without
                // being sent.
                default: continue;
            }
            fluid_synth_handle_midi_event(f.synth, event);
        }
        // Stops at the next message so that it is sent at its own sample. With one message at 100
        // and length 3000, the stretches end at 100, 1124, 2148 and 3000. The next message lies
        // after `done`, so n is at least 1 and the loop ends.
        uint64_t until = next < messages.size() ? std::min(length, messages[next].sample) : length;
        uint64_t n = std::min<uint64_t>(until - done, left.size());
        fluid_synth_write_float(f.synth, int(n), left.data(), 0, 1, right.data(), 0, 1);
        // The average, not the sum, keeps a sound that is equal on both sides at its level.
        for (uint64_t i = 0; i < n; ++i) out[done + i] = 0.5 * (double(left[i]) + double(right[i]));
        done += n;
    }
    delete_fluid_midi_event(event);
    return out;
}

}  // namespace studio
