#include "host/session/run_session.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cinttypes>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "host/common/text_screen.h"
#include "host/session/capture.h"
#include "host/session/frame_log.h"
#include "host/session/show_files.h"
#include "host/session/trace_log.h"
#include "host/session/wav_writer.h"
#include "pc/frame_hash.h"
#include "pc/ports_and_modes.h"
#include "pc/vga.h"
#include "show/program/program.h"
#include "util/part_files.h"
#include "util/stop_signals.h"

namespace host {

namespace {

// The first sample whose time is at or after `t`: the card's own count of the
// samples that play before t.
uint64_t firstSampleAt(pc::Nanoseconds t, uint32_t rateHz) {
    // Rounds up: at 44100 Hz, t = 1 ns gives sample 1 and t = 1 s gives exactly 44100. The product
    // needs 128 bits, since 64 signed bits would overflow after about 58 hours of emulated time.
    if (t <= 0) return 0;
    using Wide = __int128;
    return uint64_t((Wide(t) * rateHz + (pc::kNsPerSecond - 1)) / pc::kNsPerSecond);
}

// The retrace on screen at `t`, and the first one that starts at or after it.
uint64_t retraceShownAt(pc::Nanoseconds t) { return pc::Vga::frameAt(t); }
// A time inside retrace 5 gives 6, while the exact start of retrace 5 gives 5.
uint64_t retraceFrom(pc::Nanoseconds t) {
    uint64_t n = pc::Vga::frameAt(t);
    return pc::Vga::retraceStart(n) < t ? n + 1 : n;
}

}  // namespace

std::string endMessage(const pc::ProgramEnd& end) {
    if (end.message == "warm restart" || end.message == "cold restart") return {};
    return end.message;
}

RunSession::RunSession(const Options& o) : settings_(o.machine), maxSeconds_(o.maxSeconds) {}

RunSession::~RunSession() = default;

std::unique_ptr<RunSession> RunSession::open(const Options& o, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_directory(o.machine.directory, ec)) {
        error = "no such directory " + o.machine.directory.string();
        return nullptr;
    }
    // Saves of the program's (LUMORIX.CFG) that a killed run left half made.
    util::sweepStaleParts(
        (o.machine.writableDirectory.empty() ? o.machine.directory : o.machine.writableDirectory).string());
    std::unique_ptr<RunSession> s(new RunSession(o));
    s->keys_ = o.keyItems;
    std::optional<SeekTarget> start, end;
    std::optional<size_t> startChapter, endChapter;
    if (!s->resolvePoint(o.startAt, "--start-at", false, start, startChapter, error) ||
        !s->resolvePoint(o.endAt, "--end-at", true, end, endChapter, error))
        return nullptr;
    if (start && start->value > 0) s->target_ = start;
    if (end) {
        if (start && end->value <= start->value) {
            error = "--end-at " + o.endAt.text + " is not after --start-at " + o.startAt.text;
            return nullptr;
        }
        s->endRetrace_ = end->value;
    }
    if (o.loop) s->setLoop(o, start, startChapter, end, endChapter);
    util::OutputFile::Guard guard = showFilesGuard(s->settings_);
    if (!o.captureDir.empty()) {
#ifndef LUMORIX_HAVE_CAPTURE
        // A build without libpng (the page's) writes no PNG files.
        error = "captures are not available in this build";
        return nullptr;
#else
        auto capture = std::make_unique<Capture>(o.captureDir, guard);
        if (!capture->openError().empty()) {
            error = capture->openError();
            return nullptr;
        }
        s->addOutput(std::move(capture));
#endif
    }
    if (!o.frameLog.empty()) {
        auto log = std::make_unique<FrameLog>();
        if (!log->open(o.frameLog, error, guard)) return nullptr;
        s->addOutput(std::move(log));
    }
    if (!o.traceFile.empty()) {
        auto log = std::make_unique<TraceLog>();
        if (!log->open(o.traceFile, error, guard)) return nullptr;
        s->traceLog_ = log.get();
        s->traceMask_ = o.traceMask;
        s->addOutput(std::move(log));
    }
    if (!o.wavFile.empty()) {
        auto wav = std::make_unique<WavWriter>(s->settings_.audioRateHz);
        if (!wav->open(o.wavFile, error, guard)) return nullptr;
        s->addOutput(std::move(wav));
    }
    return s;
}

