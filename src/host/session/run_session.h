// One run of the program, the same for every host: the key script parsed once,
// the machine's settings (the options' as they are: the DOS environment is
// what the caller put there, lumorix its process's), the outputs the options
// ask for (frame log, captures where the build has libpng, WAV), the machine
// itself, the program's run on it, and the end turned into the exit status and
// the report on the terminal.
//
// A host is a Presenter on the session: it is handed the frames and the audio,
// paces emulated time and may answer for input, and it drives the machine only
// through pc::MachineControl.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/common/key_script.h"
#include "host/common/options.h"
#include "host/session/consumers.h"
#include "pc/host_link.h"
#include "pc/machine.h"
#include "util/output_file.h"

namespace host {

// Exit statuses that the host gives of its own.
namespace hostStatus {
inline constexpr int kOutputFailed = 1;   // an output file could not be written
inline constexpr int kBadUsage = 2;       // a bad option or value
inline constexpr int kMaxSeconds = 124;   // --max-seconds ran out
inline constexpr int kInterrupted = 130;  // a recording stopped by Ctrl-C
}  // namespace hostStatus

class Presenter {
public:
    virtual ~Presenter() = default;
    // The machine is built and the key script's timed keys are scheduled.
    virtual void start(pc::MachineControl&) {}
    virtual void frame(const pc::FrameView&) {}
    virtual void audio(const int16_t* /*samples*/, size_t /*count*/) {}
    // Whether audio() is wanted now (see pc::HostLink::takesAudio).
    virtual bool takesAudio() const { return true; }
    // Emulated time is about to move to `target` (see pc::HostLink::pace).
    virtual void pace(pc::Nanoseconds /*target*/) {}
    // Whether pace() is wanted (see pc::HostLink::pacesTime).
    virtual bool pacesTime() const { return true; }
    // The program waits for a key; the key script has had its turn. True when
    // input may still come from here.
    virtual bool waitingForInput(pc::MachineControl&) { return false; }
    // The program has ended; the machine is still there.
    virtual void end(pc::MachineControl&) {}
};

class Capture;
class WavWriter;

class RunSession final : private pc::HostLink {
public:
    // A session as the options say (their key script parsed by parseOptions):
    // nothing when one of them cannot be met (a directory that is not there, an
    // output that cannot be started or may not be written: see util::OutputFile,
    // and never one of the show's own files), with a one-line reason in `error`
    // and hostStatus::kBadUsage as the exit status.
    static std::unique_ptr<RunSession> open(const Options& o, std::string& error);
    ~RunSession() override;
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    const pc::Settings& settings() const { return settings_; }
    // The key script, for a host that takes items of its own out of it before
    // the run (the window's timed F12).
    std::vector<KeyItem>& keyScript() { return keys_; }
    void setPresenter(Presenter* p) { presenter_ = p; }
    void addFrameConsumer(FrameConsumer* c) { frameConsumers_.push_back(c); }
    void addAudioConsumer(AudioConsumer* c) { audioConsumers_.push_back(c); }

    // Builds the machine, runs the program to its end and finishes the outputs:
    // the screen as the program left it goes to the frame consumers (not to the
    // frame log), numbered as the retrace that would have shown it next. A write
    // to the frame log, a capture or the WAV file that fails stops the run at
    // once (status kOutputFailed, the file and the reason as its message); that
    // file is removed, the others are finished.
    pc::ProgramEnd run();
    // Prints the text screen the program left (standard output) and the machine's
    // own message and any output that could not be written (standard error);
    // gives the exit status: the run's, or kOutputFailed after such an output.
    int report(const pc::ProgramEnd& end) const;

    uint64_t frames() const { return frames_; }
    // The text screen the program left, as report() prints it.
    const std::string& screen() const { return screen_; }

private:
    explicit RunSession(const Options& o);

    void frame(const pc::FrameView& f) override;
    void pace(pc::Nanoseconds target) override;
    void audio(const int16_t* samples, size_t count) override;
    bool takesAudio() const override;
    bool pacesTime() const override { return presenter_ && presenter_->pacesTime(); }
    bool waitingForInput(pc::MachineControl& c) override;
    void finishOutputs(pc::MachineControl& c);
    // Stops the run for an output that failed (while the program runs).
    void outputFailed(const std::string& message);

    pc::Settings settings_;
    std::vector<KeyItem> keys_;
    double maxSeconds_ = 0;
    std::unique_ptr<KeyFeeder> feeder_;
    Presenter* presenter_ = nullptr;
    std::vector<FrameConsumer*> frameConsumers_;
    std::vector<AudioConsumer*> audioConsumers_;
    std::unique_ptr<Capture> capture_;
    std::unique_ptr<WavWriter> wav_;
    util::OutputFile frameLog_;
    pc::MachineControl* running_ = nullptr;  // while the program runs
    std::string stoppedBy_;                  // the failure that stopped the run
    uint64_t frames_ = 0;
    uint64_t lastSerial_ = 0, lastHash_ = 0;  // of the last frame hashed
    std::string screen_;
    std::vector<std::string> outputErrors_;
};

}  // namespace host
