#pragma once

#include <cstdint>

namespace VO50::host {

// One input or window event as the engine's event callback receives it. The
// engine copies it into its own record; the host fills everything but the
// payload, which stays the engine's.
struct PlatformEvent {
    int32_t type = -1;  // an EventType; -1 not filled
    int32_t code = 0;   // key code, character, button code or flag, by type
    int32_t x = 0;      // pointer position in back-buffer pixels
    int32_t y = 0;
    int32_t modifiers = 0;  // Modifier bits
    int32_t reserved = 0;   // always 0
};

// A translated event and how it reaches the engine: input at once, from
// inside the event dispatch; window events (close, activation, full-screen
// toggle) through the engine's queue.
struct HostEvent {
    PlatformEvent event;
    bool queued = false;
};

namespace EventType {
constexpr int32_t Close = 0;
constexpr int32_t MouseDown = 1;    // left button, code 0
constexpr int32_t MouseButton = 2;  // code: a ButtonCode
constexpr int32_t MouseUp = 3;      // left button, code 0
constexpr int32_t MouseMove = 4;
constexpr int32_t MouseLeave = 5;
constexpr int32_t MouseHover = 6;
constexpr int32_t KeyDown = 7;            // code: engine key code
constexpr int32_t KeyUp = 8;              // code: engine key code
constexpr int32_t Character = 9;          // code: Unicode code point
constexpr int32_t Activate = 12;          // code: 1 active, 0 inactive
constexpr int32_t FullScreenToggle = 13;  // code: 1 now full screen, 0 now windowed
}  // namespace EventType

namespace ButtonCode {
constexpr int32_t RightUp = 0;
constexpr int32_t RightDown = 1;
constexpr int32_t MiddleUp = 2;
constexpr int32_t MiddleDown = 3;
constexpr int32_t Extra1Down = 4;
constexpr int32_t Extra2Down = 5;
constexpr int32_t WheelForward = 6;   // away from the user
constexpr int32_t WheelBackward = 7;  // towards the user
}  // namespace ButtonCode

namespace Modifier {
constexpr int32_t Shift = 1;
constexpr int32_t Ctrl = 2;
constexpr int32_t Alt = 4;
constexpr int32_t Extended = 8;  // the key is one of the keyboard's extended keys
}  // namespace Modifier

// Engine key codes that are not the key's character.
namespace KeyCode {
constexpr int32_t Up = -128;
constexpr int32_t Down = -127;
constexpr int32_t Left = -126;
constexpr int32_t Right = -125;
constexpr int32_t Paste = -124;  // the Insert key; it only arrives with Shift alone
constexpr int32_t PageUp = -123;
constexpr int32_t PageDown = -122;
constexpr int32_t Shift = -121;
constexpr int32_t Ctrl = -120;
constexpr int32_t Alt = -119;
constexpr int32_t F1 = -100;  // F1..F12 are -100..-89
constexpr int32_t F12 = -89;
constexpr int32_t Delete = -1;
constexpr int32_t Backspace = 8;
constexpr int32_t Tab = 9;
constexpr int32_t Enter = 13;
constexpr int32_t Escape = 27;
}  // namespace KeyCode

}  // namespace VO50::host
