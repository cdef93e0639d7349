// Captures: a PNG of every frame that differs from the one before it, named by
// retrace number so that the names sort in display order.
#pragma once
#include <string>

#include "host/session/consumers.h"

namespace host {

class Capture : public FrameConsumer {
public:
    explicit Capture(std::string directory);
    bool ok() const { return ok_; }
    void frame(const pc::FrameView& f, uint64_t hash) override;
    uint64_t written() const { return written_; }
    // The first PNG that could not be written (empty when none).
    const std::string& failed() const { return failed_; }

private:
    std::string dir_;
    bool ok_ = false;
    bool first_ = true;
    uint64_t lastHash_ = 0;
    uint64_t written_ = 0;
    std::string failed_;
};

}  // namespace host
