#include "host/session/run_session.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <iostream>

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
    if (t <= 0) return 0;
    using Wide = __int128;
    return uint64_t((Wide(t) * rateHz + (pc::kNsPerSecond - 1)) / pc::kNsPerSecond);
}

// The retrace on screen at `t`, and the first one that starts at or after it.
uint64_t retraceShownAt(pc::Nanoseconds t) { return pc::Vga::frameAt(t); }
uint64_t retraceFrom(pc::Nanoseconds t) {
    uint64_t n = pc::Vga::frameAt(t);
    return pc::Vga::retraceStart(n) < t ? n + 1 : n;
}

}  // namespace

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
    if (!s->resolvePoint(o.startAt, "--start-at", start, error) || !s->resolvePoint(o.endAt, "--end-at", end, error))
        return nullptr;
    if (start && start->value > 0) s->target_ = start;
    if (end) {
        if (start && end->value <= start->value) {
            error = "--end-at " + o.endAt.text + " is not after --start-at " + o.startAt.text;
            return nullptr;
        }
        s->endRetrace_ = end->value;
    }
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

void RunSession::addConsumer(RunConsumer* c) {
    consumers_.push_back(c);
    framesTaken_ = framesTaken_ || c->takesFrames();
    audioTaken_ = audioTaken_ || c->takesAudio();
}

bool RunSession::resolvePoint(const RunPoint& p, const char* option, std::optional<SeekTarget>& out,
                              std::string& error) {
    switch (p.kind) {
        case RunPoint::Kind::None: return true;
        case RunPoint::Kind::Time:
            out = SeekTarget{false, std::string(option) == "--end-at" ? retraceFrom(p.time) : retraceShownAt(p.time)};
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
    return true;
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
    // The trace is of what is shown: not of a survey or a replay.
    m.trace().setMask(phase == Phase::Live ? traceMask_ : 0);
    feeder_ = std::make_unique<KeyFeeder>(keys_);
    feeder_->attach(m);
    if (phase == Phase::Live && presenter_) presenter_->start(control_);
    if (maxSeconds_ > 0)
        m.schedule(
            pc::Nanoseconds(std::llround(maxSeconds_ * 1e9)),
            [&m] { m.stop(hostStatus::kMaxSeconds, "stopped after --max-seconds of emulated time"); }, "--max-seconds");
    pc::ProgramEnd end = show::runProgram(m);
    // A pass that was only replaying has shown nothing: a seek asked for before
    // it went live is simply the next one.
    return end;
}

pc::ProgramEnd RunSession::run() {
    for (;;) {
        pc::Machine m(settings_, *this);
        pc::ProgramEnd end = runPass(m, target_ ? Phase::Replay : Phase::Live);
        // A seek goes on with a new machine; an output that failed ends the run.
        if (seek_ && stoppedBy_.empty()) {
            if (presenter_) presenter_->end(control_);
            target_ = seek_;
            seek_.reset();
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
        finishOutputs(m);
        screen_ = textScreen(m.textCells());
        endTime_ = m.now();
        machine_ = nullptr;
        return end;
    }
}

void RunSession::seekTo(uint64_t retrace) { seek_ = SeekTarget{false, retrace}; }

void RunSession::seekToChapter(size_t index) { seek_ = SeekTarget{true, index}; }

bool RunSession::reached(const SeekTarget& t, const pc::FrameView& f) const {
    return t.chapter ? chapters_.chapters().size() > t.value : f.retrace >= t.value;
}

void RunSession::goLive(const pc::FrameView* f) {
    phase_ = Phase::Live;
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
    if (!end.message.empty() && end.message != "warm restart" && end.message != "cold restart")
        std::cerr << "lumorix: " << end.message << "\n";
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
        machine_->stop(util::StopSignals::status(signal), "stopped by " + util::StopSignals::name(signal) +
                                                              (signalNote_.empty() ? "" : "; " + signalNote_));
    }
    if (endRetrace_ && f.retrace >= *endRetrace_) {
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
    stopIfAsked();
    return scripted || presented || !queuedKeys_.empty();
}

void RunSession::trace(const pc::TraceEvent& e) {
    if (traceLog_ && phase_ == Phase::Live) traceLog_->line(e);
}

void RunSession::fileOpened(std::string_view) {
    if (machine_) chapters_.fileOpened(machine_->frame().mode);
}

void RunSession::Control::sendKeys(const std::vector<uint8_t>& bytes) {
    s_.queuedKeys_.insert(s_.queuedKeys_.end(), bytes.begin(), bytes.end());
}

void RunSession::Control::stop(int status, std::string message) {
    s_.machine_->stop(status, std::move(message));
    std::abort();  // never reached: the machine's stop ends the run
}

bool RunSession::Control::keysDelivered() const { return s_.queuedKeys_.empty() && s_.machine_->keysDelivered(); }

}  // namespace host