void RunSession::addOutput(std::unique_ptr<RunConsumer> c) {
    addConsumer(c.get());
    outputs_.push_back(std::move(c));
}

void RunSession::addConsumer(std::unique_ptr<RunConsumer> c) {
    addConsumer(c.get());
    hostOutputs_.push_back(std::move(c));
}

void RunSession::addConsumer(RunConsumer* c) {
    consumers_.push_back(c);
    framesTaken_ = framesTaken_ || c->takesFrames();
    audioTaken_ = audioTaken_ || c->takesAudio();
}

bool RunSession::resolvePoint(const RunPoint& p, const char* option, bool endPoint, std::optional<SeekTarget>& out,
                              std::optional<size_t>& chapter, std::string& error) {
    switch (p.kind) {
        case RunPoint::Kind::None: return true;
        case RunPoint::Kind::Time:
            out = SeekTarget{false, endPoint ? retraceFrom(p.time) : retraceShownAt(p.time)};
            return true;
        case RunPoint::Kind::Chapter:
        case RunPoint::Kind::Credits: break;
    }
    // Where a chapter begins is known from a run to the end.
    const Survey& sv = survey();
    size_t count = sv.chapters.size();
    size_t index = p.kind == RunPoint::Kind::Credits ? count - 1 : size_t(p.chapter);
    bool scene = p.kind == RunPoint::Kind::Chapter && p.chapter > 0;
    if (count < 2 || (scene && index + 1 >= count)) {
        error = "bad value for " + std::string(option) + ": " + p.text + " (";
        if (count < 2)
            error += "the run has no " + std::string(count ? "credits" : "chapters") + "; it ends at " +
                     clockText(sv.endTime) + " with status " + std::to_string(sv.end.status);
        else error += "the show has " + std::to_string(count - 2) + " scenes";
        error += ")";
        return false;
    }
    out = SeekTarget{false, sv.chapters[index].retrace};
    chapter = index;
    return true;
}

void RunSession::setLoop(const Options& o, const std::optional<SeekTarget>& start, std::optional<size_t> startChapter,
                         const std::optional<SeekTarget>& end, std::optional<size_t> endChapter) {
    loop_ = true;
    passLimit_ = o.passes;
    // A chapter is kept as its number and found again in each pass: a datafile
    // rebuilt between passes may move it.
    if (startChapter) loopStart_ = SeekTarget{true, *startChapter};
    else if (start) loopStart_ = *start;
    else loopStart_ = SeekTarget{true, 0};  // the show from its opening
    loopEndText_ = o.endAt.text;
    if (endChapter) loopEnd_ = SeekTarget{true, *endChapter};
    else if (end) loopEnd_ = end;
    else if (start) {
        // The end of the chapter the start lies in: where the next one begins.
        // The credits end with the show, and so does a start before the opening.
        const Survey& sv = survey();
        std::optional<size_t> at = startChapter ? startChapter : host::chapterAt(sv.chapters, start->value);
        if (at && *at + 1 < sv.chapters.size()) loopEnd_ = SeekTarget{true, *at + 1};
    }
    if (survey_) surveyChapters_ = survey_->chapters.size();
    // The loop ends its passes itself; the first finds its start as the others do.
    endRetrace_.reset();
    if (target_) target_ = loopStart_;
    if (startChapter) loopPass_.name = chapterName(*startChapter, surveyChapters_);
    else if (start) loopPass_.name = "the run from " + clockText(o.startAt.time);
    else loopPass_.name = "the show";
}

const Survey& RunSession::survey() {
    if (survey_ && surveyHistory_ == history_) return *survey_;
    Survey sv;
    std::vector<KeyItem> keys = keys_;
    if (keys.empty() && history_.empty()) {
        std::string error;
        keys = *parseKeyScript(kDefaultKeys, error);
        sv.assumedKeys = true;
    }
    std::swap(keys, keys_);
    {
        pc::Machine m(settings_, *this);
        sv.end = runPass(m, Phase::Survey);
        sv.endTime = m.now();
    }
    std::swap(keys, keys_);
    machine_ = nullptr;
    sv.chapters = chapters_.chapters();
    sv.endRetrace = lastRetrace_;
    survey_ = std::move(sv);
    surveyHistory_ = history_;
    return *survey_;
}

