/*
 * Fills zeroed SDL events and queues them with SDL_PushEvent, so the window host acts on them only
 * when it next takes events from SDL's queue.
 */
#include "host/window/window_events.h"

#include <SDL.h>

namespace host::windowEvents {

void pushKey(int usage, bool down, bool repeat, unsigned modifiers, char letter) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = SDL_Scancode(usage);
    // SDL's keycodes for letters are their lowercase ASCII codes: usage 28 with 'z' gives the Y
    // position the symbol 'z'.
    e.key.keysym.sym = letter ? SDL_Keycode(letter) : SDL_GetKeyFromScancode(SDL_Scancode(usage));
    Uint16 mod = 0;
    // The left-hand bits suffice, as KMOD_CTRL and KMOD_ALT match either side.
    if (modifiers & kCtrl) mod |= KMOD_LCTRL;
    if (modifiers & kAlt) mod |= KMOD_LALT;
    if (modifiers & kShift) mod |= KMOD_LSHIFT;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

void pushClose() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

void pushDoubleClick() {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 2;
    SDL_PushEvent(&e);
    // The same struct again, so button and clicks carry over.
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

void pushFocus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
}

}  // namespace host::windowEvents
