// The keys the window keeps for itself, and what they do: one table for the
// window's key handling, its help overlay and --help. Keys are USB HID usages
// (the numbers SDL gives its scancodes), so this needs nothing of SDL.
//
// Alt belongs to the window: neither Alt key nor any key pressed with it
// reaches the virtual PC, so that the program never sees these.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace host {

// clang-format off
enum class WindowAction {
    NextChapter, PreviousChapter, Forward, Back, Restart, FastForward, VolumeUp, VolumeDown, Mute, Quit,
    Help, Fullscreen, Screenshot, Pause
};
// clang-format on

// How far Alt+Right and Alt+Left go, how fast Alt+F runs, and the volume step.
inline constexpr double kSeekStepSeconds = 10;
inline constexpr int kFastForwardFactor = 8;
inline constexpr int kVolumeStepPercent = 10;

// The window's action for a key going down with or without Alt (Ctrl+Pause is
// Ctrl-Break for the PC, not in this table).
std::optional<WindowAction> windowAction(int usage, bool alt);

struct WindowKeyHelp {
    std::string keys, what;
};
// Every window key with what it does, in the order the help lists them.
const std::vector<WindowKeyHelp>& windowKeys();

}  // namespace host
