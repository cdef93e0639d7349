#include "host/common/key_translator.h"

namespace host {

namespace {

struct Entry {
    int usage;
    uint8_t code;
    bool extended;
};

// USB HID keyboard usages (page 07h) and the AT keyboard's set-1 make codes.
// clang-format off
constexpr Entry kTable[] = {
    // Letters A-Z.
    {4, 0x1E, false}, {5, 0x30, false}, {6, 0x2E, false}, {7, 0x20, false}, {8, 0x12, false},
    {9, 0x21, false}, {10, 0x22, false}, {11, 0x23, false}, {12, 0x17, false}, {13, 0x24, false},
    {14, 0x25, false}, {15, 0x26, false}, {16, 0x32, false}, {17, 0x31, false}, {18, 0x18, false},
    {19, 0x19, false}, {20, 0x10, false}, {21, 0x13, false}, {22, 0x1F, false}, {23, 0x14, false},
    {24, 0x16, false}, {25, 0x2F, false}, {26, 0x11, false}, {27, 0x2D, false}, {28, 0x15, false},
    {29, 0x2C, false},
    // Digits 1-9, 0.
    {30, 0x02, false}, {31, 0x03, false}, {32, 0x04, false}, {33, 0x05, false}, {34, 0x06, false},
    {35, 0x07, false}, {36, 0x08, false}, {37, 0x09, false}, {38, 0x0A, false}, {39, 0x0B, false},
    // Enter, Esc, Backspace, Tab, Space, - = [ ] \ (and the ISO # key) ; ' ` , . /
    {40, 0x1C, false}, {41, 0x01, false}, {42, 0x0E, false}, {43, 0x0F, false}, {44, 0x39, false},
    {45, 0x0C, false}, {46, 0x0D, false}, {47, 0x1A, false}, {48, 0x1B, false}, {49, 0x2B, false},
    {50, 0x2B, false}, {51, 0x27, false}, {52, 0x28, false}, {53, 0x29, false}, {54, 0x33, false},
    {55, 0x34, false}, {56, 0x35, false},
    // Caps Lock, F1-F12.
    {57, 0x3A, false}, {58, 0x3B, false}, {59, 0x3C, false}, {60, 0x3D, false}, {61, 0x3E, false},
    {62, 0x3F, false}, {63, 0x40, false}, {64, 0x41, false}, {65, 0x42, false}, {66, 0x43, false},
    {67, 0x44, false}, {68, 0x57, false}, {69, 0x58, false},
    // Print Screen, Scroll Lock; Insert, Home, Page Up, Delete, End, Page Down.
    {70, 0x37, true}, {71, 0x46, false}, {73, 0x52, true}, {74, 0x47, true}, {75, 0x49, true},
    {76, 0x53, true}, {77, 0x4F, true}, {78, 0x51, true},
    // Right, Left, Down, Up.
    {79, 0x4D, true}, {80, 0x4B, true}, {81, 0x50, true}, {82, 0x48, true},
    // Num Lock and the keypad: / * - + Enter 1-9 0 .
    {83, 0x45, false}, {84, 0x35, true}, {85, 0x37, false}, {86, 0x4A, false}, {87, 0x4E, false},
    {88, 0x1C, true}, {89, 0x4F, false}, {90, 0x50, false}, {91, 0x51, false}, {92, 0x4B, false},
    {93, 0x4C, false}, {94, 0x4D, false}, {95, 0x47, false}, {96, 0x48, false}, {97, 0x49, false},
    {98, 0x52, false}, {99, 0x53, false},
    // The ISO key beside left Shift, the menu key.
    {100, 0x56, false}, {101, 0x5D, true},
    // Left Ctrl, Shift, Alt, Windows; right Ctrl, Shift, Alt, Windows.
    {224, 0x1D, false}, {225, 0x2A, false}, {226, 0x38, false}, {227, 0x5B, true},
    {228, 0x1D, true}, {229, 0x36, false}, {230, 0x38, true}, {231, 0x5C, true},
};
// clang-format on

constexpr int kLeftCtrl = 224, kRightCtrl = 228;

void append(std::vector<uint8_t>& out, Set1Key k, bool down) {
    if (k.extended) out.push_back(0xE0);
    out.push_back(down ? k.code : uint8_t(k.code | 0x80));
}

}  // namespace

std::optional<Set1Key> set1ForUsage(int usage) {
    for (const auto& e : kTable)
        if (e.usage == usage) return Set1Key{e.code, e.extended};
    return std::nullopt;
}

std::vector<uint8_t> KeyTranslator::press(int usage, int pcUsage, bool repeat) {
    std::vector<uint8_t> out;
    auto it = held_.find(usage);
    if (it != held_.end()) {
        // Held: a repeat sends the make code again (the PC key stays the one the
        // first press chose).
        if (repeat) append(out, it->second, true);
        return out;
    }
    auto key = set1ForUsage(pcUsage);
    if (!key) return out;
    held_[usage] = *key;
    append(out, *key, true);
    return out;
}

std::vector<uint8_t> KeyTranslator::release(int usage) {
    std::vector<uint8_t> out;
    auto it = held_.find(usage);
    if (it == held_.end()) return out;
    append(out, it->second, false);
    held_.erase(it);
    return out;
}

std::vector<uint8_t> KeyTranslator::releaseAll() {
    std::vector<uint8_t> out;
    for (auto& [usage, key] : held_) append(out, key, false);
    held_.clear();
    return out;
}

std::vector<uint8_t> KeyTranslator::ctrlBreak() const {
    std::vector<uint8_t> out{0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D};
    for (int usage : {kLeftCtrl, kRightCtrl}) {
        auto it = held_.find(usage);
        if (it != held_.end()) append(out, it->second, true);
    }
    return out;
}

}  // namespace host
