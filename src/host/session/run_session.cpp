#include "host/session/run_session.h"

#include <cassert>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "pc/frame_hash.h"
#include "host/common/text_screen.h"
#include "host/session/capture.h"
#include "host/session/show_files.h"
#include "host/session/wav_writer.h"
#include "show/program/program.h"

namespace host {

RunSession::RunSession(const Options& o) : settings_(o.machine), maxSeconds_(o.maxSeconds) {}

RunSession::~RunSession() = default;

std::unique_ptr<RunSession> RunSession::open(const Options& o, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_directory(o.machine.directory, ec)) {
        error = "no such directory " + o.machine.directory.string();
        return nullptr;
    }
    std::unique_ptr<RunSession> s(new RunSession(o));
    s->keys_ = o.keyItems;
    util::OutputFile::Guard guard = showFilesGuard(s->settings_);
    if (!o.captureDir.empty()) {
#ifndef LUMORIX_HAVE_CAPTURE
        // A build without libpng (the page's) writes no PNG files.
        error = "captures are not available in this build";
        return nullptr;
#else
        s->capture_ = std::make_unique<Capture>(o.captureDir, guard);
        if (!s->capture_->openError().empty()) {
            error = s->capture_->openError();
            return nullptr;
        }
        s->addFrameConsumer(s->capture_.get());
#endif
    }
    if (!o.frameLog.empty() && !s->frameLog_.open(o.frameLog, error, guard)) return nullptr;
    if (!o.wavFile.empty()) {
        s->wav_ = std::make_unique<WavWriter>(s->settings_.audioRateHz);
        if (!s->wav_->open(o.wavFile, error, guard)) return nullptr;
        s->addAudioConsumer(s->wav_.get());
    }
    return s;
}

pc::ProgramEnd RunSession::run() {
    pc::Machine m(settings_, *this);
    pc::MachineControl& control = m;
    feeder_ = std::make_unique<KeyFeeder>(keys_);
    feeder_->attach(control);
    if (presenter_) presenter_->start(control);
    if (maxSeconds_ > 0)
        control.schedule(pc::Nanoseconds(std::llround(maxSeconds_ * 1e9)), [&control] {
            control.stop(hostStatus::kMaxSeconds, "stopped after --max-seconds of emulated time");
        });
    running_ = &control;
    pc::ProgramEnd end = show::runProgram(m);
    running_ = nullptr;
    if (presenter_) presenter_->end(control);
    finishOutputs(control);
    screen_ = textScreen(control.textCells());
    return end;
}

void RunSession::outputFailed(const std::string& message) {
    if (!running_ || !stoppedBy_.empty()) return;
    stoppedBy_ = message;
    running_->stop(hostStatus::kOutputFailed, message);
}

void RunSession::finishOutputs(pc::MachineControl& c) {
    if (!frameConsumers_.empty()) {
        pc::FrameView f = c.frame();
        f.retrace += 1;
        uint64_t h = pc::hashFrame(f);
        for (auto* consumer : frameConsumers_) consumer->frame(f, h);
    }
    // A failure is said once: the one that stopped the run was its message.
    auto failed = [this](const std::string& why) {
        if (why != stoppedBy_) outputErrors_.push_back(why);
    };
    std::string why;
    if (frameLog_.isOpen() && !frameLog_.commit(why)) failed(why);
    if (wav_ && !wav_->finish(why)) failed(why);
#ifdef LUMORIX_HAVE_CAPTURE
    if (capture_ && capture_->failed()) failed(capture_->failure());
    if (capture_ && !capture_->finish(why)) failed(why);
#endif
}

int RunSession::report(const pc::ProgramEnd& end) const {
    std::cout << screen_ << std::flush;
    if (!end.message.empty() && end.message != "warm restart" && end.message != "cold restart")
        std::cerr << "lumorix: " << end.message << "\n";
    for (const std::string& e : outputErrors_) std::cerr << "lumorix: " << e << "\n";
    return outputErrors_.empty() ? end.status : hostStatus::kOutputFailed;
}

void RunSession::frame(const pc::FrameView& f) {
    ++frames_;
    if (frameLog_.isOpen() || !frameConsumers_.empty()) {
        // A frame of the last one's serial shows what it showed: its hash.
        const uint64_t h = f.serial != 0 && f.serial == lastSerial_ ? lastHash_ : pc::hashFrame(f);
        assert(h == pc::hashFrame(f));
        lastSerial_ = f.serial;
        lastHash_ = h;
        if (frameLog_.isOpen()) {
            // "RETRACE MICROSECONDS MODE HASH": decimal, decimal, two and
            // sixteen hexadecimal digits in capitals and small letters.
            char line[80];
            char* p = std::to_chars(line, line + 20, f.retrace).ptr;
            *p++ = ' ';
            p = std::to_chars(p, p + 21, f.time / 1000).ptr;
            *p++ = ' ';
            constexpr char kHex[] = "0123456789ABCDEF0123456789abcdef";
            *p++ = kHex[f.mode >> 4];
            *p++ = kHex[f.mode & 15];
            *p++ = ' ';
            for (int shift = 60; shift >= 0; shift -= 4) *p++ = kHex[16 + ((h >> shift) & 15)];
            *p++ = '\n';
            frameLog_.write(line, size_t(p - line));
            if (frameLog_.failed()) outputFailed(frameLog_.failure());
        }
        for (auto* c : frameConsumers_) c->frame(f, h);
#ifdef LUMORIX_HAVE_CAPTURE
        if (capture_ && capture_->failed()) outputFailed(capture_->failure());
#endif
    }
    if (presenter_) presenter_->frame(f);
}

void RunSession::pace(pc::Nanoseconds target) {
    if (presenter_) presenter_->pace(target);
}

void RunSession::audio(const int16_t* samples, size_t count) {
    for (auto* c : audioConsumers_) c->audio(samples, count);
    if (wav_ && wav_->failed()) outputFailed(wav_->failure());
    if (presenter_) presenter_->audio(samples, count);
}

bool RunSession::takesAudio() const {
    return !audioConsumers_.empty() || (presenter_ && presenter_->takesAudio());
}

bool RunSession::waitingForInput(pc::MachineControl& c) {
    // The key script first; a presenter that takes input of its own (the window)
    // is always asked too.
    bool scripted = feeder_ && feeder_->supply(c);
    bool presented = presenter_ && presenter_->waitingForInput(c);
    return scripted || presented;
}

}  // namespace host
