// The trace file of --trace: one line an event of the machine's trace (see
// pc/trace.h), "RETRACE SECONDS CATEGORY WHAT", written as the run goes and put
// in place whole at its end.
#pragma once
#include <string>

#include "host/session/consumers.h"
#include "pc/trace.h"
#include "util/output_file.h"

namespace host {

class TraceLog final : public RunConsumer {
public:
    // False, with the message, when the file cannot be started.
    bool open(const std::string& path, std::string& error, const util::OutputFile::Guard& guard = {});
    void line(const pc::TraceEvent& e);

    bool failed() const override { return file_.failed(); }
    const std::string& failure() const override { return file_.failure(); }
    bool finish(std::string& error) override { return file_.commit(error); }

private:
    util::OutputFile file_;
};

}  // namespace host
