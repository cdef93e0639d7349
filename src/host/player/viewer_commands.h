// What a viewer can do with a show in a real-time host, as one table: each
// command's name, its keys and its help line. The window's key handling, the
// help overlay, `lumorix --help`, the manual page and the page's keys and
// buttons are all made from it. Keys are USB HID usages (the numbers SDL gives
// its scancodes and the page's key codes map to), so this needs nothing of SDL.
//
// Alt belongs to the host: neither Alt key nor any key pressed with it reaches
// the virtual PC, so that the program never sees these.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace host {

// clang-format off
enum class ViewerCommand {
    NextChapter, PreviousChapter, Forward, Back, Restart, PowerOn, SeekTo, FastForward, VolumeUp, VolumeDown, Mute,
    Pause, Screenshot, Help, Fullscreen, CtrlBreak, Quit
};
// clang-format on

// How far Forward and Back go, how fast FastForward runs, the volume step, and
// how close to a chapter's start PreviousChapter goes to the chapter before.
inline constexpr double kSeekStepSeconds = 10;
inline constexpr int kFastForwardFactor = 8;
inline constexpr int kVolumeStepPercent = 10;
inline constexpr double kChapterRestartSeconds = 2;

inline constexpr size_t kHelpKeysColumns = 21, kHelpTextColumns = 54;

struct KeyBinding {
    enum Modifier { None, Alt, Ctrl };
    int usage;
    Modifier modifier;
};

struct ViewerCommandInfo {
    ViewerCommand command;
    const char* name;  // "next-chapter": how the page's buttons and scripts name it
    // "Alt+PgDn, Alt+N" as the help writes them ("" when it has none), within
    // kHelpKeysColumns; the help line within kHelpTextColumns after them, so
    // that a line of the help over the picture fits its 80 columns.
    const char* keys;
    std::vector<KeyBinding> bindings;
    const char* help;
    bool repeats;  // a key held down does it again at each repeat (the volume)
    bool held;     // it lasts while its key is held (fast-forward)
    // A double click on the picture does it too (fullscreen, as video players
    // have it).
    bool doubleClick = false;
};

// Every command, in the order the help lists them.
const std::vector<ViewerCommandInfo>& viewerCommands();
const ViewerCommandInfo& commandInfo(ViewerCommand c);

// The command of a key going down with or without Alt or Ctrl: a binding with
// Alt needs Alt, one with Ctrl needs Ctrl (and no Alt); one without takes the
// key with Ctrl too.
std::optional<ViewerCommand> commandForKey(int usage, bool alt, bool ctrl);
// The command of a double click on the picture.
std::optional<ViewerCommand> commandForDoubleClick();

// The commands that have keys, as lines of keys and help, in the table's order.
struct KeyHelp {
    std::string keys, what;
};
std::vector<KeyHelp> viewerKeyHelp();

// The table as JSON, for the page: [{"name":..., "keys":..., "usages":
// [[usage, "alt"|"ctrl"|""], ...], "doubleClick":true|false, "help":...}, ...].
std::string viewerCommandsJson();

}  // namespace host
