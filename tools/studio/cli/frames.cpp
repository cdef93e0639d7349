// lumorix-studio frames DIR OUT.dat --music A.voc [B.voc]
#include <algorithm>
#include <filesystem>
#include <iostream>

#include "cli/cli_util.h"
#include "cli/command_syntax.h"
#include "content/show_images.h"
#include "lib/datafile_writer.h"
#include "lib/png_io.h"
#include "lib/voice_data.h"

namespace studio::cli {

namespace {
// The --music entry appends one sample per call, so the order on the command line decides which
// becomes chunk 31 and which 32. cmdFrames() refuses an empty list.
struct FramesOptions {
    std::vector<std::string> music;  // chunk 31, and 32 for a scene of two samples
};
using Entry = CommandTable<FramesOptions>::Entry;

// The form names --music itself, so optionalOptions() leaves it out of the bracketed options and
// the usage line shows it as required.
const CommandTable<FramesOptions>& syntax() {
    static const CommandTable<FramesOptions> s(
        "frames",
        {.forms = {"DIR OUT.dat --music A.voc [B.voc]"},
         .description = "Makes an animation datafile from the 30 PNG files in DIR (taken in the order\n"
                        "of their names), rendered by any program: 150x150, or 160x150 of which the\n"
                        "left 150 columns are shown. All 30 frames share one palette made by\n"
                        "libimagequant from all of them, in entries 32-254 (entries 0-31 are the font\n"
                        "colours while the animation plays; a chunk does not keep the blue of entry\n"
                        "255). Chunks 1-30 are the frames, chunk 31 the\n"
                        "music A, chunk 32 the music B for a scene that alternates two samples.\n"
                        "Mode 13h shows each pixel 1.2 times as tall as it is wide: render the frames\n"
                        "with a camera whose aspect is 5:6\n"
                        "(POV-Ray: right x*image_width/(image_height*1.2)).\n",
         .exitStatus = "0 on success, 1 on failure, 2 for a usage error.\n"},
        {
            Entry{"--music",
                  "A.voc [B.voc]",
                  "the scene's music, one sample or two that it\n"
                  "alternates (also --music=A.voc --music=B.voc):\n"
                  ".VOC files or voice chunks (Creative Voice data\n"
                  "blocks without the file header), as\n"
                  "'lumorix-studio voice' writes them",
                  "",
                  [](FramesOptions& o, const std::string& v, std::string& error) {
                      if (v.empty()) {
                          error = "--music needs a name, not an empty word";
                          return false;
                      }
                      // Counts samples over all --music options together, so a third is refused
                      // however the first two were given.
                      if (o.music.size() == 2) return badValue(error, "--music", v, "a scene has at most two samples");
                      o.music.push_back(v);
                      return true;
                  },
                  {}},
        });
    return s;
}

// "--music A B" as "--music A --music B": the word after the first --music's
// sample is the second sample when it is not an option.
Args withMusicSplit(const Args& args) {
    Args out;
    bool first = true;
    for (size_t i = 0; i < args.size(); ++i) {
        out.push_back(args[i]);
        // The "--" is already copied, and the words after it follow untouched: a "--music" among
        // them is an operand.
        if (args[i] == "--") {
            out.insert(out.end(), args.begin() + long(i) + 1, args.end());
            break;
        }
        if (args[i] != "--music") continue;
        // "DIR OUT.dat --music A B" becomes "DIR OUT.dat --music A --music B": the first "--music"
        // is already in the output, three words are added and i moves on to B. A following "--"
        // also starts with two dashes and so is not taken for a sample.
        if (first && i + 2 < args.size() && args[i + 2].rfind("--", 0) != 0) {
            out.insert(out.end(), {args[i + 1], "--music", args[i + 2]});
            i += 2;
        }
        // In "--music A --music B DIR OUT.dat" this keeps DIR from being taken as a sample of the
        // second --music.
        first = false;
    }
    return out;
}

// The voice data of a .VOC file, or the file as it is when it is a chunk already.
bool readVoice(const std::string& path, std::vector<uint8_t>& stream, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes, error)) return false;
    static const char kVoc[] = "Creative Voice File";
    // The 19 characters are the signature without the array's closing zero. The size is tested
    // first, so that a shorter file is not read past its end.
    if (bytes.size() >= 19 && std::equal(kVoc, kVoc + 19, bytes.begin())) {
        auto s = vocBlockStream(bytes, error);
        if (!s) {
            error = path + ": " + error;
            return false;
        }
        stream = std::move(*s);
    } else {
        stream = std::move(bytes);
    }
    // Runs for both kinds of input, so a file that is neither a .VOC file nor a chunk is refused
    // here. The stream is already filled when this or the size check fails; callers may use it
    // only after true.
    if (!readVoiceBlocks(stream, error)) {
        error = path + ": " + error;
        return false;
    }
    // 65535 bytes still pass, 65536 do not.
    if (stream.size() > 65535) {
        error = path + ": " + std::to_string(stream.size()) + " bytes of voice data, more than a chunk's 65535";
        return false;
    }
    return true;
}
}  // namespace

