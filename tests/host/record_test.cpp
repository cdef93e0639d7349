// Recordings: what ffprobe finds in the file, and frames and sound decoded back
// by ffmpeg compared with what the run showed and played.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <tuple>

#include "host/record/loudness.h"
#include "host/record/recorder.h"
#include "host/session/run_session.h"
#include "pc/ports_and_modes.h"
#include "pc/vga.h"
#include "support/show_fixture.h"
#include "window_record_support.h"

namespace {

using namespace window_record_support;
using host::Recorder;

// The default recording size. It is 8:5, so pixels of shape 5:6 bring it to 4:3, which the probe
// tests below check.
constexpr int kW = 1280, kH = 800;
// Frames per second as a fraction, equal to 125875/1796 or about 70.09. Sample and frame positions
// are worked out from it in whole numbers, so no rounding error builds up over a run.
constexpr int64_t kVgaNum = Recorder::kVgaRateNum, kVgaDen = Recorder::kVgaRateDen;

bool haveFfmpeg() { return haveCommand("ffmpeg") && haveCommand("ffprobe"); }

// Every video frame of a file as 8-bit RGB, and its sound as 16-bit samples.
struct Decoded {
    int width = kW, height = kH;
    std::vector<uint8_t> video;
    std::vector<int16_t> audio;
    size_t frameBytes() const { return size_t(width) * height * 3; }
    // Whole frames only: a part of a frame at the end is not counted. frame() does no range check,
    // so tests compare this count before they index.
    size_t frames() const { return video.size() / frameBytes(); }
    const uint8_t* frame(size_t i) const { return video.data() + i * frameBytes(); }
};

// The file's sound as 16-bit samples of its first channel.
std::vector<int16_t> decodeSound(const ScratchDir& dir, const std::string& file) {
    EXPECT_EQ(shell("ffmpeg -nostdin -y -v error -i " + shellQuoted((dir / file).string()) +
                    " -map 0:a -af 'pan=mono|c0=c0' -f s16le " + shellQuoted((dir / "audio.raw").string())),
              0);
    auto a = readBytes(dir / "audio.raw");
    std::vector<int16_t> samples(a.size() / 2);
    std::memcpy(samples.data(), a.data(), samples.size() * 2);
    return samples;
}

// The samples of a WAV file as lumorix writes it: 16-bit, one channel, after
// the 44 bytes of its header.
std::vector<int16_t> wavSamples(const std::vector<uint8_t>& wav) {
    std::vector<int16_t> samples(wav.size() > 44 ? (wav.size() - 44) / 2 : 0);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(wav[44 + 2 * i] | wav[45 + 2 * i] << 8);
    return samples;
}

Decoded decode(const ScratchDir& dir, const std::string& file, int width = kW, int height = kH) {
    std::string in = shellQuoted((dir / file).string());
    Decoded d;
    d.width = width;
    d.height = height;
    EXPECT_EQ(
        shell("ffmpeg -nostdin -y -v error -i " + in + " -map 0:v -f rawvideo -pix_fmt rgb24 -fps_mode passthrough " +
              shellQuoted((dir / "video.raw").string())),
        0);
    d.video = readBytes(dir / "video.raw");
    d.audio = decodeSound(dir, file);
    return d;
}

// Every video frame of a file as 8-bit RGB, one at a time, without keeping
// them (a frame of 1440x1080 is 4.7 MB): `frame(k, pixels)` for each.
void forEachFrame(const ScratchDir& dir, const std::string& file, int width, int height,
                  const std::function<void(size_t, const uint8_t*)>& frame) {
    std::string command = "ffmpeg -nostdin -v error -i " + shellQuoted((dir / file).string()) +
                          " -map 0:v -f rawvideo -pix_fmt rgb24 -fps_mode passthrough -";
    std::FILE* in = ::popen(command.c_str(), "r");
    ASSERT_NE(in, nullptr);
    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    size_t k = 0;
    while (std::fread(pixels.data(), 1, pixels.size(), in) == pixels.size()) frame(k++, pixels.data());
    EXPECT_EQ(::pclose(in), 0);
}

// ffprobe's view of the streams: one map of fields a stream.
std::vector<std::map<std::string, std::string>> probe(const ScratchDir& dir, const std::string& file) {
    std::string out = (dir / "probe.txt").string();
    shell("ffprobe -v error -show_streams -of flat " + shellQuoted((dir / file).string()) + " >" + shellQuoted(out));
    std::vector<std::map<std::string, std::string>> streams;
    auto bytes = readBytes(out);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(in, line);) {
        // streams.stream.N.key="value"
        const std::string prefix = "streams.stream.";
        // True only for a line that starts with the prefix; others are passed over.
        if (line.rfind(prefix, 0) != 0) continue;
        // For streams.stream.0.codec_type="video" the prefix is 15 characters, the dot after the
        // number is at 16 and the equals sign at 27: stream 0, key codec_type. A key with dots of
        // its own is kept whole, since only the first dot after the prefix ends the number.
        size_t dot = line.find('.', prefix.size()), eq = line.find('=');
        if (dot == std::string::npos || eq == std::string::npos) continue;
        size_t n = std::stoul(line.substr(prefix.size(), dot - prefix.size()));
        std::string value = line.substr(eq + 1);
        // Text values come in quotes and numbers such as the width come bare; both end up without
        // quotes.
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        if (streams.size() <= n) streams.resize(n + 1);
        streams[n][line.substr(dot + 1, eq - dot - 1)] = value;
    }
    return streams;
}

