// lumorix-studio animate FILE OUT.(gif|mp4|png)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/cli_util.h"
#include "cli/command_syntax.h"
#include "content/show_script.h"
#include "lib/png_io.h"
#include "lib/rle_decode.h"
#include "util/output_file.h"

// Turns the first 30 chunks of an animation datafile into a GIF, an MP4 or a PNG sheet. cmdAnimate
// reads the options, decodes every frame and passes it through showFrame, which applies frame 1's
// palette and stretches the pixels. A PNG is then assembled and written in this process, while
// encode pipes raw RGB frames to an ffmpeg child for the other two. All frames are decoded before
// any output is begun, so a damaged datafile is refused without touching the output. The frame
// rate is counted in whole screen retraces, not taken straight from the delay.
extern char** environ;

namespace studio::cli {

namespace {
struct AnimateOptions {
    // Kept apart from 0, which is a valid delay and gives one retrace a frame.
    std::optional<int> delayMs;  // nothing: the scene's own, from the file's name
    int scale = 2;
    // Used for MP4 alone: a GIF repeats by its own loop setting and a PNG has no motion.
    int loops = 10;
};
using Entry = CommandTable<AnimateOptions>::Entry;

// The table is built on the first call and shared by parsing, usage errors and animateSyntax, so
// they all describe the same options.
const CommandTable<AnimateOptions>& syntax() {
    static const CommandTable<AnimateOptions> s(
        "animate",
        {.forms = {"ANIMATION.dat OUT.gif|OUT.mp4|OUT.png"},
         .description = "Shows the loop of one animation datafile (\"lumorix1.dat\" ...) as the show plays\n"
                        "it: its 30 frames in order, all under the palette of frame 1, each pixel 1.2\n"
                        "times as tall as it is wide (as mode 13h shows it on a 4:3 screen).\n",
         .operands = {{"OUT.gif", "an endless GIF (made by ffmpeg)"},
                      {"OUT.mp4", "an H.264 video (made by ffmpeg)"},
                      {"OUT.png", "the 30 frames side by side, six to a row (no motion)"}},
         .exitStatus = "0 on success, 1 on failure, 2 for a usage error.\n"},
        {
            Entry{"--delay",
                  "MS",
                  "the frame delay; each frame stays one retrace\n"
                  "(70.086 a second) and as many more as the delay\n"
                  "reaches, 0 to 10000 (default: the scene's delay at\n"
                  "the default speed, 10 ms: 5 for scenes 1 and 7, 20\n"
                  "for scene 8, told from the file's name; 10 otherwise)",
                  "",
                  [](AnimateOptions& o, const std::string& v, std::string& error) {
                      uint32_t ms = 0;
                      // The limit of 10000 also makes the later cast to int lossless. A refused
                      // value leaves delayMs as it was.
                      if (!util::parseUnsigned(v, 10000, ms)) return badValue(error, "--delay", v, "0 to 10000");
                      o.delayMs = int(ms);
                      return true;
                  },
                  {}},
            wholeNumber("--scale", "N", "pixels a frame pixel becomes across, 1 to 8", 1, 8, &AnimateOptions::scale),
            wholeNumber("--loops", "N", "times round the loop in a video, 1 to 1000", 1, 1000, &AnimateOptions::loops),
        });
    return s;
}

constexpr int kFrames = 30, kSide = 150;

// The scene's delay at the default speed, from a name like lumorix7.dat.
int defaultDelayMs(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    // The length is tested first, so the fixed positions below exist: 7 letters, 1 digit and 4
    // characters of extension make 12. The match is case-sensitive, so LUMORIX7.DAT gets the
    // general 10 ms.
    if (name.size() == 12 && name.compare(0, 7, "lumorix") == 0 && name.compare(8, 4, ".dat") == 0 && name[7] >= '1' &&
        name[7] <= '8')
        return sceneDelayMs(name[7] - '0');
    return 10;
}

// Frame k as the show shows it: its pixels under `palette`, scaled.
RgbImage showFrame(const IndexedImage& frame, const Palette6& palette, int scale) {
    RgbImage out;
    out.width = kSide * scale;
    // Scale 2 gives 300 by 360. The product is rounded, not cut off, because 1.2 has no exact
    // binary value.
    out.height = int(std::lround(kSide * scale * 1.2));
    out.rgb.resize(size_t(out.width) * size_t(out.height) * 3);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // Picks the nearest source pixel without blending, so no new colours arise. At scale 2
            // a source row covers 2.4 output rows: rows 0 to 2 show source row 0, rows 3 and 4
            // show row 1. The min keeps rounding at the bottom edge from reaching row 150.
            int sx = x / scale, sy = std::min(kSide - 1, int(y / (1.2 * scale)));
            uint8_t index = frame.pixels[size_t(sy) * size_t(frame.width) + size_t(sx)];
            // VGA palette values run from 0 to 63 and are spread over 0 to 255: 63 becomes 255 and
            // 32 becomes 129.
            for (int c = 0; c < 3; ++c)
                out.rgb[(size_t(y) * size_t(out.width) + size_t(x)) * 3 + size_t(c)] =
                    uint8_t(palette[size_t(index) * 3 + size_t(c)] * 255 / 63);
        }
    return out;
}

// Pipes the frames into ffmpeg, which writes `path` through a part file beside
// it (util::OutputFile), put in place when ffmpeg has made it whole.
bool encode(const std::vector<RgbImage>& frames, double fps, int loops, const std::string& path, bool gif,
            std::string& error) {
    util::OutputFile out;
    if (!out.open(path, error)) return false;
    const std::string temporary = out.partFile();
    std::string size = std::to_string(frames[0].width) + "x" + std::to_string(frames[0].height);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.6f", fps);
    // Raw video has no header, so size, pixel format and rate must stand before -i, where they
    // describe the input. -nostdin stops ffmpeg from taking commands on standard input, which
    // carries the pixels, and -y lets it overwrite a file already under the part's name.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-y", "-loglevel",  "error", "-f", "rawvideo", "-pix_fmt",
                                     "rgb24",  "-s",       size, "-framerate", rate,    "-i", "-"};
    if (gif) {
        // At most 256 colours: the palette is made from them whole, nothing is dithered.
        argv.insert(argv.end(),
                    {"-vf", "split[a][b];[a]palettegen=max_colors=256:stats_mode=full[p];[b][p]paletteuse=dither=none",
                     "-loop", "0"});
    } else {
        // yuv420p halves the colour resolution both ways and so needs even sizes; 150 and 180
        // times any whole scale are even.
        argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-pix_fmt", "yuv420p"});
    }
    // The part's name has no extension to tell ffmpeg the format.
    argv.insert(argv.end(), {"-f", gif ? "gif" : "mp4", temporary});
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    // The child must not keep the write end, or ffmpeg would hold its own input open and never see
    // its end.
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::vector<char*> args;
    // These pointers refer to the strings in argv, which must stay unchanged until the spawn.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the read end still open here, a write after ffmpeg had died would block once the pipe
    // was full.
    close(pipeFds[0]);
    if (rc != 0) {
        close(pipeFds[1]);
        error = "cannot start ffmpeg, which writes GIF and MP4 files (on Debian: apt-get install ffmpeg)";
        return false;
    }
    bool written = true;
    for (int round = 0; round < (gif ? 1 : loops) && written; ++round)
        for (const RgbImage& f : frames) {
            const uint8_t* p = f.rgb.data();
            size_t left = f.rgb.size();
            while (left > 0) {
                // A pipe may take fewer bytes than offered, so the rest is sent in further turns;
                // a call interrupted by a signal is simply repeated.
                ssize_t n = write(pipeFds[1], p, left);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    written = false;
                    break;
                }
                p += n, left -= size_t(n);
            }
            if (!written) break;
        }
    // Closing the pipe tells ffmpeg that the input is over. It has to come before waitpid, or both
    // processes would wait for each other.
    close(pipeFds[1]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "ffmpeg could not write " + path;
        return false;  // the part goes with `out`
    }
    return out.commit(error);
}

}  // namespace

