#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/str.h"

namespace VO50 {

// Event types of TPlatformEvent::type.
enum TPlatformEventType : int32_t {
    kEventNone = -1,        // a record not yet filled
    kEventClose = 0,        // close request of the main window (queued)
    kEventMouseDown = 1,    // left button down
    kEventMouseButton = 2,  // another button or the wheel; key = kButton*
    kEventMouseUp = 3,      // left button up
    kEventMouseMove = 4,
    kEventMouseLeave = 5,         // the pointer left the game window
    kEventMouseHover = 6,         // the pointer rests at its position
    kEventKeyDown = 7,            // key = engine key code
    kEventKeyUp = 8,              // key = engine key code
    kEventChar = 9,               // key = Unicode code point
    kEventOverlayRelease = 11,    // screen overlay released
    kEventActivate = 12,          // key 1 active, 0 inactive (queued)
    kEventFullScreenToggle = 13,  // key 1 now full screen, 0 now windowed (queued)
};

// key of a kEventMouseButton event.
enum TPlatformButton : int32_t {
    kButtonRightUp = 0,
    kButtonRightDown = 1,
    kButtonMiddleUp = 2,
    kButtonMiddleDown = 3,
    kButtonExtra1Down = 4,
    kButtonExtra2Down = 5,
    kButtonWheelForward = 6,
    kButtonWheelBackward = 7,
};

// Bits of TPlatformEvent::modifiers.
enum TPlatformModifier : int32_t {
    kModShift = 1,
    kModCtrl = 2,
    kModAlt = 4,
    kModExtended = 8,
};

// Engine key codes that are not characters. Enter 13, Escape 27, Tab 9,
// Backspace 8, letters (upper case) and digits keep their character value.
enum TKeyCode : int32_t {
    kKeyBackspace = 8,
    kKeyTab = 9,
    kKeyEnter = 13,
    kKeyEscape = 27,
    kKeyUp = -128,
    kKeyDown = -127,
    kKeyLeft = -126,
    kKeyRight = -125,
    kKeyPaste = -124,  // the Insert key
    kKeyPageUp = -123,
    kKeyPageDown = -122,
    kKeyShift = -121,
    kKeyControl = -120,
    kKeyAlt = -119,
    kKeyDelete = -1,
    kKeyF1 = -100,  // F1 .. F12 = -100 .. -89
    kKeyF12 = -89,
};

// One input or system event, as the game's event callback and the window
// manager receive it. Copies share the payload.
struct TPlatformEvent {
    int32_t type = kEventNone;
    int32_t key = 0;  // button, key code, code point or flag, by type
    int32_t x = 0;    // pointer position in game coordinates
    int32_t y = 0;
    int32_t modifiers = 0;  // TPlatformModifier bits
    int32_t reserved = 0;
    std::shared_ptr<void> payload;  // empty for events the platform makes
};

// The name of an engine key code: "Enter", "Up", "F5", ...; any other code
// the one character of that code point, empty when it is none.
str GetKeyName(int code);

}  // namespace VO50
