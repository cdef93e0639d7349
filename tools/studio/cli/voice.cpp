// lumorix-studio voice IN.wav OUT.chunk
#include <cstdio>
#include <iostream>

#include "cli/cli_util.h"
#include "cli/command_syntax.h"
#include "content/show_build.h"
#include "content/voice_convert.h"
#include "lib/datafile_writer.h"
#include "lib/voice_data.h"

namespace studio::cli {

namespace {
struct VoiceOptions {
    int rateHz = kVoiceRateHz;
    double gain = 1.0;
};
using Entry = CommandTable<VoiceOptions>::Entry;

const CommandTable<VoiceOptions>& syntax() {
    // Built on the first call and shared from then on, so the help and the parsing go by one
    // table.
    static const CommandTable<VoiceOptions> s(
        "voice",
        {.forms = {"IN OUT.chunk"},
         .description = "Makes a voice chunk (Creative Voice data blocks of 8-bit unsigned PCM, without\n"
                        "the .VOC file header: what the show's voice driver plays) from a sound file\n"
                        "that libsndfile reads (WAV, FLAC, AIFF, Ogg ...). The sound is mixed to mono,\n"
                        "resampled with a windowed-sinc filter and its two ends are taken to the\n"
                        "midpoint in a few samples, so that it loops without a click.\n",
         .notes = "The voice driver plays the rates 1000000 / (256 - n) Hz; the sound is made at\n"
                  "the one nearest to --rate. The level is multiplied by --gain before it is\n"
                  "clipped. A chunk holds at most 65535 bytes: about 6.5 seconds at 10000 Hz.\n",
         .exitStatus = "0 on success, 1 on failure, 2 for a usage error.\n"},
        {
            wholeNumber("--rate", "HZ", "the sample rate, 4000 to 44100", 4000, 44100, &VoiceOptions::rateHz),
            Entry{"--gain", "G", "a factor on the level, above 0, at most 100", "",
                  [](VoiceOptions& o, const std::string& v, std::string& error) {
                      // Written as !(g > 0) rather than g <= 0 so that a NaN, which fails every
                      // comparison, is refused as well.
                      double g = 0;
                      if (!util::parseDecimal(v, g) || !(g > 0) || g > 100)
                          return badValue(error, "--gain", v, "above 0, at most 100");
                      o.gain = g;
                      return true;
                  },
                  [](const VoiceOptions& o) {
                      char shown[32];
                      std::snprintf(shown, sizeof shown, "%g", o.gain);
                      return std::string(shown);
                  }},
        });
    return s;
}
}  // namespace

const CommandSyntax& voiceSyntax() { return syntax(); }

int cmdVoice(const Args& args) {
    VoiceOptions options;
    Args pos;
    // A value here is the exit status of a command line that is already dealt with; without one,
    // options and pos are filled and the work goes on.
    if (auto done = syntax().read(args, options, pos)) return *done;
    if (pos.size() != 2) return syntax().usageError("give a sound file and the chunk file to write");
    const int rate = options.rateHz;
    const double gain = options.gain;
    // The rate the driver will really play (every rate the option takes has
    // its time constant).
    double played = rateOfTimeConstant(timeConstantFor(uint32_t(rate)).value());

    std::string error;
    auto sound = readSoundFile(pos[0], error);
    if (!sound) return fail("voice", error);
    // Resampled to the played rate, not the requested one, or the pitch would be off. With --rate
    // 11025 the nearest rate is 1000000 / 91, about 10989 Hz, at time constant 165.
    auto mono = resample(sound->mono, sound->rateHz, played);
    // Counted in samples, as each takes one byte: 65528 of them, or about 6.55 s at 10000 Hz.
    size_t room = 65535 - 7;
    // Checked after resampling, because the limit depends on the output's sample count. The
    // message gives the sound's length at its own rate and the limit at the played rate.
    if (mono.size() > room) {
        char msg[200];
        std::snprintf(msg, sizeof msg, "%s lasts %.2f s; a chunk holds at most %.2f s at %.0f Hz", pos[0].c_str(),
                      double(sound->mono.size()) / sound->rateHz, double(room) / played, played);
        return fail("voice", msg);
    }
    auto pcm = toUnsigned8(mono, gain, 24);
    if (pcm.empty()) return fail("voice", pos[0] + " is too short");
    // This takes the requested rate, while the samples were made at the played one; both must
    // stand for the same time constant.
    auto blocks = voiceBlocks(pcm, uint32_t(rate), error);
    if (!blocks) return fail("voice", error);
    // The chunk is written only once every step before it has succeeded, so a sound that is
    // refused leaves the output path untouched.
    if (!writeFileAtomically(pos[1], *blocks, error)) return fail("voice", error);
    // The report goes to stderr, and its duration comes from the samples alone, not from the size
    // of the chunk around them.
    std::fprintf(stderr, "%s: %zu bytes, %zu samples at %.0f Hz (%.2f s)\n", pos[1].c_str(), blocks->size(), pcm.size(),
                 played, double(pcm.size()) / played);
    return kOk;
}

}  // namespace studio::cli
