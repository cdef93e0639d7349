// One run of the program, the same for every host: the key script parsed once,
// the machine's settings (the options' as they are: the DOS environment is
// what the caller put there, lumorix its process's), the outputs the options
// ask for (frame log, captures where the build has libpng, WAV), the machine
// itself, the program's run on it, and the end turned into the exit status and
// the report on the terminal.
//
// A host is a Presenter on the session (presenter.h). A real-time host also
// gets the session's Navigation (navigation.h), to ask where the run is and to
// seek, and never the session itself. The outputs are RunConsumers
// (consumers.h), the host's own (a recorder) among them, with one way to fail.
//
// Seeking. The machine is deterministic, so any moment of a run can be had again
// by running it from power-on in virtual time with the same input: the key
// script and the viewer's keys. A presenter's keys are therefore delivered at
// the start of the next retrace and kept with that retrace's number; a seek
// stops the machine, builds a new one and replays the run, unseen and unpaced,
// with those keys at their retraces, up to the target retrace, and goes on from
// there as the run did: the same frame, and the sound from the sample that
// plays at that retrace's start. Keys after the target are forgotten (the
// viewer takes over from there). The whole show replays in about 0.3 s.
//
// Chapters: see chapters.h.
//
// The loop (--loop). A pass shows the part of the run from the start point to
// the end point: the chapter --start-at names to where the next one begins (or
// to --end-at), and without --start-at the show from its opening (the first
// pass from power-on) to its end. At the end of a pass the session seeks to the
// start again, by the same replay from power-on on a new machine, so every
// datafile is opened again and a rebuilt one shows; a chapter point is kept as
// the chapter's number and found again in each pass, since a rebuilt datafile
// may move it. The viewer's keys from the start on are forgotten at each pass.
// A pass that fails (the run has no such chapter this time, or stops before the
// end point: a datafile missing or broken) says so in a line on standard error
// and on the display, is shown as it stands for kPassRetryNs (the error screen
// and its key wait, or the presenter's hold after the program's end), and the
// next pass tries again. --passes ends the run after that many.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/common/key_script.h"
#include "host/common/options.h"
#include "host/session/chapters.h"
#include "host/session/consumers.h"
#include "host/session/navigation.h"
#include "host/session/presenter.h"
#include "pc/host_link.h"
#include "pc/machine.h"
#include "util/output_file.h"

namespace host {

// Exit statuses that the host gives of its own.
namespace hostStatus {
inline constexpr int kOutputFailed = 1;  // an output file could not be written
inline constexpr int kBadUsage = 2;      // a bad option or value
inline constexpr int kMaxSeconds = 124;  // --max-seconds ran out
}  // namespace hostStatus

// The machine's message at the end of a run, as the terminal and the display
// say it: none for a restart of the PC, which the status tells.
std::string endMessage(const pc::ProgramEnd& end);

class TraceLog;

class RunSession final : private pc::HostLink, public Navigation {
public:
    // A session as the options say (their key script parsed by parseOptions):
    // nothing when one of them cannot be met (a directory that is not there, an
    // output that cannot be started or may not be written: see util::OutputFile,
    // and never one of the show's own files; a chapter the run does not have),
    // with a one-line reason in `error` and hostStatus::kBadUsage as the exit
    // status.
    static std::unique_ptr<RunSession> open(const Options& o, std::string& error);
    ~RunSession() override;
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    const pc::Settings& settings() const { return settings_; }
    // The key script, for a host that takes items of its own out of it before
    // the run (the window's timed F12).
    std::vector<KeyItem>& keyScript() { return keys_; }
    void setPresenter(Presenter* p) { presenter_ = p; }
    // A stop signal that the program notes (util::StopSignals) stops the run at
    // the next retrace shown: status 128 + the signal, "stopped by SIGNAL" and
    // `note` as the message, the outputs finished as at any end (without an end
    // screen: the program did not end there). Hosts that end their own way
    // (the window closes) leave it off.
    void stopAtSignals(std::string note = {}) {
        stopAtSignals_ = true;
        signalNote_ = std::move(note);
    }
    // An output of the host's own (a recorder), besides those the options ask
    // for; it is finished with them at the end of run(). The session keeps it
    // from then on; the one given by pointer must outlive the session.
    void addConsumer(std::unique_ptr<RunConsumer> c);
    void addConsumer(RunConsumer* c);
    // Whether the options ask for outputs (captures, the frame log, the trace,
    // the WAV file).
    bool writesOutputs() const { return !outputs_.empty(); }

