// Helpers for tests that run parts of the program on a test machine: keys held
// down, a part run to its end, the screen's pixels.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "show_support/test_machine.h"

namespace show_test {

using testing_support::TestMachine;

// Holds a key down: a make code every `periodMs` from `fromSeconds` to `toSeconds`,
// as the keyboard's repeat sends it.
inline void holdKey(TestMachine& t, uint8_t scanCode, double fromSeconds, double toSeconds, double periodMs = 5) {
    pc::Machine* m = &t.m();
    for (double s = fromSeconds; s < toSeconds; s += periodMs / 1000)
        m->clock().schedule(pc::Nanoseconds(s * 1e9), [m, scanCode] { m->keyboard().send({scanCode}); });
}

// Runs part of the program and fails the test, with what the text screen says,
// when the program ends on the way.
inline void runPart(TestMachine& t, const std::function<void()>& body) {
    pc::ProgramEnd end = t.run(body);
    if (end.status != -1) {
        std::string screen;
        for (const std::string& line : t.screenLines())
            if (line.find_first_not_of(' ') != std::string::npos) screen += line + "\n";
        ADD_FAILURE() << "the program ended with status " << end.status << " " << end.message << "\n" << screen;
    }
}

inline double seconds(pc::Nanoseconds ns) { return double(ns) / 1e9; }

// The screen byte at (x, y).
inline uint8_t pixel(TestMachine& t, int x, int y) { return t.m().memory().raw(0xA0000)[y * 320 + x]; }

}  // namespace show_test
