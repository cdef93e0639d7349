// The frame log: one line a retrace, "RETRACE MICROSECONDS MODE HASH" (decimal,
// decimal, two and sixteen hexadecimal digits in capitals and small letters),
// written as the run goes and put in place whole at its end.
#pragma once
#include <cstddef>
#include <string>

#include "host/session/consumers.h"
#include "util/output_file.h"

namespace host {

class FrameLog final : public RunConsumer {
public:
    // False, with the message, when the file cannot be started.
    bool open(const std::string& path, std::string& error, const util::OutputFile::Guard& guard = {});

    bool takesFrames() const override { return true; }
    void frame(const pc::FrameView& f, uint64_t hash) override;
    // The screen the program left is no retrace: not logged.
    void lastScreen(const pc::FrameView&, uint64_t) override {}
    bool failed() const override { return file_.failed(); }
    const std::string& failure() const override { return file_.failure(); }
    bool finish(std::string& error) override { return file_.commit(error); }

    // The line of a frame, its newline included, into `line`; gives its length.
    static size_t line(const pc::FrameView& f, uint64_t hash, char (&line)[80]);

private:
    util::OutputFile file_;
};

}  // namespace host
