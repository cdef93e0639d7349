// A recording of a run: every retrace a video frame, the sound card's output as
// the audio track, written with FFmpeg's libraries.
//
//   FILE.mkv        lossless: FFV1 (RGB) and FLAC in Matroska, for exact
//                   frames (archives, tests)
//   any other name  H.264 (yuv420p, BT.709) and AAC in MP4 (.mov: QuickTime)
// Frames are 1280x800: mode 13h enlarged four times, the 720x400 text mode
// enlarged to the same size, both nearest-neighbour, with a sample aspect ratio
// of 5:6 so that players show the VGA's 4:3 picture. The frame rate is the VGA's,
// 25.175 MHz / (800 x 449) = 125875/1796 Hz (about 70.086), constant: video frame n
// is the screen of retrace n, shown from emulated time n x 1796/125875 s, and
// audio sample k plays at k / rate, so sound and picture stay in step to the
// sample. Text-mode frames show the cursor blinking as a VGA does.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/session/consumers.h"

namespace host {

class Recorder : public FrameConsumer, public AudioConsumer {
public:
    static constexpr int kWidth = 1280, kHeight = 800;
    static constexpr int kAspectNum = 5, kAspectDen = 6;              // sample aspect ratio
    static constexpr int kFrameRateNum = 125875, kFrameRateDen = 1796;  // frames a second

    enum class Kind { Compressed, Lossless };
    static Kind kindFor(const std::string& path);

    // Nothing when the file cannot be made; `error` says why.
    static std::unique_ptr<Recorder> open(const std::string& path, uint32_t audioRateHz, std::string& error);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void frame(const pc::FrameView& f, uint64_t hash) override;
    void audio(const int16_t* samples, size_t count) override;

    // Progress on standard error while recording (off by default).
    void showProgress(bool on);
    // Ends both tracks together, flushes the encoders and closes the file. False
    // when anything could not be written; `error` says what.
    bool finish(std::string& error);

    int64_t frames() const;
    int64_t samples() const;

private:
    struct Impl;
    explicit Recorder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace host