// Likeness of two byte arrays of length n in decibels, higher being closer. Equal arrays would
// divide by zero and give 99 instead. The limit of 30 used below means a typical error of about 8
// steps in 255: a mean square of 64 gives 30.07.
double psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += double(a[i] - b[i]) * double(a[i] - b[i]);
    double mse = sum / double(n);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The sample that plays at the start of retrace n.
int64_t sampleAtRetrace(int64_t n) { return n * kVgaDen * 44100 / kVgaNum; }

// Sets only the path and leaves the other settings at their defaults. On failure the pointer is
// empty and error says why.
std::unique_ptr<Recorder> openRecorder(const std::string& path, std::string& error) {
    host::RecordSettings s;
    s.path = path;
    return Recorder::open(s, error);
}

// A made-up run of 140 retraces: red, then green from retrace 70 on, with a
// click in the sound at the very sample where the green frame starts.
void recordRedGreen(Recorder& r, int64_t clickAt) {
    std::vector<uint8_t> pixels(64000), dac(768, 0);
    dac[3] = 63;  // colour 1 red
    dac[7] = 63;  // colour 2 green
    std::vector<uint8_t> text(4000, 0);
    int64_t played = 0;
    for (int64_t n = 1; n <= 140; ++n) {
        int64_t upTo = sampleAtRetrace(n);
        std::vector<int16_t> s(size_t(upTo - played), 0);
        for (int64_t k = played; k < upTo; ++k)
            if (k >= clickAt && k < clickAt + 8) s[size_t(k - played)] = 20000;
        r.audio(s.data(), s.size());
        played = upTo;
        std::fill(pixels.begin(), pixels.end(), uint8_t(n < 70 ? 1 : 2));
        pc::FrameView f;
        f.retrace = uint64_t(n);
        f.time = pc::Vga::retraceStart(uint64_t(n));
        f.mode = pc::videoMode::kGraphics;
        f.pixels = pixels.data();
        f.dac = dac.data();
        f.text = text.data();
        r.frame(f, n < 70 ? 1 : 2);
    }
}

// Each test gets a scratch folder of its own, and is skipped instead of failed where the tools
// that read the recordings are absent.
class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    }
    ScratchDir dir_;
};

TEST_F(Recording, PictureAndSoundStayInStepToTheSample) {
    // 70 x 1796 x 44100 / 125875, rounded down, is 44045. That is the first sample of the chunk
    // sent with retrace 71, right after the first green frame.
    const int64_t click = sampleAtRetrace(70);
    for (std::string file : {"sync.mkv", "sync.mp4"}) {
        SCOPED_TRACE(file);
        bool lossless = Recorder::kindFor(file) == Recorder::Kind::Lossless;
        std::string error;
        auto r = openRecorder((dir_ / file).string(), error);
        ASSERT_TRUE(r) << error;
        recordRedGreen(*r, click);
        ASSERT_TRUE(r->finish(error)) << error;
        EXPECT_EQ(r->frames(), 141);  // retrace 0 (the first picture) to 140

        Decoded d = decode(dir_, file);
        ASSERT_EQ(d.frames(), 141u);
        auto colourAt = [&](size_t frame) {
            // The pixel at the middle of the frame, row 400 and column 640, well away from the
            // edges.
            const uint8_t* p = d.frame(frame) + (size_t(kH / 2) * kW + kW / 2) * 3;
            return std::vector<int>{p[0], p[1], p[2]};
        };
        int tolerance = lossless ? 0 : 12;
        // Frames 69 and 70 stand on the two sides of the change, so a picture one frame early or
        // late fails. Frame 0 was never sent: it must show the first picture that was.
        for (auto [frame, red] : {std::pair{0, true}, {69, true}, {70, false}, {140, false}}) {
            auto c = colourAt(size_t(frame));
            EXPECT_NEAR(c[0], red ? 255 : 0, tolerance) << "frame " << frame;
            EXPECT_NEAR(c[1], red ? 0 : 255, tolerance) << "frame " << frame;
            EXPECT_NEAR(c[2], 0, tolerance) << "frame " << frame;
        }
        // The sound runs to the end of the last frame, the click where green starts.
        int64_t length = (int64_t(141) * kVgaDen * 44100 + kVgaNum / 2) / kVgaNum;
        // The index of the first of the loudest samples; used for the lossy file, where silence
        // need not decode to exact zeros.
        int64_t loudest = 0;
        for (size_t i = 0; i < d.audio.size(); ++i)
            if (std::abs(d.audio[i]) > std::abs(d.audio[size_t(loudest)])) loudest = int64_t(i);
        if (lossless) {
            // 141 frames last 88721 samples, but recordRedGreen sends only the 88091 before
            // retrace 140. The recorder has to add the other 630.
            EXPECT_EQ(int64_t(d.audio.size()), length);
            size_t first = 0;
            while (first < d.audio.size() && d.audio[first] == 0) ++first;
            EXPECT_EQ(int64_t(first), click);
        } else {
            // AAC codes sound in blocks of 1024 samples, so the length may be off by one block.
            // The coding also blurs the click, hence the search near its middle, 4 samples in.
            EXPECT_NEAR(double(d.audio.size()), double(length), 1024);
            EXPECT_NEAR(double(loudest), double(click + 4), 16);
        }
    }
}

