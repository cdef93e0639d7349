// lumorix-studio voice IN.wav OUT.chunk
#include <cstdio>
#include <iostream>

#include "cli/cli_util.h"
#include "content/show_build.h"
#include "content/voice_convert.h"
#include "lib/datafile_writer.h"
#include "lib/voice_data.h"

namespace studio::cli {

namespace {
constexpr const char* kUsageLine = "[--rate=HZ] [--gain=G] IN OUT.chunk";
constexpr const char* kHelp =
    "Usage: lumorix-studio voice [--rate=HZ] [--gain=G] IN OUT.chunk\n"
    "Makes a voice chunk (Creative Voice data blocks of 8-bit unsigned PCM, without\n"
    "the .VOC file header: what the show's voice driver plays) from a sound file\n"
    "that libsndfile reads (WAV, FLAC, AIFF, Ogg ...). The sound is mixed to mono,\n"
    "resampled with a windowed-sinc filter and its two ends are taken to the\n"
    "midpoint in a few samples, so that it loops without a click.\n"
    "  --rate=HZ  the sample rate (default 10000); the voice driver plays the\n"
    "             rates 1000000 / (256 - n)\n"
    "  --gain=G   a factor on the level before it is clipped (default 1)\n"
    "A chunk holds at most 65535 bytes: about 6.5 seconds at 10000 Hz.\n"
    "Exit status: 0 on success, 1 on failure, 2 for a usage error.\n";
}  // namespace

int cmdVoice(const Args& args) {
    CommandLine line;
    if (auto done = startCommand("voice", kUsageLine, kHelp, args, {"--rate=", "--gain="}, line)) return *done;
    const std::vector<std::string>& options = line.options;
    const Args& pos = line.positional;
    if (pos.size() != 2) return usageError("voice", kUsageLine, "give a sound file and the chunk file to write");
    double rate = kVoiceRateHz, gain = 1.0;
    // std::stod throws both for text that is no number and for one out of range; either becomes a
    // usage error here.
    try {
        if (auto r = optionValue(options, "--rate")) rate = std::stod(*r);
        if (auto g = optionValue(options, "--gain")) gain = std::stod(*g);
    } catch (const std::exception&) {
        return usageError("voice", kUsageLine, "--rate and --gain take numbers");
    }
    // A negative double has no defined conversion to uint32_t, so it is raised to 0 first and then
    // refused by the range test on the next line.
    auto tc = timeConstantFor(uint32_t(std::max(0.0, rate)));
    if (rate < 4000 || rate > 44100 || !tc) return usageError("voice", kUsageLine, "--rate must be 4000 to 44100");
    // Written as a negated condition so that "nan", which std::stod accepts, is refused too: every
    // comparison with it is false.
    if (!(gain > 0 && gain <= 100)) return usageError("voice", kUsageLine, "--gain must be above 0 and at most 100");
    // Only the rates 1000000 / (256 - n) exist. A request for 11025 Hz, for example, lies between
    // n = 165, about 10989 Hz, and n = 166, about 11111 Hz.
    double played = rateOfTimeConstant(*tc);  // the rate the driver will really play

    std::string error;
    auto sound = readSoundFile(pos[0], error);
    if (!sound) return fail("voice", error);
    // Resampled to the rate that will be played, not the one asked for; otherwise the pitch and
    // length would shift by the difference.
    auto mono = resample(sound->mono, sound->rateHz, played);
    // One byte a sample leaves 65528 samples, with 7 bytes of the chunk kept for what is not
    // sample data. At 10000 Hz that is about 6.55 s.
    size_t room = 65535 - 7;
    // Can only be tested after resampling, since the number of samples depends on the played rate.
    // The message gives the length of the source sound.
    if (mono.size() > room) {
        char msg[200];
        std::snprintf(msg, sizeof msg, "%s lasts %.2f s; a chunk holds at most %.2f s at %.0f Hz", pos[0].c_str(),
                      double(sound->mono.size()) / sound->rateHz, double(room) / played, played);
        return fail("voice", msg);
    }
    auto pcm = toUnsigned8(mono, gain, 24);
    // A sound that leaves no samples would make a chunk with nothing to play.
    if (pcm.empty()) return fail("voice", pos[0] + " is too short");
    // Gets the same whole number of hertz as timeConstantFor did above. Change both together, or
    // the chunk's rate may no longer match the one the samples were made for.
    auto blocks = voiceBlocks(pcm, uint32_t(rate), error);
    if (!blocks) return fail("voice", error);
    if (!writeFileAtomically(pos[1], *blocks, error)) return fail("voice", error);
    std::fprintf(stderr, "%s: %zu bytes, %zu samples at %.0f Hz (%.2f s)\n", pos[1].c_str(), blocks->size(), pcm.size(),
                 played, double(pcm.size()) / played);
    return kOk;
}

}  // namespace studio::cli
