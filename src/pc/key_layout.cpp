/*
 * Turns a key name into the bytes of pressing and releasing that key. The named keys are tried
 * first, then CtrlBreak, then a single character, which is searched for in two parallel tables
 * whose index is the make code. No state is kept between calls.
 */
#include "pc/key_layout.h"

#include <cctype>

namespace pc {

namespace {

// Make codes 00h-39h: unshifted and shifted characters.
// clang-format off
const char kPlain[] = "\0\x1b" "1234567890-=\b\t" "qwertyuiop[]\r\0" "asdfghjkl;'`\0\\" "zxcvbnm,./\0*\0 ";
// Must match kPlain in length and order: one index reads both, and the bound comes from kPlain
// alone. A zero entry is a code without a character.
const char kShifted[] = "\0\x1b" "!@#$%^&*()_+\b\t" "QWERTYUIOP{}\r\0" "ASDFGHJKL:\"~\0|" "ZXCVBNM<>?\0*\0 ";
// clang-format on
constexpr uint8_t kLayoutCodes = sizeof(kPlain) - 1;
constexpr uint8_t kLeftShift = 0x2A;

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> keyStrokeBytes(std::string_view name) {
    struct Named {
        std::string_view name;
        uint8_t code;
        bool extended;
    };
    static const Named named[] = {{"Esc", 0x01, false},       {"Enter", 0x1C, false}, {"Space", 0x39, false},
                                  {"Backspace", 0x0E, false}, {"Tab", 0x0F, false},   {"Up", 0x48, true},
                                  {"Down", 0x50, true},       {"Left", 0x4B, true},   {"Right", 0x4D, true},
                                  {"KpEnter", 0x1C, true},    {"F1", 0x3B, false},    {"F10", 0x44, false},
                                  {"F12", 0x58, false}};
    for (auto& k : named) {
        if (!sameName(name, k.name)) continue;
        // Up, for example, gives E0 48 E0 C8.
        if (k.extended) return std::vector<uint8_t>{0xE0, k.code, 0xE0, uint8_t(k.code | 0x80)};
        return std::vector<uint8_t>{k.code, uint8_t(k.code | 0x80)};
    }
    // Ctrl goes down first and comes up last, around the prefixed make and break of code 46h.
    if (sameName(name, "CtrlBreak")) return std::vector<uint8_t>{0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D};
    // A NUL character would match the zero entries, so it is turned away here.
    if (name.size() == 1 && name[0] != 0) {
        // The lowest code wins: '*' is found shifted at 09h, before the plain one at 37h, and
        // gives 2A 09 89 AA.
        for (uint8_t code = 1; code < kLayoutCodes; ++code) {
            if (kPlain[code] == name[0]) return std::vector<uint8_t>{code, uint8_t(code | 0x80)};
            if (kShifted[code] == name[0])
                return std::vector<uint8_t>{kLeftShift, code, uint8_t(code | 0x80), uint8_t(kLeftShift | 0x80)};
        }
    }
    return std::nullopt;
}

}  // namespace pc
