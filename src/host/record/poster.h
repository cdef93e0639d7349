// --poster FILE: one frame of a recording as a PNG at the recording's size (a
// thumbnail for a video site), as the recording shows it; a recording of
// pixels of 5:6 (1280x800) gets square ones, 1280x960. Written whole when the
// run ends.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/common/options.h"
#include "host/session/consumers.h"
#include "util/output_file.h"

namespace host {

class PosterFile final : public RunConsumer {
public:
    // The frame of retrace `retrace` (or the first after it) of a recording of
    // `size`.
    PosterFile(const RecordSize& size, uint64_t retrace);
    // False, with the reason, when the file may not be written.
    bool open(const std::string& path, std::string& error, const util::OutputFile::Guard& guard);

    int width() const { return width_; }
    int height() const { return height_; }

    bool takesFrames() const override { return !taken_; }
    void frame(const pc::FrameView& f, uint64_t) override;
    void lastScreen(const pc::FrameView&, uint64_t) override {}
    bool finish(std::string& error) override;

private:
    RecordSize size_;
    uint64_t retrace_;
    int width_, height_;
    std::string path_;
    util::OutputFile::Guard guard_;
    bool taken_ = false;
    std::vector<uint8_t> rgb_;
};

}  // namespace host
