// A fresh virtual PC for a test, with its own empty directory, the program's
// modules reset and attached to it.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "show/base/machine_access.h"

namespace testing_support {

// Resets the state of the program's modules that a test program uses, as at the
// start of a run. Each show test program defines it (its modules.cpp) with the
// reset lists of its layer and of those below.
void resetShowModules();

// A host that records frames and audio and types queued keys when the program
// waits for one.
class RecordingHost : public pc::HostLink {
public:
    void frame(const pc::FrameView& f) override;
    void audio(const int16_t* samples, size_t count) override { audio_.insert(audio_.end(), samples, samples + count); }
    bool waitingForInput(pc::MachineControl& m) override;

    // Key names as the key script knows them (Enter, Up, "a", ...), typed one at a
    // time when the program waits for a key.
    std::vector<std::string> typed;
    size_t typedNext = 0;
    int pendingPresses = 0;             // timed presses still to come
    std::vector<pc::FrameView> frames;  // only the times, modes, retrace numbers
    std::vector<int16_t> audio_;
    std::function<void(const pc::FrameView&)> onFrame;
};

// The fast machine: the processor's work and the disk take no time, so a test of
// waits and fades counts no loading time.
inline pc::Settings fastMachine() {
    pc::Settings s;
    s.cpuMhz = 0;
    return s;
}

// The set-1 bytes for a key name (make and break).
std::vector<uint8_t> keyBytes(const std::string& name);

class TestMachine {
public:
    explicit TestMachine(pc::Settings settings = {});
    ~TestMachine();

    pc::Machine& m() { return *machine_; }
    RecordingHost& host() { return host_; }
    const std::filesystem::path& dir() const { return dir_; }

    void writeFile(const std::string& name, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> readFile(const std::string& name) const;
    // Types keys when the program waits for them.
    void type(std::initializer_list<std::string> keys);
    // Presses a key at an emulated time (seconds).
    void pressAt(double seconds, const std::string& name);

    // Runs `body` as part of the program; gives how it ended (status -1 when the
    // body returned normally).
    pc::ProgramEnd run(const std::function<void()>& body);
    // The text screen as 25 lines of 80 characters (code page 437 bytes).
    std::vector<std::string> screenLines() const;
    // The attribute of a cell (column and row from 1).
    uint8_t attrAt(int column, int row) const;

private:
    std::filesystem::path dir_;
    RecordingHost host_;
    std::unique_ptr<pc::Machine> machine_;
    std::optional<show::MachineAttachment> attached_;
};

}  // namespace testing_support