    // The run of the key script and the viewer's keys so far, in virtual time to
    // its end (kDefaultKeys when the key script is empty and there are no
    // viewer keys). Made on the first call and kept; not during run().
    const Survey& survey();
    // The survey, if one was made.
    const Survey* lastSurvey() const override { return survey_ ? &*survey_ : nullptr; }

    // Builds the machine, runs the program to its end and finishes the outputs:
    // the screen as the program left it goes to the frame consumers (not to the
    // frame log), numbered as the retrace that would have shown it next. With a
    // start point, the run goes by unseen up to it; with an end point, it is
    // stopped there (status 0, text mode set again, no end screen). A write to
    // the frame log, a capture or the WAV file that fails stops the run at once
    // (status kOutputFailed, the file and the reason as its message, and no seek
    // goes on from there); that file is removed, the others are finished.
    pc::ProgramEnd run();
    // Prints the text screen the program left (standard output; not without
    // `printScreen`) and the machine's own message and any output that could
    // not be written (standard error); gives the exit status: the run's, or
    // kOutputFailed after such an output.
    int report(const pc::ProgramEnd& end, bool printScreen = true) const;

    // Where the run is to be shown from (0: power-on) and stopped, from the
    // options, before run().
    uint64_t startRetrace() const { return target_ && !target_->chapter ? target_->value : 0; }
    std::optional<uint64_t> endRetrace() const { return endRetrace_; }

    // ---- During run(), from a presenter's calls (see Navigation) ----

    void seekTo(uint64_t retrace) override;
    void seekToChapter(size_t index) override;
    bool seekPending() const override { return seek_.has_value(); }
    void surveyNow() override;
    const std::vector<Chapter>& chapters() const override { return chapters_.chapters(); }
    std::optional<size_t> chapterAt(uint64_t retrace) const override { return chapters_.chapterAt(retrace); }
    uint64_t retrace() const override { return lastRetrace_; }
    // The samples the card has produced this run.
    uint64_t samples() const { return samples_; }
    // The first sample handed on after the last seek: the one that plays at the
    // start of the retrace the run went on from.
    uint64_t firstPresentedSample() const { return firstPresentedSample_; }
    bool historyChanged() const override;
    const LoopPass* loopPass() const override { return loop_ ? &loopPass_ : nullptr; }
    // How long a pass that failed is shown before the next tries again.
    static constexpr pc::Nanoseconds kPassRetryNs = 3 * pc::kNsPerSecond;

    uint64_t frames() const { return frames_; }
    // The text screen the program left, as report() prints it.
    const std::string& screen() const { return screen_; }

private:
    explicit RunSession(const Options& o);

    // The control a presenter gets: the machine of the moment, with its keys
    // queued for the next retrace.
    class Control final : public pc::MachineControl {
    public:
        explicit Control(RunSession& s) : s_(s) {}
        void sendKeys(const std::vector<uint8_t>& bytes) override;
        bool keysDelivered() const override;
        bool idle(pc::Nanoseconds until) override { return s_.machine_->idle(until); }
        void schedule(pc::Nanoseconds at, std::function<void()> action, const char* name = "host") override {
            s_.machine_->schedule(at, std::move(action), name);
        }
        pc::Nanoseconds now() const override { return s_.machine_->now(); }
        pc::FrameView frame() const override { return s_.machine_->frame(); }
        const uint8_t* textCells() const override { return s_.machine_->textCells(); }
        void setTextMode() override { s_.machine_->setTextMode(); }
        [[noreturn]] void stop(int status, std::string message) override;

    private:
        RunSession& s_;
    };

    // A key stroke of the viewer's, as delivered at the start of a retrace.
    struct ViewerKeys {
        uint64_t retrace;
        std::vector<uint8_t> bytes;
        bool operator==(const ViewerKeys&) const = default;
    };
    struct SeekTarget {
        bool chapter = false;
        uint64_t value = 0;  // a retrace, or a chapter's index
    };
    enum class Phase { Survey, Replay, Live };

