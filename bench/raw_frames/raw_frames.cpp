// lumorix_raw_frames [lumorix options]: the frames a recording with these
// options would encode, as raw yuv420p on standard output, and nothing else;
// with --wav FILE the run's sound too, as the card plays it for the recording
// (at 48 kHz for an .mp4). Piped into the ffmpeg command line with the
// recorder's encoder settings, it gives the encoder's own speed on the very
// same frames: the ceiling that the recorder is measured against
// (bench/record_ceiling.sh, BM_RecordingAgainstCeiling).
//
// lumorix_raw_frames --ceiling-command WAV OUT [lumorix options]: prints that
// pipeline (this program into ffmpeg, the sound from WAV at the recorder's
// gain, the video to OUT) for the options' run, size, rate and quality, as one
// shell line.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "../ceiling_command.h"
#include "host/common/options.h"
#include "host/player/picture_watch.h"
#include "host/record/frame_pacer.h"
#include "host/record/picture_builder.h"
#include "host/session/run_session.h"

namespace {

class RawFrames : public host::RunConsumer {
public:
    explicit RawFrames(const host::RecordSettings& s)
        : width_(s.width),
          height_(s.height),
          pacer_(s.fpsNum, s.fpsDen, s.startRetrace),
          builder_(width_, height_, host::PictureBuilder::Format::Yuv420, s.pictureWidth, s.mixedRows),
          picture_(size_t(width_) * height_ * 3 / 2) {
        planes_[0] = picture_.data();
        planes_[1] = planes_[0] + size_t(width_) * height_;
        planes_[2] = planes_[1] + size_t(width_) * height_ / 4;
        strides_[0] = width_;
        strides_[1] = strides_[2] = width_ / 2;
    }
    bool takesFrames() const override { return true; }
    void frame(const pc::FrameView& f, uint64_t hash) override {
        const bool blinkOn = f.blinkOn;
        auto step = pacer_.arrive(f.retrace, host::pictureKey(f, hash));
        if (step.skip) return;
        for (int64_t i = 0; i < step.holdFrames; ++i) write();
        if (step.paint) builder_.build(f, blinkOn, planes_, strides_);
        held_ = true;
    }
    bool finish() {
        if (!held_) builder_.black(planes_, strides_);
        for (int64_t due = pacer_.finish(); due > 0; --due) write();
        return std::fflush(stdout) == 0 && ok_;
    }

private:
    void write() { ok_ = ok_ && std::fwrite(picture_.data(), 1, picture_.size(), stdout) == picture_.size(); }

    int width_, height_;
    host::FramePacer pacer_;
    host::PictureBuilder builder_;
    std::vector<uint8_t> picture_;
    uint8_t* planes_[3];
    int strides_[3];
    bool held_ = false, ok_ = true;
};

}  // namespace

int main(int argc, char** argv) {
    bool command = argc >= 4 && std::strcmp(argv[1], "--ceiling-command") == 0;
    int first = command ? 4 : 1;
    std::vector<std::string> args(argv + first, argv + argc);
    std::string error;
    // The options of an MP4 recording (its picture, frame rate and sound),
    // with --wav if given.
    auto o = ceiling_command::recordingOptions(args, "raw.mp4", error);
    host::RecordingPlan plan;
    if (!o || !ceiling_command::plan(*o, plan, error)) {
        std::cerr << "lumorix_raw_frames: " << error << "\n";
        return 2;
    }
    if (command) {
        std::cout << ceiling_command::pipeline(argv[0], args, plan.settings, argv[2], argv[3]) << "\n";
        return 0;
    }
    auto session = host::RunSession::open(*o, error);
    if (!session) {
        std::cerr << "lumorix_raw_frames: " << error << "\n";
        return 2;
    }
    RawFrames raw(plan.settings);
    session->addConsumer(&raw);
    pc::ProgramEnd end = session->run();
    bool ok = raw.finish();
    return session->report(end, false) == 1 || !ok ? 1 : 0;
}
