// Window-system events made by hand: what a user's key press, focus change or
// click on the close button delivers to the window host. For tests and for
// driving a window without a person at it.
#pragma once

namespace host::windowEvents {

enum Modifier : unsigned { kCtrl = 1, kAlt = 2, kShift = 4 };

// A key at host position `usage` (a USB HID usage, as SDL numbers scancodes).
// `letter`: the letter that the host's layout puts on that key ('a' to 'z'), or 0
// for the US layout's key symbol.
void pushKey(int usage, bool down, bool repeat = false, unsigned modifiers = 0, char letter = 0);
void pushClose();
// A double click of the left button on the window.
void pushDoubleClick();
void pushFocus(bool gained);

}  // namespace host::windowEvents
