// Recordings: what ffprobe finds in the file, and frames and sound decoded back
// by ffmpeg compared with what the run showed and played.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <tuple>

#include "host/record/recorder.h"
#include "pc/ports_and_modes.h"
#include "pc/vga.h"
#include "support/show_fixture.h"
#include "window_record_support.h"

namespace {

using namespace window_record_support;
using host::Recorder;

constexpr int kW = 1280, kH = 800;
constexpr int64_t kVgaNum = Recorder::kVgaRateNum, kVgaDen = Recorder::kVgaRateDen;

bool haveFfmpeg() { return haveCommand("ffmpeg") && haveCommand("ffprobe"); }

// Every video frame of a file as 8-bit RGB, and its sound as 16-bit samples.
struct Decoded {
    int width = kW, height = kH;
    std::vector<uint8_t> video;
    std::vector<int16_t> audio;
    size_t frameBytes() const { return size_t(width) * height * 3; }
    size_t frames() const { return video.size() / frameBytes(); }
    const uint8_t* frame(size_t i) const { return video.data() + i * frameBytes(); }
};

Decoded decode(const ScratchDir& dir, const std::string& file, int width = kW, int height = kH) {
    std::string in = shellQuoted((dir / file).string());
    Decoded d;
    d.width = width;
    d.height = height;
    EXPECT_EQ(
        shell("ffmpeg -nostdin -y -v error -i " + in + " -map 0:v -f rawvideo -pix_fmt rgb24 -fps_mode passthrough " +
              shellQuoted((dir / "video.raw").string())),
        0);
    EXPECT_EQ(shell("ffmpeg -nostdin -y -v error -i " + in + " -map 0:a -f s16le -ac 1 " +
                    shellQuoted((dir / "audio.raw").string())),
              0);
    d.video = readBytes(dir / "video.raw");
    auto a = readBytes(dir / "audio.raw");
    d.audio.resize(a.size() / 2);
    std::memcpy(d.audio.data(), a.data(), d.audio.size() * 2);
    return d;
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
        if (line.rfind(prefix, 0) != 0) continue;
        size_t dot = line.find('.', prefix.size()), eq = line.find('=');
        if (dot == std::string::npos || eq == std::string::npos) continue;
        size_t n = std::stoul(line.substr(prefix.size(), dot - prefix.size()));
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        if (streams.size() <= n) streams.resize(n + 1);
        streams[n][line.substr(dot + 1, eq - dot - 1)] = value;
    }
    return streams;
}

double psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += double(a[i] - b[i]) * double(a[i] - b[i]);
    double mse = sum / double(n);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The sample that plays at the start of retrace n.
int64_t sampleAtRetrace(int64_t n) { return n * kVgaDen * 44100 / kVgaNum; }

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

class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    }
    ScratchDir dir_;
};

TEST_F(Recording, PictureAndSoundStayInStepToTheSample) {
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
            const uint8_t* p = d.frame(frame) + (size_t(kH / 2) * kW + kW / 2) * 3;
            return std::vector<int>{p[0], p[1], p[2]};
        };
        int tolerance = lossless ? 0 : 12;
        for (auto [frame, red] : {std::pair{0, true}, {69, true}, {70, false}, {140, false}}) {
            auto c = colourAt(size_t(frame));
            EXPECT_NEAR(c[0], red ? 255 : 0, tolerance) << "frame " << frame;
            EXPECT_NEAR(c[1], red ? 0 : 255, tolerance) << "frame " << frame;
            EXPECT_NEAR(c[2], 0, tolerance) << "frame " << frame;
        }
        // The sound runs to the end of the last frame, the click where green starts.
        int64_t length = (int64_t(141) * kVgaDen * 44100 + kVgaNum / 2) / kVgaNum;
        int64_t loudest = 0;
        for (size_t i = 0; i < d.audio.size(); ++i)
            if (std::abs(d.audio[i]) > std::abs(d.audio[size_t(loudest)])) loudest = int64_t(i);
        if (lossless) {
            EXPECT_EQ(int64_t(d.audio.size()), length);
            size_t first = 0;
            while (first < d.audio.size() && d.audio[first] == 0) ++first;
            EXPECT_EQ(int64_t(first), click);
        } else {
            EXPECT_NEAR(double(d.audio.size()), double(length), 1024);
            EXPECT_NEAR(double(loudest), double(click + 4), 16);
        }
    }
}

