// The files that go with a recording: --chapters-text and --poster, checked
// before the run (an output that may not be written is a bad request) and
// written whole, as the run's other outputs, when it ends.
#pragma once
#include <memory>
#include <string>

#include "host/common/options.h"
#include "host/record/chapter_marks.h"
#include "host/record/poster.h"
#include "host/record/recording_plan.h"
#include "host/session/run_session.h"
#include "util/output_file.h"

namespace host {

class RecordingExtras {
public:
    // False, with a one-line reason, when one of them may not be written
    // (`guard`: the files they may not replace, the show's own).
    bool open(const Options& o, const RecordingPlan& plan, const util::OutputFile::Guard& guard, std::string& error);
    // They take the run's frames from now on, after the recording; the session
    // keeps them.
    void handTo(RunSession& session);

private:
    std::unique_ptr<ChaptersTextFile> chapters_;
    std::unique_ptr<PosterFile> poster_;
};

}  // namespace host