// A picture in the middle of a frame `width` wide, black bars beside it.
host::ScreenImage inFrame(const host::ScreenImage& picture, int width) {
    if (picture.width == width) return picture;
    host::ScreenImage framed;
    framed.width = width;
    framed.height = picture.height;
    framed.rgb.assign(size_t(width) * picture.height * 3, 0);
    const int left = (width - picture.width) / 2;
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(framed.rgb.data() + (size_t(y) * width + left) * 3,
                    picture.rgb.data() + size_t(y) * picture.width * 3, size_t(picture.width) * 3);
    return framed;
}

// The picture that frame k of a recording at fpsNum / fpsDen shows: the
// retrace on screen at its time (the first retrace for frame 0), enlarged
// nearest into a picture `pictureWidth` wide in the middle of the frame.
host::ScreenImage expectedFrame(const ReferenceRun& ref, int64_t k, int64_t fpsNum, int64_t fpsDen, int width,
                                int height, int pictureWidth) {
    const uint64_t shown = uint64_t(k * fpsDen * kVgaNum / (fpsNum * kVgaDen));
    return inFrame(
        enlarge(pictureAt(ref, std::min(std::max<uint64_t>(shown, 1), ref.lastRetrace + 1)), pictureWidth, height),
        width);
}

// The first frame of a recording at fpsNum / fpsDen whose time is at or after
// the start of retrace n (from the recording's first): the frames up to the
// end of retraces 0 to n - 1.
int64_t firstFrameFrom(int64_t n, int64_t fpsNum, int64_t fpsDen) {
    return (n * kVgaDen * fpsNum + kVgaNum * fpsDen - 1) / (kVgaNum * fpsDen);
}

// Every frame of a recording against the reference run's picture at its time
// (expectedFrame): exactly in a lossless file, above 30 dB of PSNR in a
// compressed one, up to the first that fails. Gives the frames the file has.
int64_t expectTheRunsFrames(const ScratchDir& dir, const std::string& file, const ReferenceRun& ref, int64_t fpsNum,
                            int64_t fpsDen, int width, int height, int pictureWidth) {
    const bool lossless = Recorder::kindFor(file) == Recorder::Kind::Lossless;
    int64_t seen = 0;
    forEachFrame(dir, file, width, height, [&](size_t k, const uint8_t* got) {
        ++seen;
        if (::testing::Test::HasFailure()) return;
        auto want = expectedFrame(ref, int64_t(k), fpsNum, fpsDen, width, height, pictureWidth);
        if (lossless) ASSERT_TRUE(std::memcmp(got, want.rgb.data(), want.rgb.size()) == 0) << "frame " << k;
        else ASSERT_GT(psnr(got, want.rgb.data(), want.rgb.size()), 30.0) << "frame " << k;
    });
    return seen;
}

