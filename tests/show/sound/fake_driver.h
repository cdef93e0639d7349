// A stand-in voice driver for the program's tests: an image whose trap leads to a
// routine that records each call and answers as told.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "show_support/test_machine.h"
#include "support/voice_driver_call.h"

namespace sound_test {

struct DriverCall {
    uint16_t bx, ax, cx, dx, es, di, ds;
};

class FakeDriver {
public:
    static constexpr uint16_t kTrap = 0x0777;

    // Writes "CT-VOICE.DRV" into the machine's directory and installs the routine.
    explicit FakeDriver(testing_support::TestMachine& t)
        : handle_(t.m().traps().install(kTrap, [this](pc::Registers& r) { called(r); })) {
        t.writeFile("CT-VOICE.DRV", image());
    }

    static std::vector<uint8_t> image() { return testing_support::voiceDriverImage(kTrap); }

    std::vector<uint16_t> functions() const {
        std::vector<uint16_t> f;
        for (auto& c : calls) f.push_back(c.bx);
        return f;
    }

    std::vector<DriverCall> calls;
    uint16_t initAnswer = 0;                     // what function 3 leaves in AX
    std::function<void(pc::Registers&)> answer;  // changes the registers on return

private:
    void called(pc::Registers& r) {
        calls.push_back({r.bx, r.ax, r.cx, r.dx, r.es, r.di, r.ds});
        if (r.bx == 3) r.ax = initAnswer;
        if (answer) answer(r);
    }
    pc::Traps::Handle handle_;
};

}  // namespace sound_test
