// The US keyboard layout: the bytes that one stroke of a named key sends (make
// then break; E0h in front of the grey keys; Shift around characters typed with
// it).
//
// Key names: Esc, Enter, Space, Backspace, Tab, Up, Down, Left, Right, KpEnter,
// F1, F10, F12, CtrlBreak (case ignored), or a single character.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pc {

// The bytes of one stroke of a named key, or nothing for an unknown name.
std::optional<std::vector<uint8_t>> keyStrokeBytes(std::string_view name);

}  // namespace pc
