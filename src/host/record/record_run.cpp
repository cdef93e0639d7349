#include "host/record/record_run.h"

#include <algorithm>
#include <csignal>
#include <iostream>

#include "host/record/recorder.h"
#include "host/record/recording_extras.h"
#include "host/record/recording_plan.h"
#include "pc/vga.h"

namespace host {

namespace {

volatile std::sig_atomic_t recordingInterrupted = 0;

void onInterrupt(int) { recordingInterrupted = 1; }

// Stops the run at the first retrace after Ctrl-C, so that the file is finished
// and plays.
class InterruptWatch : public Presenter {
public:
    void start(pc::MachineControl& c) override { control_ = &c; }
    void frame(const pc::FrameView&) override {
        if (recordingInterrupted && control_) {
            pc::MachineControl* c = control_;
            control_ = nullptr;
            c->stop(hostStatus::kInterrupted, "recording interrupted; the file holds the show up to here");
        }
    }
    void end(pc::MachineControl&) override { control_ = nullptr; }

private:
    pc::MachineControl* control_ = nullptr;
};

}  // namespace

int runRecording(const Options& o, RunSession& session) {
    // Its format, loudness and chapters, and what goes with it.
    RecordingPlan plan;
    std::string error;
    if (!planRecording(o, session, plan, error)) {
        std::cerr << "lumorix: cannot record to " << o.recordFile << ": " << error << "\n";
        return hostStatus::kBadUsage;
    }
    const RecordSettings& settings = plan.settings;
    RecordingExtras extras;
    if (!extras.open(o, plan, session, error)) {
        std::cerr << "lumorix: " << error << "\n";
        return hostStatus::kBadUsage;
    }
    // How long the recording will be, for the progress line: the run to its end
    // in virtual time, or to where it is told to stop.
    const Survey& survey = session.survey();
    int64_t from = pc::Vga::retraceStart(settings.startRetrace);
    int64_t to = survey.endTime;
    if (auto end = session.endRetrace()) to = std::min<int64_t>(to, pc::Vga::retraceStart(*end));
    auto recorder = Recorder::open(settings, error);
    if (!recorder) {
        std::cerr << "lumorix: cannot record to " << o.recordFile << ": " << error << "\n";
        return hostStatus::kBadUsage;
    }
    if (!plan.loudnessNote.empty()) std::cerr << "lumorix: " << plan.loudnessNote << "\n";
    recorder->showProgress(true, std::max<int64_t>(0, to - from));
    // Finished by the session with its other outputs; a failure stops the run.
    session.addConsumer(recorder.get());
    extras.add(session);
    InterruptWatch watch;
    session.setPresenter(&watch);

    recordingInterrupted = 0;
    auto previousInt = std::signal(SIGINT, onInterrupt);
    auto previousTerm = std::signal(SIGTERM, onInterrupt);
    pc::ProgramEnd end = session.run();
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    return session.report(end);
}

}  // namespace host