const CommandSyntax& framesSyntax() { return syntax(); }

int cmdFrames(const Args& args) {
    FramesOptions options;
    Args pos;
    if (auto done = syntax().read(withMusicSplit(args), options, pos)) return *done;
    const std::vector<std::string>& music = options.music;
    if (pos.size() != 2) return syntax().usageError("give the folder of frames and the datafile to write");
    if (music.empty()) return syntax().usageError("give the scene's music with --music A.voc [B.voc]");

    std::vector<std::string> files;
    std::error_code ec;
    // With ec, a folder that cannot be opened sets the code instead of throwing and the loop runs
    // no times; the test after it tells this from a folder without PNG files.
    for (auto& e : std::filesystem::directory_iterator(pos[0], ec)) {
        std::string ext = e.path().extension().string();
        // Makes F01.PNG count like f01.png; only this copy of the extension changes.
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (e.is_regular_file() && ext == ".png") files.push_back(e.path().string());
    }
    if (ec) return fail("frames", "cannot read the folder " + pos[0]);
    // A directory is listed in no set order. The names compare as text, so f10.png comes before
    // f2.png and numbers need leading zeros.
    std::sort(files.begin(), files.end());
    if (files.size() != 30)
        return fail("frames", pos[0] + " holds " + std::to_string(files.size()) + " PNG files; an animation has 30");
    std::string error;
    // All frames are loaded before any chunk is made, because they share one palette.
    std::vector<RgbImage> frames;
    for (auto& f : files) {
        auto im = readPngRgb(f, error);
        if (!im) return fail("frames", error);
        frames.push_back(std::move(*im));
    }
    AnimationInfo info;
    auto chunks = makeAnimationChunks(frames, info, error);
    if (!chunks) return fail("frames", error);
    for (auto& m : music) {
        std::vector<uint8_t> stream;
        if (!readVoice(m, stream, error)) return fail("frames", error);
        // Appended after the frame chunks, which is what puts the music at 31 and 32; the count of
        // 30 checked above matters for this too.
        chunks->push_back(std::move(stream));
    }
    auto file = buildDatafile(*chunks, error);
    // The left test comes first so that an empty result is never dereferenced; either failure
    // leaves its message in error. Writing is the last step, so a bad frame or sample leaves
    // OUT.dat as it was.
    if (!file || !writeFileAtomically(pos[1], *file, error)) return fail("frames", error);
    std::cerr << pos[1] << ": " << chunks->size() << " chunks, " << file->size() << " bytes; " << info.coloursUsed
              << " colours, largest frame chunk " << info.largestChunk << " bytes\n";
    return kOk;
}

}  // namespace studio::cli
