// A recording of a run: its frames as video, the sound card's output as the
// audio track, written with FFmpeg's libraries.
//
//   FILE.mkv        lossless: FFV1 (BGR0) and FLAC in Matroska, for exact
//                   frames (archives, tests)
//   FILE.mp4, .mov  H.264 (yuv420p, BT.709) and AAC, with the index at the front
//                   of the file so that it plays while it downloads
// Any other name is refused. The file is written beside its place (a part
// file, util::OutputFile) and put there, synced, when finish() has made it
// whole: a recording that fails leaves the old file as it was.
//
// Size: any of host::recordSizes(): a 4:3 picture of square pixels (1440x1080,
// 2880x2160, ...), the same in the middle of a 16:9 frame (1920x1080,
// 3840x2160), or 1280x800, mode 13h enlarged four times with a sample aspect of
// 5:6 so that players show the VGA's 4:3 picture. See PictureBuilder for how the
// picture is made at each size.
//
// Sound: the card's output as it comes, mono, at the rate the card plays at
// (the file's: nothing is resampled), in one channel or the same in two, with
// a gain in dB (0 for the card's level; see loudness.h).
//
// Chapters: marks at the times given (MP4's chapter track and Nero list,
// Matroska's chapters); at the end those that would begin at or after the end
// of the file are left out and the last one ends there.
//
// Time: by default a frame for every retrace at the VGA's rate, 25.175 MHz /
// (800 x 449) = 125875/1796 Hz (about 70.086): video frame n is the screen of
// the n-th retrace from the start. At another rate (60 for video sites) output
// frame k is the screen on display at its time k / rate, the retrace
// floor(k x 125875 / (1796 x rate)): the retraces left out are spread evenly
// (at 60 fps one in seven, never two in a row), and no frame is a blend of two,
// so the scrollers move by one step or two, always by whole steps of their own,
// and stay sharp. Audio sample k plays at k / rate from the same start, so
// sound and picture stay in step to the sample. Text-mode frames show the
// cursor blinking as a VGA does.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/common/options.h"
#include "host/session/consumers.h"
#include "util/output_file.h"

namespace host {

// A chapter mark: its title, where it begins and ends in the file's time, and
// the show's retrace at its start.
struct RecordChapter {
    std::string title;
    int64_t startNs = 0, endNs = 0;
    uint64_t retrace = 0;
};

struct RecordSettings {
    std::string path;
    uint32_t audioRateHz = 44100;
    int channels = 1;
    double gainDb = 0;
    int width = 1280, height = 800;
    int pictureWidth = 0;  // 0: the frame's width (see PictureBuilder)
    bool mixedRows = true;
    int64_t fpsNum = kVgaFpsNum, fpsDen = kVgaFpsDen;
    std::vector<RecordChapter> chapters;
    RecordQuality quality = RecordQuality::Good;
    int volumePercent = 100;
    // The retrace shown by the file's first frame (a run started part-way).
    uint64_t startRetrace = 0;
    // Files the recording may not replace (the show's own), as util::OutputFile
    // takes it.
    util::OutputFile::Guard guard;
};

// How a compressed recording is encoded: x264's preset, constant-quality level
// and settings of its own, its threads and key-frame interval, and the AAC
// encoder's way of choosing its quantisers.
struct EncoderSettings {
    std::string preset, crf, x264Params;
    int threads = 3, keyFrameInterval = 280;
    int audioBitRate = 128000;
    std::string aacCoder;
};

class Recorder final : public RunConsumer {
public:
    // The VGA's frame rate.
    static constexpr int64_t kVgaRateNum = pc::Vga::kFrameRateNum, kVgaRateDen = pc::Vga::kFrameRateDen;
    static_assert(kVgaRateNum == 125875 && kVgaRateDen == 1796);

    // For sound in `channels` channels (the bit rate is per file: 128 kb/s for
    // one channel, 192 kb/s for two).
    static EncoderSettings encoderSettings(RecordQuality quality, int channels = 1);

    enum class Kind { Compressed, Lossless };
    static Kind kindFor(const std::string& path);
    // The sample aspect that shows a picture of width x height at 4:3.
    static void sampleAspect(int width, int height, int& num, int& den);

    // Nothing when the file cannot be made; `error` says why, and `refused`
    // whether the path may not be written at all (a folder, a FIFO, one of the
    // show's files) rather than a write failed (a full disk).
    static std::unique_ptr<Recorder> open(const RecordSettings& settings, std::string& error, bool* refused = nullptr);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool takesFrames() const override { return true; }
    void frame(const pc::FrameView& f, uint64_t hash) override;
    bool takesAudio() const override { return true; }
    void audio(const int16_t* samples, size_t count) override;
    // A write or an encoder has failed; failure() says what.
    bool failed() const override;
    const std::string& failure() const override;

    // Progress on standard error while recording (off by default), with the
    // emulated time the recording will last (0: not known) and the time left.
    void showProgress(bool on, int64_t totalNs = 0);
    // Ends both tracks together, flushes the encoders and closes the file. False
    // when anything could not be written; `error` says what.
    bool finish(std::string& error) override;

    int64_t frames() const;
    int64_t samples() const;

private:
    struct Impl;
    explicit Recorder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace host