// The run as headless shows it, in each kind of file by default and at the
// video sites' sizes: the fields ffprobe reads, and every frame against the
// run's own (exactly in the lossless files).
TEST_F(Recording, RecordsTheRunAsHeadlessShowsIt) {
    // The fatal error screen with its blinking cursor, then the restart.
    auto ref = referenceRun({"--xms-kb", "0"}, "@1:Enter");
    ASSERT_EQ(ref.status, 76);
    const int64_t retraces = int64_t(ref.lastRetrace) + 2;  // retrace 0 to the end screen after the last one
    struct Case {
        const char* file;
        const char* options;
        int width, height, pictureWidth;
        const char* sar;
        const char* dar;
        int64_t fpsNum, fpsDen;
        const char* video;
        const char* audio;
        const char* rateHz;
        const char* channels;
    };
    const Case cases[] = {
        // The defaults: archives, video sites.
        {"run.mkv", "", 1280, 800, 1280, "5:6", "4:3", kVgaNum, kVgaDen, "ffv1", "flac", "44100", "1"},
        {"run.mp4", "", 1440, 1080, 1440, "1:1", "4:3", 60, 1, "h264", "aac", "48000", "2"},
        // Every row and column of the VGA's picture 5 or 6 rows tall, 4 or 5 wide, sharp.
        {"square.mkv", "--record-size 1440x1080 --fps 60", 1440, 1080, 1440, "1:1", "4:3", 60, 1, "ffv1", "flac",
         "44100", "1"},
        // The 4:3 picture in the middle of 16:9, black bars beside it.
        {"wide.mkv", "--record-size 1920x1080 --fps 12", 1920, 1080, 1440, "1:1", "16:9", 12, 1, "ffv1", "flac",
         "44100", "1"},
        {"wide.mov", "--record-size 1920x1080 --fps 12", 1920, 1080, 1440, "1:1", "16:9", 12, 1, "h264", "aac", "48000",
         "2"},
    };
    std::string lum = lumorixInScratch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const bool lossless = Recorder::kindFor(c.file) == Recorder::Kind::Lossless;
        int status = shell("cd " + shellQuoted(dir_.path()) + " && " + childEnvironment(dir_) + lum + " --record " +
                           c.file + " " + c.options + " --xms-kb 0 --keys @1:Enter >out 2>err </dev/null");
        auto err = readBytes(dir_ / "err");
        ASSERT_EQ(status, 76) << std::string(err.begin(), err.end());
        EXPECT_NE(std::string(err.begin(), err.end()).find("lumorix: recorded"), std::string::npos);

        auto streams = probe(dir_, c.file);
        ASSERT_EQ(streams.size(), 2u);
        auto& v = streams[0]["codec_type"] == "video" ? streams[0] : streams[1];
        auto& a = streams[0]["codec_type"] == "video" ? streams[1] : streams[0];
        EXPECT_EQ(v["codec_type"], "video");
        EXPECT_EQ(a["codec_type"], "audio");
        EXPECT_EQ(v["codec_name"], c.video);
        EXPECT_EQ(a["codec_name"], c.audio);
        EXPECT_EQ(v["width"], std::to_string(c.width));
        EXPECT_EQ(v["height"], std::to_string(c.height));
        EXPECT_EQ(v["sample_aspect_ratio"], c.sar);
        EXPECT_EQ(v["display_aspect_ratio"], c.dar);
        EXPECT_EQ(a["sample_rate"], c.rateHz);
        EXPECT_EQ(a["channels"], c.channels);
        // Frames up to the end of the last retrace.
        const int64_t frames = firstFrameFrom(retraces, c.fpsNum, c.fpsDen);
        if (!lossless) {
            // Matroska keeps a frame's duration in nanoseconds, which ffprobe
            // turns into a rate of its own.
            EXPECT_EQ(v["r_frame_rate"], std::to_string(c.fpsNum) + "/" + std::to_string(c.fpsDen));
            EXPECT_EQ(v["profile"], "High");
            EXPECT_EQ(a["profile"], "LC");
            EXPECT_EQ(v["color_space"], "bt709");
            EXPECT_EQ(v["nb_frames"], std::to_string(frames));
            double want = double(frames) * double(c.fpsDen) / double(c.fpsNum);
            EXPECT_NEAR(std::stod(v["duration"]), want, 1e-3);
            EXPECT_NEAR(std::stod(a["duration"]), want, 0.03);
        }
        EXPECT_EQ(expectTheRunsFrames(dir_, c.file, ref, c.fpsNum, c.fpsDen, c.width, c.height, c.pictureWidth),
                  frames);
    }
}

TEST_F(Recording, AFileThatCannotBeMadeIsABadRequest) {
    int status =
        shell("cd " + shellQuoted(dir_.path()) + " && " + childEnvironment(dir_) + lumorixInScratch() + " --record " +
              shellQuoted((dir_ / "missing" / "x.mp4").string()) + " --xms-kb 0 --keys Enter >" +
              shellQuoted((dir_ / "out").string()) + " 2>" + shellQuoted((dir_ / "err").string()) + " </dev/null");
    EXPECT_EQ(status, 2);
    auto err = readBytes(dir_ / "err");
    std::string text(err.begin(), err.end());
    EXPECT_NE(text.find("cannot record to"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

// The top-level boxes of an MP4 or QuickTime file in file order, as ffprobe's
// demuxer reads them.
std::vector<std::string> topLevelBoxes(const ScratchDir& dir, const std::string& file) {
    std::string out = (dir / "trace.txt").string();
    // The box list is part of ffprobe's trace log, which goes to standard error; its normal output
    // is dropped.
    shell("ffprobe -v trace " + shellQuoted((dir / file).string()) + " >/dev/null 2>" + shellQuoted(out));
    auto bytes = readBytes(out);
    std::string trace(bytes.begin(), bytes.end());
    std::vector<std::string> boxes;
    const std::regex box("type:'(....)' parent:'root'");
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), box); it != std::sregex_iterator(); ++it)
        boxes.push_back((*it)[1]);
    return boxes;
}

// A recording command in the scratch folder, with a home of its own; its
// status, with standard error kept.
int record(const ScratchDir& dir, const std::string& args) {
    return shell("cd " + shellQuoted(dir.path()) + " && " + childEnvironment(dir) + lumorixInScratch() + " " + args +
                 " >out 2>err </dev/null");
}

// A file of the scratch folder as a string. record() overwrites "out" and "err" each time, so this
// gives the messages of the latest run.
std::string text(const ScratchDir& dir, const std::string& name) {
    auto b = readBytes(dir / name);
    return std::string(b.begin(), b.end());
}

