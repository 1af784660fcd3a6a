/*
 * Turns a key code into text, trying the named keys first, then F1 to F12, then the character
 * itself. The table must come first because Enter, Tab and others are also valid code points.
 */
#include "core/foundation/TPlatformEvent.h"

namespace VO50 {

namespace {

struct KeyName {
    int code;
    const char* name;
};

constexpr KeyName kKeyNames[] = {
    {kKeyEnter, "Enter"},
    {kKeyEscape, "Escape"},
    {kKeyTab, "Tab"},
    {kKeyBackspace, "Backspace"},
    {kKeyUp, "Up"},
    {kKeyDown, "Down"},
    {kKeyLeft, "Left"},
    {kKeyRight, "Right"},
    {kKeyPaste, "Paste"},
    {kKeyPageUp, "PageUp"},
    {kKeyPageDown, "PageDown"},
    {kKeyShift, "ShiftKey"},
    {kKeyControl, "ControlKey"},
    {kKeyAlt, "AltKey"},
    {kKeyDelete, "Delete"},
};

}  // namespace

str GetKeyName(int code) {
    for (const KeyName& entry : kKeyNames)
        if (entry.code == code) return str(entry.name);
    // With kKeyF1 at -100, code -96 gives -96 + 100 + 1, so "F5".
    if (code >= kKeyF1 && code <= kKeyF12) return str::Format("F%d", code - kKeyF1 + 1);
    // Only a real character has a name of its own.
    if (code <= 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return str();
    return str::FromCodePoint(static_cast<unsigned>(code));
}

}  // namespace VO50
