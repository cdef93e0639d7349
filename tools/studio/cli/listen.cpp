// lumorix-studio listen SOURCE [CHUNK] OUT.wav
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/cli_util.h"
#include "cli/command_syntax.h"
#include "content/music.h"
#include "content/voice_convert.h"
#include "lib/datafile_writer.h"
#include "lib/voice_data.h"

namespace studio::cli {

namespace {
// Writes music or one voice chunk as a WAV file; the number of operands picks which. With three,
// cmdListen finds the chunk in the datafile and decodes its blocks. With two, it renders the music
// source, joins the parts and repeats them. Both ways end in writeWav and report their figures on
// standard error; --parts and --loops count only for music.
struct ListenOptions {
    int parts = 1;  // what a MIDI file is cut into; a score says it
    int loops = 2;
};

const CommandTable<ListenOptions>& syntax() {
    static const CommandTable<ListenOptions> s(
        "listen",
        {.forms = {"SCORE OUT.wav", "DATAFILE CHUNK OUT.wav"},
         .description = "Writes what the show would play as a WAV file (8-bit unsigned mono at the\n"
                        "sample's own rate), without building or running the show. A score goes round\n"
                        "its loop more than once, so that the join is heard.\n",
         .operands = {{"SCORE",
                       "a music score (.score), which says its parts, or a\n"
                       "standard MIDI file (.mid), cut into --parts;\n"
                       "played as the build makes it: one part looped,\n"
                       "several part after part"},
                      {"DATAFILE CHUNK", "a voice chunk of a datafile, its blocks played\nonce each"}},
         .notes = "The loudness and peak of each part go to standard error.\n",
         .exitStatus = "0 on success, 1 on failure, 2 for a usage error.\n"},
        {
            wholeNumber("--parts", "N", "the parts to cut a MIDI file into, 1 to 16", 1, 16, &ListenOptions::parts),
            wholeNumber("--loops", "N", "times round the loop, 1 to 100", 1, 100, &ListenOptions::loops),
        });
    return s;
}

// wavFile is not given the path, so its error gets the path put in front here; an error from
// writing is passed on as it comes.
bool writeWav(const std::string& path, const std::vector<uint8_t>& pcm, int rateHz, std::string& error) {
    auto wav = wavFile(pcm, rateHz, error);
    if (!wav) error = path + ": " + error;
    return wav && writeFileAtomically(path, *wav, error);
}

}  // namespace

const CommandSyntax& listenSyntax() { return syntax(); }

int cmdListen(const Args& args) {
    ListenOptions options;
    Args pos;
    if (auto done = syntax().read(args, options, pos)) return *done;
    std::string error;
    if (pos.size() == 3) {
        auto chunk = parseChunkNumber(pos[1]);
        if (!chunk) return syntax().usageError("a chunk number is 1 to 255, not " + pos[1]);
        auto file = loadDatafile(pos[0], error);
        if (!file) return fail("listen", error);
        // The order matters: the number is held against the table before the entry is looked up.
        // With 12 chunks, chunk 12 is entry 11 and chunk 13 stops at the second test. A chunk cut
        // short counts as not there.
        if (!file->layout.opens() || size_t(*chunk) > file->layout.chunks.size() ||
            !file->layout.chunks[size_t(*chunk - 1)].complete())
            return fail("listen", pos[0] + " has no chunk " + pos[1]);
        const ChunkEntry& c = file->layout.chunks[size_t(*chunk - 1)];
        auto pcm = readVoiceBlocks({chunkBytes(file->bytes, c), c.size}, error);
        if (!pcm) return fail("listen", pos[0] + " chunk " + pos[1] + ": " + error);
        // A voice chunk's rate need not be whole, but the WAV file takes a whole one: 11111.1 Hz
        // is written as 11111. The length reported below uses the unrounded rate.
        if (!writeWav(pos[2], pcm->samples, int(std::lround(pcm->rateHz)), error)) return fail("listen", error);
        std::fprintf(stderr, "%s: %zu samples at %.0f Hz (%.2f s)\n", pos[2].c_str(), pcm->samples.size(), pcm->rateHz,
                     double(pcm->samples.size()) / pcm->rateHz);
        return kOk;
    }
    if (pos.size() != 2) return syntax().usageError("give a score and the WAV file to write");
    auto source = readMusicSource(pos[0], options.parts, error);
    if (!source) return fail("listen", error);
    auto synth = SoundFontSynth::open("", error);
    if (!synth) return fail("listen", error);
    auto rendered = renderMusic(*source, *synth, error);
    if (!rendered) return fail("listen", error);
    std::vector<uint8_t> out;
    // The music is rendered once and its samples are repeated, whole rounds at a time: two parts
    // and two loops give 1, 2, 1, 2.
    for (int round = 0; round < options.loops; ++round)
        for (auto& p : *rendered) out.insert(out.end(), p.pcm.begin(), p.pcm.end());
    // Each part is reported once, whatever --loops says, and before the file is written, so the
    // figures appear even when the writing fails.
    for (size_t p = 0; p < rendered->size(); ++p)
        std::fprintf(
            stderr,
            "part %zu: %zu samples (%.2f s), %.1f LUFS, peak %.0f %% of full scale, %.2f %% of samples limited\n",
            p + 1, (*rendered)[p].pcm.size(), double((*rendered)[p].pcm.size()) / source->rateHz,
            (*rendered)[p].loudnessLufs, 100 * (*rendered)[p].peak, 100 * (*rendered)[p].limitedShare);
    std::fprintf(stderr, "%s\n", describeMusicNoise(musicNoise(*rendered, source->rateHz)).c_str());
    if (!writeWav(pos[1], out, source->rateHz, error)) return fail("listen", error);
    return kOk;
}

}  // namespace studio::cli