// Either rate in either kind of file: at 60 frames a second frame k shows the
// retrace on screen at k / 60 s, at the VGA's rate frame n retrace n; the file
// lasts to the end of the last retrace's frame.
TEST_F(Recording, EitherRateInEitherKindOfFile) {
    auto ref = referenceRun({"--xms-kb", "0"}, "@1:Enter");
    ASSERT_EQ(ref.status, 76);
    const int64_t retraces = int64_t(ref.lastRetrace) + 2;  // retrace 0 to the end screen
    struct Case {
        const char* file;
        const char* options;
        int64_t fpsNum, fpsDen;
    };
    const Case cases[] = {
        {"run60.mkv", "--fps 60", 60, 1},
        {"runvga.mp4", "--fps vga --record-size 1280x800", kVgaNum, kVgaDen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(record(dir_, "--record " + std::string(c.file) + " " + c.options + " --xms-kb 0 --keys @1:Enter"), 76)
            << text(dir_, "err");
        auto streams = probe(dir_, c.file);
        ASSERT_EQ(streams.size(), 2u);
        auto& v = streams[0]["codec_type"] == "video" ? streams[0] : streams[1];
        EXPECT_EQ(v["r_frame_rate"], std::to_string(c.fpsNum) + "/" + std::to_string(c.fpsDen));
        const int64_t frames = firstFrameFrom(retraces, c.fpsNum, c.fpsDen);
        const bool lossless = Recorder::kindFor(c.file) == Recorder::Kind::Lossless;
        if (!lossless) {
            EXPECT_EQ(v["nb_frames"], std::to_string(frames));
            EXPECT_NEAR(std::stod(v["duration"]), double(frames * c.fpsDen) / double(c.fpsNum), 1e-4);
        }
        EXPECT_EQ(expectTheRunsFrames(dir_, c.file, ref, c.fpsNum, c.fpsDen, kW, kH, kW), frames);
    }
}

TEST_F(Recording, EverySizeWithTheIndexAtTheFront) {
    auto ref = referenceRun({"--xms-kb", "0"}, "@0.5:Enter");
    struct Case {
        const char* file;
        const char* size;
        int w, h, pictureWidth;
        const char* sar;
        const char* dar;
    };
    const Case cases[] = {
        {"sq.mp4", "1600x1200", 1600, 1200, 1600, "1:1", "4:3"},
        {"sq.mov", "960x720", 960, 720, 960, "1:1", "4:3"},
        {"sq.mp4", "1280x800", 1280, 800, 1280, "5:6", "4:3"},
        {"sq.mp4", "2880x2160", 2880, 2160, 2880, "1:1", "4:3"},
        {"sq.mov", "3840x2160", 3840, 2160, 2880, "1:1", "16:9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.size);
        ASSERT_EQ(record(dir_, "--record " + std::string(c.file) + " --record-size " + c.size +
                                   " --fps vga --record-quality fast --xms-kb 0 --keys @0.5:Enter"),
                  76)
            << text(dir_, "err");
        auto boxes = topLevelBoxes(dir_, c.file);
        auto moov = std::find(boxes.begin(), boxes.end(), "moov"), mdat = std::find(boxes.begin(), boxes.end(), "mdat");
        ASSERT_NE(moov, boxes.end());
        ASSERT_NE(mdat, boxes.end());
        EXPECT_LT(moov, mdat) << "the index is not at the front";
        auto streams = probe(dir_, c.file);
        ASSERT_EQ(streams.size(), 2u);
        auto& v = streams[0]["codec_type"] == "video" ? streams[0] : streams[1];
        EXPECT_EQ(v["width"], std::to_string(c.w));
        EXPECT_EQ(v["height"], std::to_string(c.h));
        EXPECT_EQ(v["sample_aspect_ratio"], c.sar);
        EXPECT_EQ(v["display_aspect_ratio"], c.dar);
        size_t frames = 0;
        forEachFrame(dir_, c.file, c.w, c.h, [&](size_t k, const uint8_t* got) {
            if (++frames != 11) return;
            auto want = expectedFrame(ref, int64_t(k), kVgaNum, kVgaDen, c.w, c.h, c.pictureWidth);
            EXPECT_GT(psnr(got, want.rgb.data(), want.rgb.size()), 30.0);
        });
        EXPECT_GT(frames, 10u);
    }
}

TEST_F(Recording, ANameItDoesNotWriteIsABadRequestListingThoseItDoes) {
    // The last two have no extension at all; "mp4" without a dot must not pass for one.
    for (std::string file : {"x.avi", "y.webm", "noextension", "mp4"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(record(dir_, "--record " + file + " --xms-kb 0 --keys Enter"), 2);
        std::string err = text(dir_, "err");
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        for (const char* ext : {".mp4", ".mov", ".mkv"}) EXPECT_NE(err.find(ext), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(dir_ / file));
    }
}

TEST_F(Recording, WithoutAKeyScriptItTypesEnterAndShowsHowFarItIs) {
    // Enter at the first key wait: here the fatal error screen's, which restarts.
    ASSERT_EQ(record(dir_, "--record e.mp4 --xms-kb 0"), 76) << text(dir_, "err");
    EXPECT_NE(text(dir_, "err").find("typing Enter"), std::string::npos) << text(dir_, "err");
    // Progress (every 10 s of the show when standard error is no terminal) says
    // the total and the time left.
    ASSERT_EQ(record(dir_, "--record p.mp4 --record-quality fast --xms-kb 0 --keys @25:Enter"), 76)
        << text(dir_, "err");
    std::string err = text(dir_, "err");
    EXPECT_TRUE(
        std::regex_search(err, std::regex("recording p\\.mp4: 0:10 of 0:25, [0-9.]+x real time, 0:[0-9]{2} left\n")))
        << err;
}

// --volume scales the recording's sound; the WAV file keeps what the card
// played. Both start where the run is shown from.
TEST_F(Recording, VolumeScalesTheSoundFromTheStartPoint) {
    show_fixture::writeShow(dir_ / "show", true);
    const std::string run = " --dir show --keys Enter --start-at 1.5 --end-at 3";
    ASSERT_EQ(record(dir_, "--record v.mkv --volume 50" + run), 0) << text(dir_, "err");
    ASSERT_EQ(record(dir_, "--headless --wav w.wav" + run), 0) << text(dir_, "err");
    Decoded d = decode(dir_, "v.mkv");
    auto wav = readBytes(dir_ / "w.wav");
    ASSERT_GT(wav.size(), 44u);
    const std::vector<int16_t> played = wavSamples(wav);
    size_t n = played.size();
    // From the sample at the start of the retrace on screen at 1.5 s to the one
    // before the first retrace from 3 s on; the file's sound goes on (silent) to
    // the end of its last frame.
    auto sampleAt = [](uint64_t retrace) {
        return (uint64_t(pc::Vga::retraceStart(retrace)) * 44100 + 999999999) / 1000000000;
    };
    uint64_t first = pc::Vga::frameAt(1500 * pc::kNsPerMs), end = pc::Vga::frameAt(3 * pc::kNsPerSecond) + 1;
    EXPECT_EQ(n, sampleAt(end) - sampleAt(first));
    ASSERT_GE(d.audio.size(), n);
    size_t loud = 0;
    for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(d.audio[i], int16_t(played[i] * 50 / 100)) << "sample " << i;
        loud += std::abs(played[i]) > 1000;
    }
    EXPECT_GT(loud, n / 10);
}

}  // namespace

namespace {

// ---- Loudness ----

// A sine of amplitude -20 dBFS reads -23 LUFS in one channel (BS.1770's
// reference: a full-scale sine at 1 kHz is -3.01 LUFS), 3 dB more when the
// same sound plays in two; its true peak is its amplitude.
TEST(LoudnessMeter, ReadsASineAsBs1770Does) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        host::LoudnessMeter meter(48000, channels);
        std::vector<int16_t> sine(48000 * 10);
        const double amplitude = 32768 * std::pow(10.0, -20.0 / 20);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * 997 * double(i) / 48000)));
        meter.audio(sine.data(), sine.size());
        EXPECT_NEAR(meter.integratedLufs(), channels == 1 ? -23.0 : -20.0, 0.05);
        EXPECT_NEAR(meter.truePeakDbtp(), -20.0, 0.05);
    }
    host::LoudnessMeter silent(48000, 2);
    std::vector<int16_t> nothing(48000, 0);
    silent.audio(nothing.data(), nothing.size());
    EXPECT_TRUE(std::isinf(silent.integratedLufs()));
}

