// A small host for the virtual PC's device tests: records the frames it is
// handed, types queued key strokes when the program waits for input, and gives
// each machine its own empty directory.
#pragma once
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "support/scratch_folder.h"

namespace pctest {

struct FrameRecord {
    uint64_t retrace;
    pc::Nanoseconds time;
    uint8_t mode;
};

class TestHost : public pc::HostLink {
public:
    void frame(const pc::FrameView& f) override {
        frames.push_back({f.retrace, f.time, f.mode});
        if (onFrame) onFrame(f);
    }
    void pace(pc::Nanoseconds target) override {
        ++paceCalls;
        lastPaced = target;
    }
    void fileOpened(std::string_view name) override { opened.emplace_back(name); }
    void trace(const pc::TraceEvent& e) override {
        traces.push_back(std::string(pc::traceCategoryName(e.category)) + " " + std::to_string(e.retrace) + " " +
                         std::string(e.text));
    }
    bool waitingForInput(pc::MachineControl& m) override {
        ++waits;
        if (!m.keysDelivered()) return true;
        if (keys.empty()) return false;
        m.sendKeys(keys.front());
        keys.pop_front();
        return true;
    }

    std::deque<std::vector<uint8_t>> keys;  // key strokes, typed one per wait
    std::vector<std::string> opened;        // the files the program opened
    std::vector<std::string> traces;        // "CATEGORY RETRACE TEXT"
    std::vector<FrameRecord> frames;
    int64_t paceCalls = 0;
    pc::Nanoseconds lastPaced = -1;
    std::function<void(const pc::FrameView&)> onFrame;
    int waits = 0;
};

// Set-1 bytes of a key stroke: make then break, with the E0h prefix for grey keys.
inline std::vector<uint8_t> stroke(uint8_t code, bool extended = false) {
    if (extended) return {0xE0, code, 0xE0, uint8_t(code | 0x80)};
    return {code, uint8_t(code | 0x80)};
}
// A key pressed while a modifier (Ctrl 1Dh, Shift 2Ah, Alt 38h) is held.
inline std::vector<uint8_t> withModifier(uint8_t modifier, std::vector<uint8_t> key) {
    key.insert(key.begin(), modifier);
    key.push_back(uint8_t(modifier | 0x80));
    return key;
}
inline std::vector<uint8_t> ctrlBreak() { return {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}; }

// A fresh temporary directory, removed again at the end.
using TempDir = testing_support::Scratch;

// A machine with its host and its own directory.
class Rig {
public:
    explicit Rig(pc::Settings s = {}) : machine_(withDir(std::move(s), dir_.path()), host_) {}
    pc::Machine& m() { return machine_; }
    TestHost& host() { return host_; }
    const std::filesystem::path& dir() const { return dir_.path(); }

    // Runs `body` as the program would; gives how it ended (status -1: it returned).
    pc::ProgramEnd run(const std::function<void()>& body) {
        try {
            body();
        } catch (const pc::ProgramEnd& e) {
            return e;
        }
        return pc::ProgramEnd{-1, {}};
    }

    // Row (from 1) of the text screen as 80 characters.
    std::string row(int r) {
        const uint8_t* t = machine_.memory().raw(pc::layout::kTextBuffer);
        std::string line;
        for (int c = 0; c < 80; ++c) line += char(t[((r - 1) * 80 + c) * 2]);
        return line;
    }
    // Row without its trailing blanks.
    std::string trimmedRow(int r) {
        std::string line = row(r);
        line.erase(line.find_last_not_of(' ') + 1);
        return line;
    }
    uint8_t attr(int column, int r) {
        return machine_.memory().raw(pc::layout::kTextBuffer)[((r - 1) * 80 + column - 1) * 2 + 1];
    }

private:
    static pc::Settings withDir(pc::Settings s, const std::filesystem::path& dir) {
        s.directory = dir;
        return s;
    }
    TempDir dir_;
    TestHost host_;
    pc::Machine machine_;
};

// A native routine installed at a fresh address for the length of a test.
inline pc::Traps::Handle routine(pc::Machine& m, pc::Traps::Routine r) {
    return m.traps().installIn(0x7000, std::move(r));
}

}  // namespace pctest