bool RunSession::historyChanged() const { return !survey_ || surveyHistory_ != history_; }

pc::ProgramEnd RunSession::runPass(pc::Machine& m, Phase phase) {
    machine_ = &m;
    phase_ = phase;
    chapters_.clear();
    lastRetrace_ = 0;
    lastSerial_ = 0;  // a new machine's serials are its own
    samples_ = 0;
    firstPresentedSample_ = 0;
    historyNext_ = 0;
    queuedKeys_.clear();
    endedAtEndPoint_ = false;
    hostStopped_ = false;
    passRetry_ = false;
    loopBack_ = false;
    // The trace is of what is shown: not of a survey or a replay.
    m.trace().setMask(phase == Phase::Live ? traceMask_ : 0);
    feeder_ = std::make_unique<KeyFeeder>(keys_);
    feeder_->attach(m);
    if (phase == Phase::Live && presenter_) presenter_->start(control_);
    if (maxSeconds_ > 0)
        m.schedule(
            pc::Nanoseconds(std::llround(maxSeconds_ * 1e9)),
            [this, &m] {
                hostStopped_ = true;
                m.stop(hostStatus::kMaxSeconds, "stopped after --max-seconds of emulated time");
            },
            "--max-seconds");
    pc::ProgramEnd end = show::runProgram(m);
    // A pass that was only replaying has shown nothing: a seek asked for before
    // it went live is simply the next one.
    return end;
}

pc::ProgramEnd RunSession::run() {
    for (;;) {
        pc::Machine m(settings_, *this);
        pc::ProgramEnd end = runPass(m, target_ ? Phase::Replay : Phase::Live);
        // A seek goes on with a new machine, and so does a loop; an output that
        // failed ends the run.
        if (seek_ && stoppedBy_.empty()) {
            if (presenter_) presenter_->end(control_);
            // The viewer's way within a pass: it has begun when the run comes
            // to the loop's start again.
            loopPass_.failure.clear();
            holdPass_ = passBegan_ = passMissed_ = false;
            target_ = seek_;
            seek_.reset();
            if (surveyAsked_) {
                surveyAsked_ = false;
                survey();
            }
            if (!target_->chapter && target_->value == 0) {
                // Power-on again, with the key script alone.
                target_.reset();
                history_.clear();
            }
            continue;
        }
        // The run ended before the point it was to be shown from.
        if (phase_ != Phase::Live) {
            startMissed_ = true;
            goLive(nullptr);
        }
        if (presenter_) presenter_->end(control_);
        if (loop_ && stoppedBy_.empty() && nextPass(end, m)) continue;
        finishOutputs(m);
        screen_ = textScreen(m.textCells());
        endTime_ = m.now();
        machine_ = nullptr;
        return end;
    }
}

void RunSession::seekTo(uint64_t retrace) { seek_ = SeekTarget{false, retrace}; }

void RunSession::seekToChapter(size_t index) { seek_ = SeekTarget{true, index}; }

void RunSession::surveyNow() {
    if (phase_ != Phase::Live || !machine_) return;
    surveyAsked_ = true;
    if (!seek_) seek_ = SeekTarget{false, lastRetrace_ + 1};
}

bool RunSession::reached(const SeekTarget& t, const pc::FrameView& f) const {
    return t.chapter ? chapters_.chapters().size() > t.value : f.retrace >= t.value;
}

void RunSession::goLive(const pc::FrameView* f) {
    phase_ = Phase::Live;
    // The replay of a pass that never came to the loop's start.
    if (loop_ && !f && !passBegan_) passMissed_ = true;
    liveFrom_ = f ? f->retrace : lastRetrace_ + 1;
    target_.reset();
    machine_->trace().setMask(traceMask_);
    // The viewer's keys after this point are not part of the run any more.
    history_.erase(history_.begin() + std::ptrdiff_t(historyNext_), history_.end());
    queuedKeys_.clear();
    firstPresentedSample_ = f ? firstSampleAt(f->time, settings_.audioRateHz) : samples_;
    if (presenter_) {
        presenter_->start(control_);
        // Stopped at a key wait: the screen as it stands.
        if (!f) presenter_->frame(machine_->frame());
    }
}

