#include "host/record/record_run.h"

#include <algorithm>
#include <iostream>

#include "host/record/recorder.h"
#include "host/record/recording_extras.h"
#include "host/record/recording_plan.h"
#include "host/session/show_files.h"
#include "pc/vga.h"
#include "util/stop_signals.h"

namespace host {

int runRecording(const Options& o, RunSession& session) {
    // Its format, loudness and chapters, and what goes with it.
    RecordingPlan plan;
    std::string error;
    if (!planRecording(o, session, plan, error)) {
        std::cerr << "lumorix: cannot record to " << o.recordFile << ": " << error << "\n";
        return hostStatus::kBadUsage;
    }
    RecordSettings& settings = plan.settings;
    // The show's own files, which none of the recording's may replace.
    settings.guard = showFilesGuard(session.settings());
    RecordingExtras extras;
    if (!extras.open(o, plan, settings.guard, error)) {
        std::cerr << "lumorix: " << error << "\n";
        return hostStatus::kBadUsage;
    }
    // How long the recording will be, for the progress line: the run to its end
    // in virtual time, or to where it is told to stop.
    const Survey& survey = session.survey();
    int64_t from = pc::Vga::retraceStart(settings.startRetrace);
    int64_t to = survey.endTime;
    if (auto end = session.endRetrace()) to = std::min<int64_t>(to, pc::Vga::retraceStart(*end));
    bool refused = false;
    auto recorder = Recorder::open(settings, error, &refused);
    if (!recorder) {
        std::cerr << "lumorix: cannot record to " << o.recordFile << ": " << error << "\n";
        return refused ? hostStatus::kBadUsage : hostStatus::kOutputFailed;
    }
    if (!plan.loudnessNote.empty()) std::cerr << "lumorix: " << plan.loudnessNote << "\n";
    recorder->showProgress(true, std::max<int64_t>(0, to - from));
    // Finished by the session with its other outputs; a failure stops the run.
    session.addConsumer(std::move(recorder));
    extras.handTo(session);

    // Ctrl-C, SIGTERM, SIGHUP or a broken standard error stop the run at its
    // next retrace; the file is finished, plays, and goes into place.
    util::StopSignals stopSignals(util::StopSignals::Mode::kNote);
    session.stopAtSignals("the recording holds the show up to here");
    pc::ProgramEnd end = session.run();
    return session.report(end);
}

}  // namespace host