    pc::ProgramEnd runPass(pc::Machine& m, Phase phase);
    bool reached(const SeekTarget& t, const pc::FrameView& f) const;
    void goLive(const pc::FrameView* f);
    void deliverKeys(uint64_t retrace);
    void stopIfAsked();
    // Where a point lies in the survey's run, and its chapter's number when it
    // names one. A time is the retrace shown then for a start, the first that
    // begins at or after it for an end (`endPoint`); `option` names it in an
    // error.
    bool resolvePoint(const RunPoint& p, const char* option, bool endPoint, std::optional<SeekTarget>& out,
                      std::optional<size_t>& chapter, std::string& error);
    void setLoop(const Options& o, const std::optional<SeekTarget>& start, std::optional<size_t> startChapter,
                 const std::optional<SeekTarget>& end, std::optional<size_t> endChapter);
    bool lastPass() const { return passLimit_ && loopPass_.number >= passLimit_; }
    void endPassHere();
    void retryAtKeyWait();
    // The pass failed: `what` in a line on standard error, `shown` on the
    // display, and whether the next pass tries `again`.
    void failPass(const std::string& what, const std::string& shown, bool again);
    // The pass ended before its end point, at the program's `end` or (null) at
    // a key wait: cut short after its start, or its start never reached.
    void failShort(const pc::ProgramEnd* end, bool again);
    std::string missedText() const;
    std::string stopText(const pc::ProgramEnd* end) const;
    bool nextPass(pc::ProgramEnd& end, pc::Machine& m);

    void frame(const pc::FrameView& f) override;
    void pace(pc::Nanoseconds target) override;
    void audio(const int16_t* samples, size_t count) override;
    bool takesAudio() const override;
    bool pacesTime() const override { return presenter_ && presenter_->pacesTime(); }
    bool waitingForInput(pc::MachineControl& c) override;
    void fileOpening(std::string_view name) override;
    void fileOpened(std::string_view name) override;
    void trace(const pc::TraceEvent& e) override;
    void finishOutputs(pc::MachineControl& c);
    void addOutput(std::unique_ptr<RunConsumer> c);
    // Stops the run for an output that failed (while the program runs).
    void checkOutputs();

    pc::Settings settings_;
    std::vector<KeyItem> keys_;
    double maxSeconds_ = 0;
    std::unique_ptr<KeyFeeder> feeder_;
    Presenter* presenter_ = nullptr;
    std::vector<std::unique_ptr<RunConsumer>> outputs_;  // those of the options
    std::vector<std::unique_ptr<RunConsumer>> hostOutputs_;
    std::vector<RunConsumer*> consumers_;  // every output, in order
    bool framesTaken_ = false, audioTaken_ = false;
    TraceLog* traceLog_ = nullptr;  // --trace's file, one of outputs_
    uint32_t traceMask_ = 0;
    std::string stoppedBy_;  // the failure that stopped the run
    uint64_t frames_ = 0;
    uint64_t lastSerial_ = 0, lastHash_ = 0;  // of the last frame hashed
    std::string screen_;
    std::vector<std::string> outputErrors_;

    // The pass under way.
    Control control_{*this};
    pc::Machine* machine_ = nullptr;
    Phase phase_ = Phase::Live;
    std::optional<SeekTarget> target_;    // where the replay goes live
    std::optional<uint64_t> endRetrace_;  // --end-at
    bool endedAtEndPoint_ = false;        // or at a stop signal: no end screen
    bool stopAtSignals_ = false;
    std::string signalNote_;
    bool startMissed_ = false;  // the last run ended before its start point
    pc::Nanoseconds endTime_ = 0;
    std::optional<SeekTarget> seek_;  // asked for, not yet begun
    bool surveyAsked_ = false;        // surveyNow(): at the seek_ it set
    std::vector<ViewerKeys> history_;
    size_t historyNext_ = 0;           // the next to deliver in a replay
    std::vector<uint8_t> queuedKeys_;  // for the next retrace
    ChapterFinder chapters_;
    uint64_t lastRetrace_ = 0;
    uint64_t samples_ = 0, firstPresentedSample_ = 0;
    std::optional<Survey> survey_;
    std::vector<ViewerKeys> surveyHistory_;  // the viewer's keys the survey had
    bool hostStopped_ = false;               // the presenter or --max-seconds stopped the machine

    // The loop.
    bool loop_ = false;
    unsigned passLimit_ = 0;  // 0: none
    LoopPass loopPass_;
    SeekTarget loopStart_;               // where each pass begins
    std::optional<SeekTarget> loopEnd_;  // and ends (nothing: with the program)
    std::string loopEndText_;            // --end-at as given
    size_t surveyChapters_ = 0;          // the chapters the survey found, for names
    // This pass: its start shown, its start not reached by the replay, the
    // frames shown, where it went live.
    bool passBegan_ = false, passMissed_ = false;
    uint64_t passFrames_ = 0, liveFrom_ = 0;
    bool passRetry_ = false;  // a retry is due on this machine
    bool loopBack_ = false;   // the machine was stopped for the next pass
    bool holdPass_ = false;   // nothing of the failure shown yet: the presenter holds the end
};

}  // namespace host
