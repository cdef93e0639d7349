#include "host/launch.h"

#include <csignal>
#include <iostream>
#include <memory>

#include "host/headless/capture.h"
#include "host/headless/headless_host.h"
#include "host/headless/wav_writer.h"
#include "show/program/program.h"
#ifdef LUMORIX_HAVE_WINDOW
#include "host/window/window_host.h"
#endif
#ifdef LUMORIX_HAVE_RECORD
#include "host/record/recorder.h"
#endif

namespace host {

namespace {

#ifdef LUMORIX_HAVE_RECORD
volatile std::sig_atomic_t recordingInterrupted = 0;

void onInterrupt(int) { recordingInterrupted = 1; }

// The headless host of a recording: Ctrl-C ends the run at the next retrace, so
// that the file is finished and plays.
class RecordingHost : public HeadlessHost {
public:
    using HeadlessHost::HeadlessHost;
    void setMachine(pc::Machine* m) { m_ = m; }
    void frame(const pc::FrameView& f) override {
        HeadlessHost::frame(f);
        if (recordingInterrupted && m_) {
            pc::Machine* m = m_;
            m_ = nullptr;
            m->stop(130, "recording interrupted; the file holds the show up to here");
        }
    }

private:
    pc::Machine* m_ = nullptr;
};

int runRecording(const Options& o) {
    std::string error;
    auto keys = parseKeyScript(o.keys, error);
    if (!keys) {
        std::cerr << "lumorix: " << error << "\n";
        return 2;
    }
    RecordingHost link(*keys, false);
    pc::Settings settings = machineSettings(o);
    RunOutputs outputs;
    if (!prepareOutputs(o, link, settings, outputs)) return 2;
    auto recorder = Recorder::open(o.recordFile, settings.audioRateHz, error);
    if (!recorder) {
        std::cerr << "lumorix: cannot record to " << o.recordFile << ": " << error << "\n";
        return 2;
    }
    recorder->showProgress(true);
    link.addFrameConsumer(recorder.get());
    link.addAudioConsumer(recorder.get());

    recordingInterrupted = 0;
    auto previousInt = std::signal(SIGINT, onInterrupt);
    auto previousTerm = std::signal(SIGTERM, onInterrupt);
    pc::Machine m(settings, link);
    link.attach(m);
    link.setMachine(&m);
    scheduleMaxSeconds(o, m);
    pc::ProgramEnd end = show::runProgram(m);
    link.setMachine(nullptr);
    link.finish(m);
    outputs.finish();
    bool recorded = recorder->finish(error);
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    reportEnd(m, end);
    if (!recorded) {
        std::cerr << "lumorix: recording " << o.recordFile << " failed: " << error << "\n";
        return 1;
    }
    return end.status;
}
#endif

#ifdef LUMORIX_HAVE_WINDOW
int runWindow(const Options& o) {
    std::string error;
    auto keys = parseKeyScript(o.keys, error);
    if (!keys) {
        std::cerr << "lumorix: " << error << "\n";
        return 2;
    }
    std::vector<double> screenshots = WindowHost::takeScreenshotKeys(*keys);
    HeadlessHost inner(*keys, false);
    auto window = WindowHost::open(o, inner, error);
    if (!window) {
        std::cerr << "lumorix: no display to open a window on (" << error
                  << "); run it with --headless, or record it with --record FILE\n";
        return 2;
    }
    pc::Settings settings = machineSettings(o);
    RunOutputs outputs;
    if (!prepareOutputs(o, inner, settings, outputs)) return 2;
    pc::Machine m(settings, *window);
    inner.attach(m);
    window->attach(m, screenshots);
    scheduleMaxSeconds(o, m);
    pc::ProgramEnd end = show::runProgram(m);
    window->detach();
    inner.finish(m);
    outputs.finish();
    window.reset();
    reportEnd(m, end);
    return end.status;
}
#endif

}  // namespace

int launch(const Options& o) {
    if (!o.recordFile.empty()) {
#ifdef LUMORIX_HAVE_RECORD
        return runRecording(o);
#else
        std::cerr << "lumorix: recording is not available in this build; try --headless\n";
        return 2;
#endif
    }
    if (o.headless) return runHeadless(o);
#ifdef LUMORIX_HAVE_WINDOW
    return runWindow(o);
#else
    std::cerr << "lumorix: no window host in this build; try --headless or --record FILE\n";
    return 2;
#endif
}

}  // namespace host