// Live, the queued keys are recorded under this retrace and sent. In a replay, entries whose
// retrace has come are sent in order, and historyNext_ marks the first one not yet sent.
void RunSession::deliverKeys(uint64_t retrace) {
    if (phase_ == Phase::Live) {
        if (queuedKeys_.empty()) return;
        history_.push_back(ViewerKeys{retrace, queuedKeys_});
        queuedKeys_.clear();
        machine_->sendKeys(history_.back().bytes);
        return;
    }
    while (historyNext_ < history_.size() && history_[historyNext_].retrace <= retrace)
        machine_->sendKeys(history_[historyNext_++].bytes);
}

void RunSession::stopIfAsked() {
    if (!seek_ || phase_ != Phase::Live) return;
    // Keys on their way belong to the next retrace.
    if (!queuedKeys_.empty()) history_.push_back(ViewerKeys{lastRetrace_ + 1, queuedKeys_});
    queuedKeys_.clear();
    machine_->stop(0, "seek");
}

void RunSession::checkOutputs() {
    if (!machine_ || phase_ != Phase::Live || !stoppedBy_.empty()) return;
    for (RunConsumer* c : consumers_)
        if (c->failed()) {
            stoppedBy_ = c->failure();
            machine_->stop(hostStatus::kOutputFailed, stoppedBy_);
        }
}

void RunSession::finishOutputs(pc::MachineControl& c) {
    if (framesTaken_ && !endedAtEndPoint_) {
        pc::FrameView f = c.frame();
        f.retrace += 1;
        uint64_t h = pc::hashFrame(f);
        for (RunConsumer* consumer : consumers_)
            if (consumer->takesFrames()) consumer->lastScreen(f, h);
    }
    // A failure is said once: the one that stopped the run was its message.
    for (RunConsumer* consumer : consumers_) {
        std::string why;
        bool finished = consumer->finish(why);
        if (consumer->failed()) why = consumer->failure();
        else if (finished) continue;
        if (why != stoppedBy_ && std::find(outputErrors_.begin(), outputErrors_.end(), why) == outputErrors_.end())
            outputErrors_.push_back(why);
    }
}

int RunSession::report(const pc::ProgramEnd& end, bool printScreen) const {
    if (printScreen) std::cout << screen_ << std::flush;
    if (std::string message = endMessage(end); !message.empty()) std::cerr << "lumorix: " << message << "\n";
    if (startMissed_)
        std::cerr << "lumorix: the run ended at " << clockText(endTime_)
                  << ", before the point it was to be shown from\n";
    for (const std::string& e : outputErrors_) std::cerr << "lumorix: " << e << "\n";
    return outputErrors_.empty() ? end.status : hostStatus::kOutputFailed;
}

void RunSession::frame(const pc::FrameView& f) {
    lastRetrace_ = f.retrace;
    chapters_.frame(f);
    if (phase_ != Phase::Live) {
        if (phase_ == Phase::Survey || !reached(*target_, f)) {
            deliverKeys(f.retrace);
            return;
        }
        goLive(&f);
    }
    if (stopAtSignals_ && util::StopSignals::received()) {
        int signal = util::StopSignals::received();
        endedAtEndPoint_ = true;
        hostStopped_ = true;
        machine_->stop(util::StopSignals::status(signal), "stopped by " + util::StopSignals::name(signal) +
                                                              (signalNote_.empty() ? "" : "; " + signalNote_));
    }
    if (loop_) {
        passBegan_ = passBegan_ || reached(loopStart_, f);
        if (passBegan_ && loopEnd_ && reached(*loopEnd_, f)) endPassHere();
        ++passFrames_;
    } else if (endRetrace_ && f.retrace >= *endRetrace_) {
        endedAtEndPoint_ = true;
        machine_->setTextMode();
        machine_->stop(0, {});
    }
    ++frames_;
    if (framesTaken_) {
        // A frame of the last one's serial shows what it showed: its hash.
        const uint64_t h = f.serial != 0 && f.serial == lastSerial_ ? lastHash_ : pc::hashFrame(f);
        assert(h == pc::hashFrame(f));
        lastSerial_ = f.serial;
        lastHash_ = h;
        for (RunConsumer* c : consumers_)
            if (c->takesFrames()) c->frame(f, h);
    }
    checkOutputs();
    if (presenter_) presenter_->frame(f);
    deliverKeys(f.retrace);
    stopIfAsked();
}

