// lumorix-studio listen SOURCE [CHUNK] OUT.wav
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/cli_util.h"
#include "content/music.h"
#include "content/voice_convert.h"
#include "lib/datafile_writer.h"
#include "lib/voice_data.h"

namespace studio::cli {

namespace {
constexpr const char* kUsageLine = "[--parts=N] [--loops=N] SCORE|MIDI OUT.wav | DATAFILE CHUNK OUT.wav";
constexpr const char* kHelp =
    "Usage: lumorix-studio listen [--parts=N] [--loops=N] SCORE OUT.wav\n"
    "       lumorix-studio listen DATAFILE CHUNK OUT.wav\n"
    "Writes what the show would play as a WAV file (8-bit unsigned mono at the\n"
    "sample's own rate), without building or running the show.\n"
    "  SCORE      a music score (.score) or a standard MIDI file (.mid), played\n"
    "             as the build makes it: a score of one part looped, one of several\n"
    "             parts part after part\n"
    "  --parts=N  the parts to cut a MIDI file into (default 1; a score says it)\n"
    "  --loops=N  times round the loop (default 2), so that the join is heard\n"
    "  DATAFILE CHUNK   a voice chunk of a datafile, its blocks played once each\n"
    "The loudness and peak of each part go to standard error.\n"
    "Exit status: 0 on success, 1 on failure, 2 for a usage error.\n";

bool writeWav(const std::string& path, const std::vector<uint8_t>& pcm, int rateHz, std::string& error) {
    auto wav = wavFile(pcm, rateHz, error);
    if (!wav) error = path + ": " + error;
    return wav && writeFileAtomically(path, *wav, error);
}

std::optional<int> count(const std::vector<std::string>& options, const char* name, int fallback, int most) {
    auto v = optionValue(options, name);
    if (!v) return fallback;
    if (v->empty() || v->size() > 3 || v->find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    int n = std::stoi(*v);
    if (n < 1 || n > most) return std::nullopt;
    return n;
}

}  // namespace

int cmdListen(const Args& args) {
    CommandLine line;
    if (auto done = startCommand("listen", kUsageLine, kHelp, args, {"--parts=", "--loops="}, line)) return *done;
    const Args& pos = line.positional;
    auto parts = count(line.options, "--parts", 1, 16), loops = count(line.options, "--loops", 2, 100);
    if (!parts || !loops) return usageError("listen", kUsageLine, "--parts takes 1 to 16, --loops 1 to 100");
    std::string error;
    if (pos.size() == 3) {
        auto chunk = parseChunkNumber(pos[1]);
        if (!chunk) return usageError("listen", kUsageLine, "a chunk number is 1 to 255, not " + pos[1]);
        auto file = loadDatafile(pos[0], error);
        if (!file) return fail("listen", error);
        if (!file->layout.opens() || size_t(*chunk) > file->layout.chunks.size() ||
            !file->layout.chunks[size_t(*chunk - 1)].complete())
            return fail("listen", pos[0] + " has no chunk " + pos[1]);
        const ChunkEntry& c = file->layout.chunks[size_t(*chunk - 1)];
        auto pcm = readVoiceBlocks({chunkBytes(file->bytes, c), c.size}, error);
        if (!pcm) return fail("listen", pos[0] + " chunk " + pos[1] + ": " + error);
        if (!writeWav(pos[2], pcm->samples, int(std::lround(pcm->rateHz)), error)) return fail("listen", error);
        std::fprintf(stderr, "%s: %zu samples at %.0f Hz (%.2f s)\n", pos[2].c_str(), pcm->samples.size(), pcm->rateHz,
                     double(pcm->samples.size()) / pcm->rateHz);
        return kOk;
    }
    if (pos.size() != 2) return usageError("listen", kUsageLine, "give a score and the WAV file to write");
    auto source = readMusicSource(pos[0], *parts, error);
    if (!source) return fail("listen", error);
    auto synth = SoundFontSynth::open("", error);
    if (!synth) return fail("listen", error);
    auto rendered = renderMusic(*source, *synth, error);
    if (!rendered) return fail("listen", error);
    std::vector<uint8_t> out;
    for (int round = 0; round < *loops; ++round)
        for (auto& p : *rendered) out.insert(out.end(), p.pcm.begin(), p.pcm.end());
    for (size_t p = 0; p < rendered->size(); ++p)
        std::fprintf(
            stderr,
            "part %zu: %zu samples (%.2f s), %.1f LUFS, peak %.0f %% of full scale, %.2f %% of samples limited\n",
            p + 1, (*rendered)[p].pcm.size(), double((*rendered)[p].pcm.size()) / source->rateHz,
            (*rendered)[p].loudnessLufs, 100 * (*rendered)[p].peak, 100 * (*rendered)[p].limitedShare);
    if (!writeWav(pos[1], out, source->rateHz, error)) return fail("listen", error);
    return kOk;
}

}  // namespace studio::cli
