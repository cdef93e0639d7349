#include "host/record/record_run.h"

#include <csignal>
#include <iostream>

#include "host/record/recorder.h"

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
    std::string error;
    auto recorder = Recorder::open(o.recordFile, session.settings().audioRateHz, error);
    if (!recorder) {
        std::cerr << "lumorix: cannot record to " << o.recordFile << ": " << error << "\n";
        return hostStatus::kBadUsage;
    }
    recorder->showProgress(true);
    session.addFrameConsumer(recorder.get());
    session.addAudioConsumer(recorder.get());
    InterruptWatch watch;
    session.setPresenter(&watch);

    recordingInterrupted = 0;
    auto previousInt = std::signal(SIGINT, onInterrupt);
    auto previousTerm = std::signal(SIGTERM, onInterrupt);
    pc::ProgramEnd end = session.run();
    bool recorded = recorder->finish(error);
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    int status = session.report(end);
    if (!recorded) {
        std::cerr << "lumorix: recording " << o.recordFile << " failed: " << error << "\n";
        return hostStatus::kOutputFailed;
    }
    return status;
}

}  // namespace host