TEST(LoudnessMeter, TheGainReachesTheTargetButNeverPutsThePeakOverTheCeiling) {
    struct Case {
        double lufs, peak, target, ceiling, gain;
    };
    const Case cases[] = {
        {-20, -10, -14, -1, 6},      // up to the target
        {-10, -2, -14, -1, -4},      // down to it
        {-16, -0.5, -14, -1, -0.5},  // the peak would pass the ceiling: only down to it
        {-13.4, -0.8, -14, -1.5, -0.7}, {-INFINITY, -INFINITY, -14, -1, 0},  // silence stays as it is
    };
    for (const Case& c : cases)
        EXPECT_NEAR(host::loudnessGainDb(c.lufs, c.peak, c.target, c.ceiling), c.gain, 1e-9)
            << c.lufs << " LUFS, peak " << c.peak;
}

// ffmpeg's ebur128 filter on a file's sound: its integrated loudness and true
// peak.
struct Measured {
    double lufs = 0, peak = 0;
};
Measured measureLoudness(const ScratchDir& dir, const std::string& file) {
    std::string out = (dir / "ebur128.txt").string();
    shell("ffmpeg -nostdin -hide_banner -i " + shellQuoted((dir / file).string()) +
          " -map 0:a -af ebur128=peak=true -f null - 2>" + shellQuoted(out));
    auto bytes = readBytes(out);
    std::string text(bytes.begin(), bytes.end());
    Measured m;
    std::smatch match;
    std::string summary = text.substr(text.rfind("Summary:") == std::string::npos ? 0 : text.rfind("Summary:"));
    if (std::regex_search(summary, match, std::regex("I: +(-?[0-9.]+) LUFS"))) m.lufs = std::stod(match[1]);
    if (std::regex_search(summary, match, std::regex("Peak: +(-?[0-9.]+) dBFS"))) m.peak = std::stod(match[1]);
    return m;
}

