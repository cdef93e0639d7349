/*
 * Runs the program without a window and passes its frames and audio to whatever outputs were asked
 * for. runHeadless() parses the keys, opens the outputs, builds the machine around the host link
 * and runs it; the link's overrides then take frames, pacing, sound and requests for input.
 * Consumers are held as plain pointers owned by RunOutputs, so that must outlive the run.
 */
#include "host/headless/headless_host.h"

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <thread>

#include "host/common/frame_hash.h"
#include "host/common/text_screen.h"
#include "host/headless/capture.h"
#include "host/headless/wav_writer.h"
#include "show/program/program.h"

extern char** environ;

namespace host {

namespace {
// A steady clock, so changes to the system time cannot disturb the pacing.
int64_t wallNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

HeadlessHost::HeadlessHost(std::vector<KeyItem> keys, bool realtime) : keys_(std::move(keys)), realtime_(realtime) {}

HeadlessHost::~HeadlessHost() {
    if (frameLog_) std::fclose(frameLog_);
}

bool HeadlessHost::openFrameLog(const std::string& path) {
    frameLog_ = std::fopen(path.c_str(), "w");
    return frameLog_ != nullptr;
}

void HeadlessHost::frame(const pc::FrameView& f) {
    ++frames_;
    // Hashing is skipped when neither the log nor a consumer would use it, but the frame is still
    // counted.
    if (!frameLog_ && frameConsumers_.empty()) return;
    uint64_t h = hashFrame(f);
    if (frameLog_)
        std::fprintf(frameLog_, "%" PRIu64 " %" PRId64 " %02X %016" PRIx64 "\n", f.retrace, f.time / 1000,
                     unsigned(f.mode), h);
    for (auto* c : frameConsumers_) c->frame(f, h);
}

void HeadlessHost::finish(pc::Machine& m) {
    if (frameConsumers_.empty()) return;
    pc::FrameView f = m.vga().frameView();
    f.retrace = m.vga().retraceCount() + 1;
    uint64_t h = hashFrame(f);
    for (auto* c : frameConsumers_) c->frame(f, h);
}

void HeadlessHost::pace(pc::Nanoseconds target) {
    if (!realtime_) return;
    int64_t now = wallNs();
    // The first call anchors the two clocks: at wall time 100 ms with a target of 5 ms the start
    // is 95 ms, so a later target of 25 ms falls due at 120 ms.
    if (wallStartNs_ < 0) wallStartNs_ = now - target;
    int64_t due = wallStartNs_ + target;
    // Sleep only when emulated time is well ahead; small steps add up first.
    if (due - now > 1000000) std::this_thread::sleep_for(std::chrono::nanoseconds(due - now));
}

void HeadlessHost::audio(const int16_t* samples, size_t count) {
    for (auto* c : audioConsumers_) c->audio(samples, count);
}

pc::Settings machineSettings(const Options& o) {
    pc::Settings s = o.machine;
    for (char** e = environ; e && *e; ++e) {
        std::string kv(*e);
        auto eq = kv.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        std::string key = kv.substr(0, eq);
        // Names are upper-cased, so two that differ only in case share one entry and the later one
        // wins.
        for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
        s.environment[key] = kv.substr(eq + 1);
    }
    return s;
}

void reportEnd(pc::Machine& m, const pc::ProgramEnd& end) {
    std::cout << textScreen(m.memory().raw(pc::layout::kTextBuffer)) << std::flush;
    // Restart messages are left out; others go to standard error, apart from the screen text.
    if (!end.message.empty() && end.message != "warm restart" && end.message != "cold restart")
        std::cerr << "lumorix: " << end.message << "\n";
}

RunOutputs::RunOutputs() = default;
RunOutputs::~RunOutputs() = default;

void RunOutputs::finish() {
    if (wav) wav->finish();
}

// Each output is attached only after it has opened. On failure, those opened before stay with
// their owners, `out` and `link`.
bool prepareOutputs(const Options& o, HeadlessHost& link, const pc::Settings& settings, RunOutputs& out) {
    std::error_code ec;
    if (!std::filesystem::is_directory(o.machine.directory, ec)) {
        std::cerr << "lumorix: no such directory " << o.machine.directory.string() << "\n";
        return false;
    }
    if (!o.captureDir.empty()) {
        out.capture = std::make_unique<Capture>(o.captureDir);
        if (!out.capture->ok()) {
            std::cerr << "lumorix: cannot write captures to " << o.captureDir << "\n";
            return false;
        }
        link.addFrameConsumer(out.capture.get());
    }
    if (!o.frameLog.empty() && !link.openFrameLog(o.frameLog)) {
        std::cerr << "lumorix: cannot write the frame log " << o.frameLog << "\n";
        return false;
    }
    if (!o.wavFile.empty()) {
        out.wav = std::make_unique<WavWriter>(o.wavFile, settings.audioRateHz);
        if (!out.wav->ok()) {
            std::cerr << "lumorix: cannot write " << o.wavFile << "\n";
            return false;
        }
        link.addAudioConsumer(out.wav.get());
    }
    return true;
}

void scheduleMaxSeconds(const Options& o, pc::Machine& m) {
    // Zero or less means no limit; 2.5 becomes 2,500,000,000 ns.
    if (o.maxSeconds > 0)
        m.clock().schedule(pc::Nanoseconds(std::llround(o.maxSeconds * 1e9)),
                           [&m] { m.stop(124, "stopped after --max-seconds of emulated time"); });
}

int runHeadless(const Options& o) {
    std::string error;
    auto keys = parseKeyScript(o.keys, error);
    if (!keys) {
        std::cerr << "lumorix: " << error << "\n";
        return 2;
    }
    HeadlessHost hostLink(*keys, o.realtime);
    // The WAV writer and the machine take the same settings, so the header's rate is the one the
    // machine was given.
    pc::Settings settings = machineSettings(o);
    RunOutputs outputs;
    if (!prepareOutputs(o, hostLink, settings, outputs)) return 2;
    // Declared last and so destroyed first, while the host link and the outputs still exist.
    pc::Machine m(settings, hostLink);
    hostLink.attach(m);
    scheduleMaxSeconds(o, m);
    pc::ProgramEnd end = show::runProgram(m);
    hostLink.finish(m);
    outputs.finish();
    reportEnd(m, end);
    return end.status;
}

}  // namespace host
