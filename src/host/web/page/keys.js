// The browser names a key by its place on the keyboard (KeyboardEvent.code);
// the host takes the USB HID usage of that place (keyboard page 07h), as SDL's
// scancodes number it, and makes the PC's set-1 codes from it.
const usageByCode = {
  Enter: 40, Escape: 41, Backspace: 42, Tab: 43, Space: 44,
  Minus: 45, Equal: 46, BracketLeft: 47, BracketRight: 48, Backslash: 49, IntlHash: 50,
  Semicolon: 51, Quote: 52, Backquote: 53, Comma: 54, Period: 55, Slash: 56,
  CapsLock: 57, PrintScreen: 70, ScrollLock: 71,
  Insert: 73, Home: 74, PageUp: 75, Delete: 76, End: 77, PageDown: 78,
  ArrowRight: 79, ArrowLeft: 80, ArrowDown: 81, ArrowUp: 82,
  NumLock: 83, NumpadDivide: 84, NumpadMultiply: 85, NumpadSubtract: 86, NumpadAdd: 87,
  NumpadEnter: 88, NumpadDecimal: 99, IntlBackslash: 100, ContextMenu: 101,
  ControlLeft: 224, ShiftLeft: 225, AltLeft: 226, MetaLeft: 227,
  ControlRight: 228, ShiftRight: 229, AltRight: 230, MetaRight: 231,
};
for (let i = 0; i < 26; ++i) usageByCode['Key' + String.fromCharCode(65 + i)] = 4 + i;
for (let i = 1; i <= 9; ++i) usageByCode['Digit' + i] = 29 + i;
usageByCode.Digit0 = 39;
for (let i = 1; i <= 12; ++i) usageByCode['F' + i] = 57 + i;
for (let i = 1; i <= 9; ++i) usageByCode['Numpad' + i] = 88 + i;
usageByCode.Numpad0 = 98;

export function usageForCode(code) {
  return Object.hasOwn(usageByCode, code) ? usageByCode[code] : undefined;
}

// The PC key a key press stands for: letters as the user's layout has them
// (the key that has that letter on a US keyboard), every other key by its place.
export function pcUsageFor(event, usage) {
  const k = event.key;
  if (k && k.length === 1) {
    const c = k.toLowerCase().charCodeAt(0);
    if (c >= 97 && c <= 122) return 4 + (c - 97);
  }
  return usage;
}

