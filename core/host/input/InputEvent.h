#pragma once

#include <cstdint>
#include <string>

namespace VO50::host {

// Keyboard state bits carried by every InputEvent.
namespace KeyState {
constexpr uint32_t Shift = 1;
constexpr uint32_t Ctrl = 2;
constexpr uint32_t Alt = 4;
constexpr uint32_t NumLock = 8;
}  // namespace KeyState

namespace MouseButtonId {
constexpr int32_t Left = 1;
constexpr int32_t Middle = 2;
constexpr int32_t Right = 3;
constexpr int32_t X1 = 4;
constexpr int32_t X2 = 5;
}  // namespace MouseButtonId

// A window-system event in a form of our own, so that the translation into
// engine events can be exercised without a window.
struct InputEvent {
    enum class Kind {
        KeyDown,       // scancode; repeats arrive as further KeyDowns
        KeyUp,         // scancode
        Text,          // text: UTF-8 typed by the user
        MouseMove,     // x, y
        ButtonDown,    // button, x, y
        ButtonUp,      // button, x, y
        Wheel,         // wheel: > 0 turned away from the user, < 0 towards
        PointerEnter,  // the pointer came back over the window
        PointerLeave,  // the pointer left the window
        FocusGained,
        FocusLost,  // also: minimised
        Close,      // the user asked the window to close
    };

    Kind kind = Kind::MouseMove;
    int32_t scancode = 0;  // USB HID keyboard usage (SDL's scancode numbering)
    uint32_t keys = 0;     // KeyState bits held at the time of the event
    int32_t x = 0;         // pointer position in back-buffer pixels (pointer kinds)
    int32_t y = 0;
    int32_t button = 0;  // a MouseButtonId
    int32_t wheel = 0;
    std::string text;
};

}  // namespace VO50::host