// The sound of a recording is brought to the loudness asked for, its true peak
// at most -1 dBTP, by a pure gain: the WAV of the same run keeps the card's
// own level.
TEST_F(Recording, TheSoundIsBroughtToItsLoudnessByAGain) {
    show_fixture::writeShow(dir_ / "show", true);
    // A picture a second: the sound is what counts here. AAC's quick coder
    // reads this tiny show's odd sound (a level far off the middle) a dB
    // louder than it is: the good one.
    const std::string run = " --dir show --keys Enter --end-at 40 --fps 1 --record-size 960x720";
    struct Case {
        const char* file;
        const char* options;
        double target;
    };
    const Case cases[] = {
        {"l14.mp4", "", -14},
        {"l20.mov", " --loudness -20", -20},
        {"l18.mkv", " --loudness -18 --wav w.wav", -18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(record(dir_, "--record " + std::string(c.file) + c.options + run), 0) << text(dir_, "err");
        std::string err = text(dir_, "err");
        std::smatch note;
        ASSERT_TRUE(std::regex_search(err, note,
                                      std::regex("lumorix: sound at (-[0-9.]+) LUFS, true peak (-?[0-9.]+) "
                                                 "dBTP: recorded ([-+][0-9.]+) dB, at (-[0-9.]+) LUFS\n")))
            << err;
        Measured m = measureLoudness(dir_, c.file);
        EXPECT_LE(m.peak, -1.0);
        // At the target, or under it where its peak would have passed -1 dBTP.
        if (std::stod(note[4]) > c.target - 0.05) EXPECT_NEAR(m.lufs, c.target, 0.5);
        else EXPECT_GT(m.peak, -2.0) << "less gain than the peak allowed";
        EXPECT_NEAR(m.lufs, std::stod(note[4]), 0.3);
    }
    // In the lossless file each sample is the card's times one gain, rounded;
    // the WAV is the card's.
    std::vector<int16_t> flac = decodeSound(dir_, "l18.mkv");
    auto wav = readBytes(dir_ / "w.wav");
    ASSERT_GT(wav.size(), 44u);
    const std::vector<int16_t> played = wavSamples(wav);
    const size_t n = played.size();
    ASSERT_GE(flac.size(), n);
    ASSERT_EQ(record(dir_, "--headless --wav plain.wav" + run), 0) << text(dir_, "err");
    EXPECT_EQ(readBytes(dir_ / "plain.wav"), wav);
    double cross = 0, power = 0;
    for (size_t i = 0; i < n; ++i) {
        cross += double(played[i]) * flac[i];
        power += double(played[i]) * played[i];
    }
    ASSERT_GT(power, 0);
    const double gain = cross / power;
    size_t off = 0;
    for (size_t i = 0; i < n; ++i) off += std::abs(flac[i] - played[i] * gain) > 1.01;
    EXPECT_EQ(off, 0u) << "gain " << gain;
    EXPECT_NE(gain, 1.0);
}

// --volume scales a recording's sound with the loudness off; with it on, the
// loudness decides.
TEST_F(Recording, VolumeCountsOnlyWithTheLoudnessOff) {
    show_fixture::writeShow(dir_ / "show", true);
    const std::string run = " --dir show --keys Enter --end-at 20 --fps 1 --record-size 960x720";
    ASSERT_EQ(record(dir_, "--record a.mp4 --volume 30" + run), 0) << text(dir_, "err");
    ASSERT_EQ(record(dir_, "--record b.mp4" + run), 0) << text(dir_, "err");
    ASSERT_EQ(record(dir_, "--record c.mp4 --loudness off" + run), 0) << text(dir_, "err");
    ASSERT_EQ(record(dir_, "--record d.mp4 --loudness off --volume 30" + run), 0) << text(dir_, "err");
    EXPECT_NEAR(measureLoudness(dir_, "a.mp4").lufs, measureLoudness(dir_, "b.mp4").lufs, 0.1);
    // 30 % is some 10.5 dB less.
    EXPECT_GT(measureLoudness(dir_, "c.mp4").lufs - measureLoudness(dir_, "d.mp4").lufs, 9.5);
}

// ---- Chapters, posters ----

// The tiny show's survey: its chapters and end.
host::Survey surveyOf(const std::vector<std::string>& args) {
    std::string error;
    auto o = host::parseOptions(args, error);
    EXPECT_TRUE(o) << error;
    auto s = host::RunSession::open(*o, error);
    EXPECT_TRUE(s) << error;
    return s->survey();
}

// ffprobe's chapters: title and start in seconds.
std::vector<std::pair<std::string, double>> chaptersOf(const ScratchDir& dir, const std::string& file) {
    std::string out = (dir / "chapters.txt").string();
    shell("ffprobe -v error -show_chapters -of compact=p=0:nk=0 " + shellQuoted((dir / file).string()) + " >" +
          shellQuoted(out));
    auto bytes = readBytes(out);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::vector<std::pair<std::string, double>> chapters;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, std::regex("start_time=([0-9.]+)\\|.*tag:title=(.*)$")))
            chapters.push_back({m[2], std::stod(m[1])});
    }
    return chapters;
}

