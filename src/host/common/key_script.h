// Key scripts: keys typed when the program waits for one, or pressed at set
// emulated times.
//
//   NAME           typed the next time the program waits for console input
//   text:STRING    each character of STRING typed that way
//   @SECONDS:NAME  pressed and released at that emulated time, whatever the
//                  program is doing (SECONDS decimal, 0 to 1000000: 2, 0.25)
// Names: Esc, Enter, Space, Up, Down, Left, Right, Backspace, Tab, KpEnter,
// CtrlBreak, or a single character (upper case and symbols are typed with Shift).
#pragma once
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine_control.h"

namespace host {

struct KeyItem {
    bool timed = false;
    double atSeconds = 0;
    std::string name;
};

std::optional<std::vector<KeyItem>> parseKeyScript(const std::string& text, std::string& error);

// The set-1 bytes that pressing and releasing a named key sends, or nothing for an
// unknown name.
std::optional<std::vector<uint8_t>> keyStrokeBytes(const std::string& name);

// Feeds a key script to a machine.
class KeyFeeder {
public:
    explicit KeyFeeder(std::vector<KeyItem> items);
    // Schedules the timed keys at their emulated times.
    void attach(pc::MachineControl& m);
    // The program waits for a key: types the next typed key. False when no key
    // will come any more (nothing typed left, no timed key still ahead).
    bool supply(pc::MachineControl& m);
    bool typedLeft() const { return !typed_.empty(); }

private:
    std::deque<std::string> typed_;
    std::vector<KeyItem> timed_;
    size_t timedPending_ = 0;
};

}  // namespace host