const CommandSyntax& animateSyntax() { return syntax(); }

int cmdAnimate(const Args& args) {
    AnimateOptions options;
    Args pos;
    // A value here means the command is already finished, and it is the exit status.
    if (auto done = syntax().read(args, options, pos)) return *done;
    if (pos.size() != 2) return syntax().usageError("give an animation datafile and the file to write");
    const int delayMs = options.delayMs.value_or(defaultDelayMs(pos[0]));
    std::string ext = std::filesystem::path(pos[1]).extension().string();
    if (ext != ".gif" && ext != ".mp4" && ext != ".png")
        return syntax().usageError("the output is a .gif, .mp4 or .png file");

    std::string error;
    auto file = loadDatafile(pos[0], error);
    if (!file) return fail("animate", error);
    const DatafileLayout& d = file->layout;
    // Further chunks are allowed and ignored; fewer than 30 are refused.
    if (!d.opens() || d.count < kFrames) return fail("animate", pos[0] + " is not an animation datafile of 30 frames");
    std::vector<RgbImage> frames;
    Palette6 palette{};
    for (int k = 0; k < kFrames; ++k) {
        const ChunkEntry& e = d.chunks[size_t(k)];
        if (!e.complete()) return fail("animate", "frame " + std::to_string(k + 1) + " is cut short");
        DecodedChunk f = decodeFrameChunk(chunkBytes(file->bytes, e), e.size);
        if (!f.complete()) return fail("animate", "frame " + std::to_string(k + 1) + " does not decode whole");
        if (k == 0) palette = f.palette;  // the show shows every frame under frame 1's palette
        frames.push_back(showFrame(f.image, palette, options.scale));
    }
    // At 70.086 retraces a second, 10 ms is 0.7 of a retrace and gives 1, while 20 ms is 1.4 and
    // gives 2, or 35.04 frames a second.
    int retraces = 1 + int(delayMs * kRetraceHz / 1000.0);
    double fps = kRetraceHz / retraces;
    if (ext == ".png") {
        RgbImage sheet;
        const int columns = 6, w = frames[0].width, h = frames[0].height;
        sheet.width = columns * w;
        sheet.height = (kFrames / columns) * h;
        sheet.rgb.assign(size_t(sheet.width) * size_t(sheet.height) * 3, 0);
        // Copies row by row because a sheet row is six frames wide. At scale 2, k = 7 is row 1,
        // column 1, and starts at pixel (300, 360).
        for (int k = 0; k < kFrames; ++k)
            for (int y = 0; y < h; ++y)
                std::memcpy(
                    &sheet.rgb[((size_t(k / columns * h + y)) * size_t(sheet.width) + size_t(k % columns * w)) * 3],
                    &frames[size_t(k)].rgb[size_t(y) * size_t(w) * 3], size_t(w) * 3);
        if (!writePngRgb(pos[1], sheet, error)) return fail("animate", error);
    } else if (!encode(frames, fps, options.loops, pos[1], ext == ".gif", error)) {
        return fail("animate", error);
    }
    std::fprintf(stderr, "%s: 30 frames of %dx%d, %d retrace%s each (%.2f frames a second, %.2f s a loop)\n",
                 pos[1].c_str(), frames[0].width, frames[0].height, retraces, retraces == 1 ? "" : "s", fps,
                 kFrames / fps);
    return kOk;
}

}  // namespace studio::cli
