// Keys of the host keyboard as the virtual PC's keyboard sends them: set-1 make
// codes when a key goes down (again while it is held and repeats), break codes
// (make + 80h) when it comes up, E0h in front of both for the grey keys.
//
// Keys are named by their USB HID usage number, which is also SDL's scancode
// number, so this needs nothing of SDL.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace host {

struct Set1Key {
    uint8_t code = 0;
    bool extended = false;
};

// The PC key at a position of the host keyboard, or nothing for keys an AT
// keyboard does not have (and for Pause, which the window keeps for itself).
std::optional<Set1Key> set1ForUsage(int usage);

// Whether the key at `usage` is Ctrl, Shift, Alt or the logo key, left or
// right (usages E0h to E7h).
inline bool isModifierUsage(int usage) { return usage >= 0xE0 && usage <= 0xE7; }

// The USB usage of the letter key that types `letter` ('a' to 'z') on a US PC
// keyboard.
inline int usageForLetter(char letter) { return 4 + (letter - 'a'); }

class KeyTranslator {
public:
    // A key went down, or repeats while held. `usage` is the key's position,
    // `pcUsage` the PC key it stands for (the same key, or for letters the key
    // that has that letter on a US keyboard). Bytes to send; none for keys the PC
    // lacks.
    std::vector<uint8_t> press(int usage, int pcUsage, bool repeat);
    std::vector<uint8_t> press(int usage, bool repeat) { return press(usage, usage, repeat); }
    // A key came up: the break code of the PC key its press sent, if any.
    std::vector<uint8_t> release(int usage);
    // Break codes for every key still held (the window lost the keyboard).
    std::vector<uint8_t> releaseAll();
    // Ctrl-Break as a PC keyboard sends Ctrl+Pause: Ctrl down, E0 46, E0 C6, Ctrl
    // up, then Ctrl down again for each Ctrl key still held.
    std::vector<uint8_t> ctrlBreak() const;

private:
    std::map<int, Set1Key> held_;  // by host position
};

}  // namespace host
