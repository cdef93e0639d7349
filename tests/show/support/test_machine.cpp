/*
 * Gives a test a virtual PC with a temporary directory of its own and acts as its host. Queued
 * keys go in one at a time when the machine asks for input, timed ones through its clock. The
 * show's modules are reset after the machine is attached, so a test sets its configuration after
 * construction. A program that ends early comes back from run() as a value.
 */
#include "show_support/test_machine.h"

#include "pc/key_layout.h"

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace testing_support {

std::vector<uint8_t> keyBytes(const std::string& name) {
    auto bytes = pc::keyStrokeBytes(name);
    if (!bytes) throw std::invalid_argument("no such key: " + name);
    return *bytes;
}

void RecordingHost::frame(const pc::FrameView& f) {
    pc::FrameView copy = f;
    // The stored view has no pixel, palette or text pointers; a test that needs them reads the
    // full view in onFrame.
    copy.pixels = copy.dac = copy.text = nullptr;
    frames.push_back(copy);
    if (onFrame) onFrame(f);
}

bool RecordingHost::waitingForInput(pc::MachineControl& m) {
    // Earlier keys must be delivered before the next is typed.
    if (!m.keysDelivered()) return true;
    if (typedNext < typed.size()) {
        m.sendKeys(keyBytes(typed[typedNext++]));
        return true;
    }
    return pendingPresses > 0;
}

TestMachine::TestMachine(pc::Settings settings) {
    // The process id separates test programs running side by side, the counter the machines within
    // one.
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("lumorix-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    settings.directory = dir_;
    machine_ = std::make_unique<pc::Machine>(settings, host_);
    attached_.emplace(*machine_);
    resetShowModules();
}

TestMachine::~TestMachine() {
    // The attachment refers to the machine, so it goes first.
    attached_.reset();
    machine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void TestMachine::writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> TestMachine::readFile(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void TestMachine::type(std::initializer_list<std::string> keys) {
    for (auto& k : keys) host_.typed.push_back(k);
}

void TestMachine::pressAt(double seconds, const std::string& name) {
    auto bytes = keyBytes(name);
    pc::Machine* mp = machine_.get();
    RecordingHost* h = &host_;
    // Counted until the key is sent, so that waitingForInput() goes on reporting that input is
    // coming.
    ++host_.pendingPresses;
    machine_->clock().schedule(pc::Nanoseconds(seconds * 1e9), [mp, h, bytes] {
        --h->pendingPresses;
        mp->keyboard().send(bytes);
    });
}

pc::ProgramEnd TestMachine::run(const std::function<void()>& body) {
    try {
        body();
    } catch (const pc::ProgramEnd& e) {
        return e;
    }
    return pc::ProgramEnd{-1, {}};
}

std::vector<std::string> TestMachine::screenLines() const {
    std::vector<std::string> lines;
    const uint8_t* t = machine_->memory().raw(pc::layout::kTextBuffer);
    for (int r = 0; r < 25; ++r) {
        std::string line;
        for (int c = 0; c < 80; ++c) line += char(t[(r * 80 + c) * 2]);
        lines.push_back(line);
    }
    return lines;
}

uint8_t TestMachine::attrAt(int column, int row) const {
    // A cell is a character byte followed by its attribute: column 1, row 2 is byte 161.
    return machine_->memory().raw(pc::layout::kTextBuffer)[((row - 1) * 80 + (column - 1)) * 2 + 1];
}

}  // namespace testing_support
