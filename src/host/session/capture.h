// Captures: a PNG of every frame that differs from the one before it, named by
// retrace number so that the names sort in display order.
#pragma once
#include <string>

#include "host/session/consumers.h"
#include "util/output_file.h"

namespace host {

class Capture final : public RunConsumer {
public:
    // Makes the folder when it is not there; `guard` refuses files as
    // util::OutputFile's guard does. A folder that holds anything but earlier
    // captures (frame-NNNNNNNN.png) is refused; those are removed, so that the
    // folder holds this run's frames alone.
    Capture(std::string directory, util::OutputFile::Guard guard = {});
    // A name this class gives its captures.
    static bool isCaptureName(const std::string& name);
    // Empty when the folder takes captures; else why not.
    const std::string& openError() const { return openError_; }
    bool takesFrames() const override { return true; }
    void frame(const pc::FrameView& f, uint64_t hash) override;
    // The captures made to last (one sync for them all); false, with the
    // message, when that fails.
    bool finish(std::string& error) override;
    uint64_t written() const { return written_; }
    // Why the first PNG that could not be written failed (empty when none did).
    // After a failure no more PNGs are written.
    bool failed() const override { return !failure_.empty(); }
    const std::string& failure() const override { return failure_; }

private:
    void clearEarlierCaptures();

    std::string dir_;
    util::OutputFile::Guard guard_;
    std::string openError_;
    bool first_ = true;
    uint64_t lastHash_ = 0;
    uint64_t written_ = 0;
    std::string failure_;
};

}  // namespace host
