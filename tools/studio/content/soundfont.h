// Playing MIDI messages with a General MIDI SoundFont through FluidSynth,
// offline: no audio device, no threads of its own, no clock. A render starts
// from a newly made synthesizer, so that its samples depend only on the
// messages, the SoundFont and FluidSynth.
//
// The SoundFont is Debian's TimGM6mb (package timgm6mb-soundfont): a complete
// General MIDI set of 128 programs and the drum kits in 6 MB of plain 16-bit
// samples. It loads in some 40 ms; the show plays at 10 kHz and 8 bits, where
// what larger sets add lies above the band or below the noise.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace studio {

inline constexpr const char* kSoundFontPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// A channel message (note on and off, control and program change, pitch bend,
// pressure) at a sample of the render.
struct MidiMessage {
    uint64_t sample = 0;
    uint8_t status = 0, data1 = 0, data2 = 0;
};

struct ReverbSettings {
    double room = 0.5, damp = 0.4, width = 40, level = 0.6;
};

// FluidSynth processes messages at the start of blocks of this many samples:
// a loop whose length is a multiple of it meets its messages at the same
// places in every pass.
inline constexpr uint64_t kSynthBlockSamples = 64;

class SoundFontSynth {
public:
    ~SoundFontSynth();
    // The SoundFont at `path` (kSoundFontPath when empty).
    static std::unique_ptr<SoundFontSynth> open(const std::string& path, std::string& error);

    // `length` mono samples at `rateHz` (8000 to 96000) from a fresh
    // synthesizer, the messages (in order of their samples) sent as they fall due.
    std::optional<std::vector<double>> render(const std::vector<MidiMessage>& messages, uint64_t length, double rateHz,
                                              const ReverbSettings& reverb, std::string& error);

    const std::string& path() const { return path_; }

private:
    SoundFontSynth() = default;
    std::string path_;
};

}  // namespace studio
