/*
 * Translates SDL events one at a time and keeps nothing between calls. ToInputEvent clears the
 * output, stamps the present modifier state on it and then fills in what the event's type needs,
 * with KeyStateOf mapping the modifier bits. The return value decides: after false the output may
 * be partly filled and must be ignored.
 */
#include "core/host/input/sdl/SdlInput.h"

#include <SDL.h>

namespace VO50::host {

uint32_t KeyStateOf(uint32_t mod) {
    uint32_t k = 0;
    // SDL's SHIFT, CTRL and ALT masks cover the left and the right key, so either one sets the
    // bit: left Ctrl with Num Lock on gives Ctrl | NumLock.
    if (mod & KMOD_SHIFT) k |= KeyState::Shift;
    if (mod & KMOD_CTRL) k |= KeyState::Ctrl;
    if (mod & KMOD_ALT) k |= KeyState::Alt;
    if (mod & KMOD_NUM) k |= KeyState::NumLock;
    return k;
}

bool ToInputEvent(const SDL_Event& e, float sx, float sy, InputEvent& out) {
    out = InputEvent();
    out.keys = KeyStateOf(SDL_GetModState());
    auto at = [&](int32_t x, int32_t y) {
        // The cast drops the fraction: x 101 at scale 1.5 is 151.5 and becomes 151.
        out.x = static_cast<int32_t>(static_cast<float>(x) * sx);
        out.y = static_cast<int32_t>(static_cast<float>(y) * sy);
    };
    auto button = [](uint8_t b) {
        switch (b) {
            case SDL_BUTTON_LEFT:
                return MouseButtonId::Left;
            case SDL_BUTTON_MIDDLE:
                return MouseButtonId::Middle;
            case SDL_BUTTON_RIGHT:
                return MouseButtonId::Right;
            case SDL_BUTTON_X1:
                return MouseButtonId::X1;
            case SDL_BUTTON_X2:
                return MouseButtonId::X2;
            default:
                // 0 means no known button; the button case below then returns false.
                return 0;
        }
    };
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            out.kind = e.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
            out.scancode = e.key.keysym.scancode;
            // A key event carries the modifiers of its own moment. They replace the present state
            // set above, which may have changed while the event waited in SDL's queue.
            out.keys = KeyStateOf(e.key.keysym.mod);
            return true;
        case SDL_TEXTINPUT:
            out.kind = InputEvent::Kind::Text;
            out.text = e.text.text;
            return true;
        case SDL_MOUSEMOTION:
            // SDL also makes mouse events out of touches and marks them with this id; they are
            // dropped here and in the button and wheel cases.
            if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
            out.kind = InputEvent::Kind::MouseMove;
            at(e.motion.x, e.motion.y);
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID) return false;
            out.kind =
                e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp;
            out.button = button(e.button.button);
            at(e.button.x, e.button.y);
            return out.button != 0;
        case SDL_MOUSEWHEEL:
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return false;
            out.kind = InputEvent::Kind::Wheel;
            // Flipped means the system reversed the scroll direction; negating undoes it, so -1
            // flipped becomes 1.
            out.wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            return true;
        case SDL_QUIT:
            out.kind = InputEvent::Kind::Close;
            return true;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_ENTER:
                    out.kind = InputEvent::Kind::PointerEnter;
                    return true;
                case SDL_WINDOWEVENT_LEAVE:
                    out.kind = InputEvent::Kind::PointerLeave;
                    return true;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    out.kind = InputEvent::Kind::FocusGained;
                    return true;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                // Losing the focus and being minimized give the same kind, so one minimize can
                // report FocusLost twice.
                case SDL_WINDOWEVENT_MINIMIZED:
                    out.kind = InputEvent::Kind::FocusLost;
                    return true;
                // SDL follows the close of the last window with SDL_QUIT, so one click can produce
                // two Close events.
                case SDL_WINDOWEVENT_CLOSE:
                    out.kind = InputEvent::Kind::Close;
                    return true;
                default:
                    return false;
            }
        default:
            return false;
    }
}

}  // namespace VO50::host
