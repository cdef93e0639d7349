/*
 * Keeps the viewer commands in one constant table, from which the lookups and texts below are read
 * by a plain scan. A key press or double click is matched against the rows to give a command; the
 * help lines and the page's JSON go from the rows to text. The first matching row wins, so the
 * table's order would settle a clash of bindings.
 */
#include "host/player/viewer_commands.h"

namespace host {

namespace {

// USB HID usages of the keys bound here.
// clang-format off
enum Usage : int {
    kF = 9, kM = 16, kN = 17, kP = 19, kQ = 20, kR = 21, kEnter = 40, kF1 = 58, kF11 = 68, kF12 = 69, kPause = 72,
    kHome = 74, kPageUp = 75, kPageDown = 78, kRight = 79, kLeft = 80, kDown = 81, kUp = 82
};
// clang-format on

constexpr KeyBinding::Modifier kAlt = KeyBinding::Alt, kCtrl = KeyBinding::Ctrl, kNone = KeyBinding::None;

// Each row's keys text and its bindings are written separately: the help prints the first, key
// lookup compares the second, so a changed key must be changed in both. A row that leaves out the
// last field does not answer a double click.
std::vector<ViewerCommandInfo> makeTable() {
    using C = ViewerCommand;
    // clang-format off
    return {
        {C::NextChapter, "next-chapter", "Alt+PgDn, Alt+N", {{kPageDown, kAlt}, {kN, kAlt}},
         "next chapter (the opening, scenes 1-8, the credits)", false, false},
        {C::PreviousChapter, "previous-chapter", "Alt+PgUp, Alt+P", {{kPageUp, kAlt}, {kP, kAlt}},
         "back to the start of the chapter, or the one before", false, false},
        {C::Forward, "forward", "Alt+Right", {{kRight, kAlt}}, "10 seconds on", false, false},
        {C::Back, "back", "Alt+Left", {{kLeft, kAlt}}, "10 seconds back", false, false},
        {C::Restart, "restart", "Alt+R", {{kR, kAlt}}, "the show again from the opening, setup keys replayed",
         false, false},
        {C::PowerOn, "power-on", "Alt+Home", {{kHome, kAlt}}, "power-on and the setup screen, typed keys forgotten",
         false, false},
        {C::SeekTo, "seek", "", {}, "go to a time or to where a chapter begins", false, false},
        {C::FastForward, "fast-forward", "Alt+F (held)", {{kF, kAlt}}, "fast-forward at 8x, sound muted", false,
         true},
        {C::VolumeUp, "volume-up", "Alt+Up", {{kUp, kAlt}}, "volume up by 10 %", true, false},
        {C::VolumeDown, "volume-down", "Alt+Down", {{kDown, kAlt}}, "volume down by 10 %", true, false},
        {C::Mute, "mute", "Alt+M", {{kM, kAlt}}, "mute on and off", false, false},
        {C::Pause, "pause", "Pause", {{kPause, kNone}}, "pause; Pause or another key goes on", false, false},
        {C::Screenshot, "screenshot", "F12", {{kF12, kNone}}, "a PNG screenshot of the emulated screen", false,
         false},
        {C::Help, "help", "F1", {{kF1, kNone}, {kF1, kAlt}}, "this help on the picture, on and off", false, false},
        {C::Fullscreen, "fullscreen", "F11, Alt+Enter", {{kF11, kNone}, {kEnter, kAlt}},
         "fullscreen on and off; a double click too", false, false, true},
        {C::CtrlBreak, "ctrl-break", "Ctrl+Pause", {{kPause, kCtrl}}, "Ctrl-Break for the PC", false, false},
        {C::Quit, "quit", "Alt+Q", {{kQ, kAlt}}, "quit (as closing the window)", false, false},
    };
    // clang-format on
}

// Escapes quotes and backslashes alone, which does for the table's plain texts; a control
// character would pass through and make the JSON invalid.
std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

const std::vector<ViewerCommandInfo>& viewerCommands() {
    // Built on the first call, once even if threads race there; references to its rows stay valid
    // because the vector is const and lives until the program exits.
    static const std::vector<ViewerCommandInfo> table = makeTable();
    return table;
}

const ViewerCommandInfo& commandInfo(ViewerCommand c) {
    for (const ViewerCommandInfo& info : viewerCommands())
        if (info.command == c) return info;
    return viewerCommands().front();  // every command has its row
}

std::optional<ViewerCommand> commandForKey(int usage, bool alt, bool ctrl) {
    auto find = [&](KeyBinding::Modifier m) -> std::optional<ViewerCommand> {
        for (const ViewerCommandInfo& info : viewerCommands())
            for (const KeyBinding& b : info.bindings)
                if (b.usage == usage && b.modifier == m) return info.command;
        return std::nullopt;
    };
    // No fallback to the plain bindings: Alt+F12 gives nothing rather than a screenshot, which is
    // why help binds F1 a second time with Alt.
    if (alt) return find(kAlt);
    // Ctrl+Pause ends here as ctrl-break, before the plain binding could make it a pause; Ctrl+F12
    // finds nothing here and goes on to the screenshot.
    if (ctrl)
        if (auto c = find(kCtrl)) return c;
    return find(kNone);
}

std::optional<ViewerCommand> commandForDoubleClick() {
    for (const ViewerCommandInfo& info : viewerCommands())
        if (info.doubleClick) return info.command;
    return std::nullopt;
}

std::vector<KeyHelp> viewerKeyHelp() {
    std::vector<KeyHelp> lines;
    for (const ViewerCommandInfo& info : viewerCommands()) {
        // The seek row has an empty text, not a null pointer, which this test would dereference.
        if (!*info.keys) continue;
        lines.push_back({info.keys, info.help});
    }
    return lines;
}

std::string viewerCommandsJson() {
    std::string out = "[";
    for (const ViewerCommandInfo& info : viewerCommands()) {
        // Before the first row `out` holds just the opening bracket.
        if (out.size() > 1) out += ",";
        out += "{\"name\":" + jsonString(info.name) + ",\"keys\":" + jsonString(info.keys) + ",\"usages\":[";
        for (size_t i = 0; i < info.bindings.size(); ++i) {
            const KeyBinding& b = info.bindings[i];
            // Help's two bindings give [[58,""],[58,"alt"]]; seek, with none, leaves the list
            // empty.
            out += (i ? ",[" : "[") + std::to_string(b.usage) + ",\"" +
                   (b.modifier == kAlt    ? "alt"
                    : b.modifier == kCtrl ? "ctrl"
                                          : "") +
                   "\"]";
        }
        out += std::string("],\"doubleClick\":") + (info.doubleClick ? "true" : "false") +
               ",\"help\":" + jsonString(info.help) + "}";
    }
    return out + "]";
}

}  // namespace host