void RunSession::pace(pc::Nanoseconds target) {
    // Surveys and replays are not paced by the presenter, as nobody is watching them.
    if (phase_ != Phase::Live) return;
    if (presenter_) presenter_->pace(target);
    stopIfAsked();
}

void RunSession::audio(const int16_t* samples, size_t count) {
    uint64_t first = samples_;
    samples_ += count;
    if (phase_ != Phase::Live || samples_ <= firstPresentedSample_) return;
    if (first < firstPresentedSample_) {
        size_t skip = size_t(firstPresentedSample_ - first);
        samples += skip;
        count -= skip;
    }
    if (audioTaken_) {
        for (RunConsumer* c : consumers_)
            if (c->takesAudio()) c->audio(samples, count);
        checkOutputs();
    }
    if (presenter_) presenter_->audio(samples, count);
}

bool RunSession::takesAudio() const { return audioTaken_ || (presenter_ && presenter_->takesAudio()); }

bool RunSession::waitingForInput(pc::MachineControl& c) {
    // The key script first; a presenter that takes input of its own (the window)
    // is always asked too.
    bool scripted = feeder_ && feeder_->supply(c);
    if (phase_ != Phase::Live) {
        if (scripted || historyNext_ < history_.size()) return true;
        if (phase_ == Phase::Survey) return false;
        // Nothing will come before the point sought: the run goes on from here.
        goLive(nullptr);
    }
    bool presented = presenter_ && presenter_->waitingForInput(control_);
    if (loop_ && !scripted) retryAtKeyWait();
    stopIfAsked();
    return scripted || presented || !queuedKeys_.empty() || passRetry_;
}

void RunSession::trace(const pc::TraceEvent& e) {
    if (traceLog_ && phase_ == Phase::Live) traceLog_->line(e);
}

void RunSession::fileOpening(std::string_view name) {
    if (presenter_) presenter_->fileOpening(name);
}

void RunSession::fileOpened(std::string_view) {
    if (machine_) chapters_.fileOpened(machine_->frame().mode);
}

void RunSession::Control::sendKeys(const std::vector<uint8_t>& bytes) {
    // Queued rather than sent, so that deliverKeys() can record the retrace at which the machine
    // gets them.
    s_.queuedKeys_.insert(s_.queuedKeys_.end(), bytes.begin(), bytes.end());
}

void RunSession::Control::stop(int status, std::string message) {
    s_.hostStopped_ = true;
    s_.machine_->stop(status, std::move(message));
    std::abort();  // never reached: the machine's stop ends the run
}

// ---- The loop ----

void RunSession::endPassHere() {
    if (lastPass()) {
        endedAtEndPoint_ = true;
        machine_->setTextMode();
        machine_->stop(0, {});
    }
    if (passFrames_ == 0) {
        // The end point comes first in this run: there is nothing to show.
        failPass(loopPass_.name + " begins at " + clockText(pc::Vga::retraceStart(lastRetrace_)) +
                     ", not before --end-at " + loopEndText_,
                 "Nothing before the end point", true);
        holdPass_ = true;
    }
    loopBack_ = true;
    machine_->stop(0, "loop");
}

void RunSession::retryAtKeyWait() {
    // After the loop's start only an error's screen asks for a key (the
    // setup screen comes before it): the pass has failed, and the next one
    // comes after a while unless the viewer's key ends the wait first.
    if (passRetry_ || !loopPass_.failure.empty() || !(passBegan_ || passMissed_)) return;
    failShort(nullptr, !lastPass());
    if (lastPass()) return;
    passRetry_ = true;
    machine_->schedule(
        machine_->now() + kPassRetryNs,
        [this] {
            loopBack_ = true;
            machine_->stop(0, "loop");
        },
        "next pass");
}