TEST_F(Recording, RecordsTheRunAsHeadlessShowsIt) {
    // The fatal error screen with its blinking cursor, then the restart.
    auto ref = referenceRun({"--xms-kb", "0"}, "@1:Enter");
    ASSERT_EQ(ref.status, 76);
    const size_t frames = ref.lastRetrace + 2;  // retrace 0 to the end screen after the last one
    std::string lum = lumorixInScratch();
    for (std::string file : {"run.mkv", "run.mp4"}) {
        SCOPED_TRACE(file);
        int status = shell("cd " + shellQuoted(dir_.path()) + " && " + childEnvironment(dir_) + lum + " --record " +
                           file + " --xms-kb 0 --keys @1:Enter >out 2>err </dev/null");
        auto err = readBytes(dir_ / "err");
        ASSERT_EQ(status, 76) << std::string(err.begin(), err.end());
        EXPECT_NE(std::string(err.begin(), err.end()).find("lumorix: recorded"), std::string::npos);

        auto streams = probe(dir_, file);
        ASSERT_EQ(streams.size(), 2u);
        auto& v = streams[0]["codec_type"] == "video" ? streams[0] : streams[1];
        auto& a = streams[0]["codec_type"] == "video" ? streams[1] : streams[0];
        EXPECT_EQ(v["codec_type"], "video");
        EXPECT_EQ(a["codec_type"], "audio");
        EXPECT_EQ(v["width"], "1280");
        EXPECT_EQ(v["height"], "800");
        EXPECT_EQ(v["sample_aspect_ratio"], "5:6");
        EXPECT_EQ(v["display_aspect_ratio"], "4:3");
        EXPECT_EQ(a["sample_rate"], "44100");
        EXPECT_EQ(a["channels"], "1");
        if (file == "run.mp4") {
            EXPECT_EQ(v["codec_name"], "h264");
            EXPECT_EQ(a["codec_name"], "aac");
            EXPECT_EQ(v["r_frame_rate"], "125875/1796");
            EXPECT_EQ(v["avg_frame_rate"], "125875/1796");
            EXPECT_EQ(v["nb_frames"], std::to_string(frames));
            double want = double(frames) * kVgaDen / kVgaNum;
            EXPECT_NEAR(std::stod(v["duration"]), want, 1e-4);
            EXPECT_NEAR(std::stod(a["duration"]), want, 0.03);
        } else {
            EXPECT_EQ(v["codec_name"], "ffv1");
            EXPECT_EQ(a["codec_name"], "flac");
        }

        Decoded d = decode(dir_, file);
        ASSERT_EQ(d.frames(), frames);
        host::ScreenImage want;
        std::vector<uint8_t> wantFrom;
        for (size_t i = 0; i < frames; ++i) {
            auto picture = pictureAt(ref, std::max<uint64_t>(i, 1));
            if (picture.rgb != wantFrom) {
                want = enlarge(picture, kW, kH);
                wantFrom = picture.rgb;
            }
            if (file == "run.mkv") {
                ASSERT_TRUE(std::memcmp(d.frame(i), want.rgb.data(), d.frameBytes()) == 0) << "frame " << i;
            } else {
                ASSERT_GT(psnr(d.frame(i), want.rgb.data(), d.frameBytes()), 30.0) << "frame " << i;
            }
        }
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

std::string text(const ScratchDir& dir, const std::string& name) {
    auto b = readBytes(dir / name);
    return std::string(b.begin(), b.end());
}

// At 60 frames a second, frame k shows the retrace on screen at k / 60 s, and
// the file lasts to the end of the last retrace's frame.
TEST_F(Recording, SixtyFramesASecondShowTheScreenOnDisplayAtTheirTime) {
    auto ref = referenceRun({"--xms-kb", "0"}, "@1:Enter");
    ASSERT_EQ(ref.status, 76);
    const int64_t retraces = int64_t(ref.lastRetrace) + 2;  // retrace 0 to the end screen
    const int64_t frames = (retraces * kVgaDen * 60 + kVgaNum - 1) / kVgaNum;
    for (std::string file : {"run60.mp4", "run60.mkv"}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(record(dir_, "--record " + file + " --fps 60 --xms-kb 0 --keys @1:Enter"), 76) << text(dir_, "err");
        auto streams = probe(dir_, file);
        ASSERT_EQ(streams.size(), 2u);
        auto& v = streams[0]["codec_type"] == "video" ? streams[0] : streams[1];
        EXPECT_EQ(v["r_frame_rate"], "60/1");
        Decoded d = decode(dir_, file);
        ASSERT_EQ(int64_t(d.frames()), frames);
        if (file == "run60.mp4") {
            EXPECT_EQ(v["nb_frames"], std::to_string(frames));
            EXPECT_NEAR(std::stod(v["duration"]), double(frames) / 60, 1e-3);
            continue;
        }
        for (int64_t k = 0; k < frames; ++k) {
            uint64_t shown = uint64_t(k * kVgaNum / (60 * kVgaDen));
            auto want = enlarge(pictureAt(ref, std::max<uint64_t>(shown, 1)), kW, kH);
            ASSERT_TRUE(std::memcmp(d.frame(size_t(k)), want.rgb.data(), d.frameBytes()) == 0) << "frame " << k;
        }
    }
}

TEST_F(Recording, SquarePixelSizesWithTheIndexAtTheFront) {
    auto ref = referenceRun({"--xms-kb", "0"}, "@0.5:Enter");
    struct Case {
        const char* file;
        const char* size;
        int w, h;
    };
    const Case cases[] = {
        {"sq.mp4", "1600x1200", 1600, 1200}, {"sq.mov", "960x720", 960, 720}, {"sq.mp4", "1280x800", 1280, 800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.size);
        ASSERT_EQ(record(dir_, "--record " + std::string(c.file) + " --record-size " + c.size +
                                   " --xms-kb 0 --keys @0.5:Enter"),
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
        EXPECT_EQ(v["sample_aspect_ratio"], c.w == 1280 ? "5:6" : "1:1");
        EXPECT_EQ(v["display_aspect_ratio"], "4:3");
        Decoded d = decode(dir_, c.file, c.w, c.h);
        ASSERT_GT(d.frames(), 10u);
        auto want = enlarge(pictureAt(ref, 10), c.w, c.h);
        EXPECT_GT(psnr(d.frame(10), want.rgb.data(), d.frameBytes()), 30.0);
    }
}

TEST_F(Recording, ANameItDoesNotWriteIsABadRequestListingThoseItDoes) {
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
    size_t n = (wav.size() - 44) / 2;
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
        int16_t played = int16_t(wav[44 + 2 * i] | wav[45 + 2 * i] << 8);
        ASSERT_EQ(d.audio[i], int16_t(played * 50 / 100)) << "sample " << i;
        loud += std::abs(played) > 1000;
    }
    EXPECT_GT(loud, n / 10);
}

}  // namespace
