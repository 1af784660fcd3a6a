#pragma once

#include <cstdint>

namespace VO50::host {

// Windows virtual-key values, the middle step between a physical key and the
// engine's key code (the engine's key table is defined over them).
namespace Vk {
constexpr int32_t Back = 0x08, Tab = 0x09, Clear = 0x0C, Return = 0x0D, Shift = 0x10, Control = 0x11,
                  Menu = 0x12, Pause = 0x13, Capital = 0x14, Escape = 0x1B, Space = 0x20, Prior = 0x21,
                  Next = 0x22, End = 0x23, Home = 0x24, Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28,
                  Snapshot = 0x2C, Insert = 0x2D, Delete = 0x2E, LWin = 0x5B, RWin = 0x5C, Apps = 0x5D,
                  Numpad0 = 0x60, Multiply = 0x6A, Add = 0x6B, Separator = 0x6C, Subtract = 0x6D,
                  Decimal = 0x6E, Divide = 0x6F, F1 = 0x70, F12 = 0x7B, F13 = 0x7C, F24 = 0x87,
                  NumLock = 0x90, Scroll = 0x91, Oem1 = 0xBA, OemPlus = 0xBB, OemComma = 0xBC,
                  OemMinus = 0xBD, OemPeriod = 0xBE, Oem2 = 0xBF, Oem3 = 0xC0, Oem4 = 0xDB, Oem5 = 0xDC,
                  Oem6 = 0xDD, Oem7 = 0xDE, Oem102 = 0xE2;
}  // namespace Vk

// The virtual key of a physical key. scancode is a USB HID keyboard usage (the
// numbering SDL scancodes use). With Num Lock off the keypad's digits and
// decimal point are the navigation keys printed on them. 0 for a key the
// engine has no code for.
int32_t ScancodeToVirtualKey(int32_t scancode, bool numLock);

// Whether the key sets the extended-key flag: the navigation block, the
// arrows, the right Ctrl and Alt, keypad Enter and divide, Num Lock, Print
// Screen and Pause.
bool IsExtendedScancode(int32_t scancode);

// The engine key code of a virtual key (see KeyCode in PlatformEvent.h):
// arrows, Insert (Paste), page keys, Shift, Ctrl, Alt and Delete become
// negative codes, F1..F12 -100..-89, F13..F24 0; keypad keys and the main
// block's punctuation their ASCII character; everything else unchanged.
int32_t TranslateVirtualKey(int32_t virtualKey);

}  // namespace VO50::host