std::string RunSession::missedText() const {
    if (loopStart_.chapter) return "the run has no " + chapterName(loopStart_.value, surveyChapters_) + " this time";
    return "the run ends before " + clockText(pc::Vga::retraceStart(loopStart_.value)) + " this time";
}

void RunSession::failShort(const pc::ProgramEnd* end, bool again) {
    const std::string why = stopText(end);
    if (passBegan_) failPass(loopPass_.name + " stopped short: " + why, loopPass_.name + " stopped", again);
    else failPass(missedText() + ": " + why, "No " + loopPass_.name, again);
}

void RunSession::failPass(const std::string& what, const std::string& shown, bool again) {
    const std::string later = "again in " + std::to_string(kPassRetryNs / pc::kNsPerSecond) + " s";
    std::cerr << "lumorix: pass " << loopPass_.number << ": " << what << (again ? "; " + later : "") << "\n";
    std::string word = capitalised(shown);
    loopPass_.failure = again ? word + " - " + later : word;
    ++loopPass_.failures;
}

std::string RunSession::stopText(const pc::ProgramEnd* end) const {
    std::string text =
        end ? "the program ended at " + clockText(machine_->now()) + " with status " + std::to_string(end->status)
            : "the program waits for a key at " + clockText(machine_->now());
    if (std::string message = end ? endMessage(*end) : ""; !message.empty()) text += " (" + message + ")";
    // An error on the text screen says what went wrong: its first line of words.
    if (machine_->frame().mode == pc::videoMode::kText) {
        std::istringstream screen(textScreen(machine_->textCells()));
        for (std::string line; std::getline(screen, line);) {
            auto letter = std::find_if(line.begin(), line.end(), [](char c) { return std::isalnum(uint8_t(c)); });
            if (letter == line.end()) continue;
            size_t from = line.find_first_not_of(' ');
            text += ": \"" + line.substr(from) + "\"";
            break;
        }
    }
    return text;
}

bool RunSession::nextPass(pc::ProgramEnd& end, pc::Machine& m) {
    bool hold = holdPass_;
    const bool stopped = loopBack_;
    holdPass_ = loopBack_ = false;
    if (!stopped) {
        // The program ended: the end of a pass that ends with it; otherwise
        // before the pass could end.
        if (hostStopped_ || lastPass()) return false;
        if ((!passBegan_ || loopEnd_) && loopPass_.failure.empty()) {
            failShort(&end, true);
            hold = true;
        }
    }
    if (presenter_) {
        // The end as it stands (an error's message), shown while the presenter holds it.
        if (hold) presenter_->frame(m.frame());
        if (!presenter_->passEnded(hold ? kPassRetryNs : 0)) {
            if (stopped) {
                // As at an end point.
                m.setTextMode();
                end = pc::ProgramEnd{0, {}};
                endedAtEndPoint_ = true;
            }
            return false;
        }
    }
    // From the loop's start again, with the viewer's keys before it; those from
    // there on are forgotten, as keys after a seek's target are.
    const auto& seen = chapters_.chapters();
    uint64_t cut = liveFrom_;  // the start not found: from where the pass was shown
    if (!loopStart_.chapter) cut = loopStart_.value;
    else if (seen.size() > loopStart_.value) cut = seen[loopStart_.value].retrace;
    std::erase_if(history_, [cut](const ViewerKeys& k) { return k.retrace >= cut; });
    target_ = loopStart_;
    if (!loopStart_.chapter && loopStart_.value == 0) {
        target_.reset();
        history_.clear();
    }
    ++loopPass_.number;
    loopPass_.failure.clear();
    passBegan_ = passMissed_ = false;
    passFrames_ = 0;
    startMissed_ = false;
    return true;
}

// Keys can be waiting in two places, in the session's queue until the next retrace and then in the
// machine, and both must be empty.
bool RunSession::Control::keysDelivered() const { return s_.queuedKeys_.empty() && s_.machine_->keysDelivered(); }

}  // namespace host
