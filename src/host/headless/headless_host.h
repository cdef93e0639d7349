// The headless host: runs the program in virtual time (or paced to wall time),
// feeds it its key script and writes what was asked for: frame log, captures,
// audio.
#pragma once
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/common/key_script.h"
#include "host/common/options.h"
#include "pc/host_link.h"

namespace host {

// Something that wants every frame (a capture, an encoder).
class FrameConsumer {
public:
    virtual ~FrameConsumer() = default;
    virtual void frame(const pc::FrameView& f, uint64_t hash) = 0;
};

// Something that wants the audio.
class AudioConsumer {
public:
    virtual ~AudioConsumer() = default;
    virtual void audio(const int16_t* samples, size_t count) = 0;
};

class HeadlessHost : public pc::HostLink {
public:
    HeadlessHost(std::vector<KeyItem> keys, bool realtime);
    ~HeadlessHost() override;

    void addFrameConsumer(FrameConsumer* c) { frameConsumers_.push_back(c); }
    void addAudioConsumer(AudioConsumer* c) { audioConsumers_.push_back(c); }
    bool openFrameLog(const std::string& path);
    void attach(pc::Machine& m) { keys_.attach(m); }

    // The program has ended: hands the screen as it was left to the frame
    // consumers (not to the frame log), numbered as the retrace that would have
    // shown it next, so that a capture ends with what the terminal prints.
    void finish(pc::Machine& m);

    void frame(const pc::FrameView& f) override;
    void pace(pc::Nanoseconds target) override;
    void audio(const int16_t* samples, size_t count) override;
    bool waitingForInput(pc::Machine& m) override { return keys_.supply(m); }

    uint64_t frames() const { return frames_; }

private:
    KeyFeeder keys_;
    bool realtime_;
    std::FILE* frameLog_ = nullptr;
    uint64_t frames_ = 0;
    int64_t wallStartNs_ = -1;
    std::vector<FrameConsumer*> frameConsumers_;
    std::vector<AudioConsumer*> audioConsumers_;
};

// The settings of the machine for a run, with the process's environment.
pc::Settings machineSettings(const Options& o);

class Capture;
class WavWriter;

// What a run writes besides its screen: captures and the WAV (the frame log
// belongs to the host link).
struct RunOutputs {
    RunOutputs();
    ~RunOutputs();
    std::unique_ptr<Capture> capture;
    std::unique_ptr<WavWriter> wav;
    // Finishes the files once the run has ended.
    void finish();
};

// Checks the program's directory and opens what the options ask to be written,
// attached to the host link; false after a one-line message on standard error.
bool prepareOutputs(const Options& o, HeadlessHost& link, const pc::Settings& settings, RunOutputs& out);
// Stops the run after --max-seconds of emulated time (status 124).
void scheduleMaxSeconds(const Options& o, pc::Machine& m);

// Runs the program headless as the options say; gives the exit status.
int runHeadless(const Options& o);

// Prints what a run left on the text screen, and the machine's own message.
void reportEnd(pc::Machine& m, const pc::ProgramEnd& end);

}  // namespace host
