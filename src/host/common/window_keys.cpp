/*
 * Maps key presses to window actions and holds the help text for them. The two tables are
 * separate: windowAction searches kBindings, while windowKeys returns hand-written lines, so a
 * changed binding needs a change in both. Neither function carries out an action; that is left to
 * the caller.
 */
#include "host/common/window_keys.h"

namespace host {

namespace {

// USB HID usages of the keys bound here.
// clang-format off
enum Usage : int {
    kF = 9, kM = 16, kN = 17, kP = 19, kQ = 20, kR = 21, kEnter = 40, kF1 = 58, kF12 = 69, kPause = 72,
    kHome = 74, kPageUp = 75, kPageDown = 78, kRight = 79, kLeft = 80, kDown = 81, kUp = 82
};

// The usage and the Alt state must both match, so a key that works either way needs two rows, as
// F1 has.
struct Binding {
    int usage;
    bool alt;
    WindowAction action;
};

constexpr Binding kBindings[] = {
    {kPageDown, true, WindowAction::NextChapter}, {kN, true, WindowAction::NextChapter},
    {kPageUp, true, WindowAction::PreviousChapter}, {kP, true, WindowAction::PreviousChapter},
    {kRight, true, WindowAction::Forward},          {kLeft, true, WindowAction::Back},
    {kHome, true, WindowAction::Restart},           {kR, true, WindowAction::Restart},
    {kF, true, WindowAction::FastForward},          {kUp, true, WindowAction::VolumeUp},
    {kDown, true, WindowAction::VolumeDown},        {kM, true, WindowAction::Mute},
    {kQ, true, WindowAction::Quit},                 {kEnter, true, WindowAction::Fullscreen},
    {kF1, false, WindowAction::Help},               {kF1, true, WindowAction::Help},
    {kF12, false, WindowAction::Screenshot},        {kPause, false, WindowAction::Pause},
};
// clang-format on

}  // namespace

// Gives the first matching row, or nothing: F12 (69) without Alt is Screenshot, with Alt it has no
// action. Ctrl is not a parameter, so Ctrl+Pause would come out as Pause here; the caller has to
// tell it apart first.
std::optional<WindowAction> windowAction(int usage, bool alt) {
    for (const Binding& b : kBindings)
        if (b.usage == usage && b.alt == alt) return b.action;
    return std::nullopt;
}

const std::vector<WindowKeyHelp>& windowKeys() {
    // Built on the first call and shared by later ones, so the reference stays good while the
    // program runs. The 10 seconds and 8x are written out and must be kept in step with
    // kSeekStepSeconds and kFastForwardFactor.
    static const std::vector<WindowKeyHelp> keys = {
        {"Alt+PgDn, Alt+N", "next chapter (the opening, scenes 1-8, the credits)"},
        {"Alt+PgUp, Alt+P", "back to the start of the chapter, or the one before"},
        {"Alt+Right, Alt+Left", "10 seconds on, 10 seconds back"},
        {"Alt+Home, Alt+R", "restart the run (keys typed so far are forgotten)"},
        {"Alt+F (held)", "fast-forward at 8x, sound muted"},
        {"Alt+Up, Alt+Down", "volume up, down"},
        {"Alt+M", "mute on and off"},
        {"Alt+Q", "quit (as closing the window)"},
        {"Alt+Enter", "fullscreen on and off"},
        {"F1", "this help on the picture, on and off"},
        {"F12", "a PNG screenshot of the emulated screen"},
        {"Pause", "pause; Pause or another key goes on"},
        {"Ctrl+Pause", "Ctrl-Break for the PC"},
    };
    return keys;
}

}  // namespace host