// Marks in the file and lines of text for the opening, each scene and the
// credits, where the file first shows each one's first retrace; the first
// at 0, so that the marks cover the file. A recording of a stretch of the
// show has the chapters within it.
TEST_F(Recording, ChaptersInTheFileAndAsText) {
    show_fixture::writeShow(dir_ / "show", true);
    const host::Survey survey = surveyOf({"--dir", (dir_ / "show").string(), "--keys", "Enter"});
    ASSERT_EQ(survey.chapters.size(), 10u);
    const std::vector<std::string> titles = {"Opening", "Scene 1", "Scene 2", "Scene 3", "Scene 4",
                                             "Scene 5", "Scene 6", "Scene 7", "Scene 8", "Credits"};
    struct Case {
        const char* file;
        const char* options;
        size_t first, count;  // the show's chapters in the file
        int64_t fpsNum, fpsDen;
        double tolerance;  // MP4 keeps milliseconds
    };
    // Two pictures a second, and the VGA's rate for the part: the marks are
    // at the first frame that shows each chapter, whatever the rate.
    const Case cases[] = {
        {"c.mp4", "", 0, 10, 2, 1, 1e-3},
        {"c.mkv", "", 0, 10, 2, 1, 1e-6},
        {"part.mov", " --start-at scene:3 --end-at scene:5", 3, 2, kVgaNum, kVgaDen, 1e-3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(record(dir_, "--record " + std::string(c.file) + c.options +
                                   " --dir show --keys Enter --record-quality fast --record-size 960x720 --fps " +
                                   (c.fpsDen == 1 ? std::to_string(c.fpsNum) : "vga") + " --chapters-text c.txt"),
                  0)
            << text(dir_, "err");
        auto chapters = chaptersOf(dir_, c.file);
        ASSERT_EQ(chapters.size(), c.count);
        const uint64_t start = c.first ? survey.chapters[c.first].retrace : 0;
        std::string lines;
        for (size_t i = 0; i < c.count; ++i) {
            const host::Chapter& shown = survey.chapters[c.first + i];
            // The first frame that shows the chapter's first retrace.
            const int64_t frame = firstFrameFrom(int64_t(shown.retrace - start), c.fpsNum, c.fpsDen);
            const double at = i == 0 ? 0 : double(frame) * double(c.fpsDen) / double(c.fpsNum);
            EXPECT_EQ(chapters[i].first, titles[c.first + i]);
            EXPECT_NEAR(chapters[i].second, at, c.tolerance) << titles[c.first + i];
            lines += host::clockText(pc::Nanoseconds(at * 1e9)) + " " + titles[c.first + i] + "\n";
        }
        EXPECT_EQ(text(dir_, "c.txt"), lines);
        EXPECT_EQ(text(dir_, "c.txt").rfind("0:00 ", 0), 0u);
    }
}

// The poster is the frame of its moment as the recording shows it: by default
// 6 s into scene 1, at the recording's size (5:6 pixels made square).
TEST_F(Recording, APosterOfOneMomentAtTheRecordingsSize) {
    show_fixture::writeShow(dir_ / "show", true);
    const std::vector<std::string> show{"--dir", (dir_ / "show").string()};
    const host::Survey survey = surveyOf({"--dir", (dir_ / "show").string(), "--keys", "Enter"});
    ASSERT_GE(survey.chapters.size(), 3u);
    const uint64_t sceneOne = pc::Vga::frameAt(survey.chapters[1].time + 6 * pc::kNsPerSecond);
    struct Case {
        const char* file;
        const char* options;
        uint64_t retrace;
        int width, height, pictureWidth;
    };
    const Case cases[] = {
        {"p.mp4", "", sceneOne, 1440, 1080, 1440},
        {"p.mkv", " --poster-at 2.5", pc::Vga::frameAt(2500 * pc::kNsPerMs), 1280, 960, 1280},
        {"w.mp4", " --record-size 1920x1080 --poster-at scene:2", survey.chapters[2].retrace, 1920, 1080, 1440},
    };
    auto ref = referenceRun({"--dir", (dir_ / "show").string(), "--end-at",
                             std::to_string(survey.chapters[3].time / pc::kNsPerMs / 1000.0)},
                            "Enter");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove(dir_ / "poster.png");
        ASSERT_EQ(
            record(dir_, "--record " + std::string(c.file) + c.options +
                             " --dir show --keys Enter --end-at 50 --fps 1 --record-quality fast --poster poster.png"),
            0)
            << text(dir_, "err");
        host::ScreenImage poster;
        ASSERT_TRUE(readPng(dir_ / "poster.png", poster));
        EXPECT_EQ(poster.width, c.width);
        EXPECT_EQ(poster.height, c.height);
        // The picture of that retrace, bars beside it.
        EXPECT_TRUE(poster.rgb == inFrame(enlarge(pictureAt(ref, c.retrace), c.pictureWidth, c.height), c.width).rgb);
    }
    // A poster that may not be written is refused before the recording.
    fs::create_directories(dir_ / "folder.png");
    EXPECT_EQ(record(dir_, "--record x.mp4 --dir show --keys Enter --poster folder.png"), 2);
    EXPECT_FALSE(fs::exists(dir_ / "x.mp4"));
}

}  // namespace
