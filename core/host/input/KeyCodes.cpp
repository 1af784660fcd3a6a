/*
 * Maps a physical key to an engine key code in two steps: scancode to virtual key, then virtual
 * key to code. Num Lock matters only in the first step, where the keypad either keeps its digits
 * or turns into navigation keys. Several physical keys share one virtual key, so the extended flag
 * is worked out from the scancode, before that difference is lost. The functions keep no state and
 * can be called in any order.
 */
#include "core/host/input/KeyCodes.h"

#include <SDL_scancode.h>

#include "core/host/input/PlatformEvent.h"

namespace VO50::host {

int32_t ScancodeToVirtualKey(int32_t sc, bool numLock) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
    // SDL numbers the digit row 1 to 9 and then 0, so 0 would break the arithmetic and has its own
    // case below. The 3 key gives '1' + 2 = '3'.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return Vk::F1 + (sc - SDL_SCANCODE_F1);
    // A range of its own because SDL's F13 does not follow its F12, although the virtual keys do
    // run on from 0x7B to 0x7C.
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return Vk::F13 + (sc - SDL_SCANCODE_F13);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) {
        // Keypad 5 gives 0x60 + 1 + 4 = 0x65.
        if (numLock) return Vk::Numpad0 + 1 + (sc - SDL_SCANCODE_KP_1);
        // Indexed by keypad digit minus one, so the order must stay 1 to 9: keypad 7 is index 6,
        // Home. The middle key, 5, has no direction and gives Clear.
        static constexpr int32_t kNav[9] = {Vk::End,   Vk::Down, Vk::Next, Vk::Left, Vk::Clear,
                                            Vk::Right, Vk::Home, Vk::Up,   Vk::Prior};
        return kNav[sc - SDL_SCANCODE_KP_1];
    }
    switch (sc) {
        case SDL_SCANCODE_0:
            return '0';
        case SDL_SCANCODE_RETURN:
            return Vk::Return;
        case SDL_SCANCODE_ESCAPE:
            return Vk::Escape;
        case SDL_SCANCODE_BACKSPACE:
            return Vk::Back;
        case SDL_SCANCODE_TAB:
            return Vk::Tab;
        case SDL_SCANCODE_SPACE:
            return Vk::Space;
        case SDL_SCANCODE_MINUS:
            return Vk::OemMinus;
        case SDL_SCANCODE_EQUALS:
            return Vk::OemPlus;
        case SDL_SCANCODE_LEFTBRACKET:
            return Vk::Oem4;
        case SDL_SCANCODE_RIGHTBRACKET:
            return Vk::Oem6;
        case SDL_SCANCODE_BACKSLASH:
            return Vk::Oem5;
        // Shares Oem5 with the backslash key, so both end up as a backslash code.
        case SDL_SCANCODE_NONUSHASH:
            return Vk::Oem5;
        case SDL_SCANCODE_SEMICOLON:
            return Vk::Oem1;
        case SDL_SCANCODE_APOSTROPHE:
            return Vk::Oem7;
        case SDL_SCANCODE_GRAVE:
            return Vk::Oem3;
        case SDL_SCANCODE_COMMA:
            return Vk::OemComma;
        case SDL_SCANCODE_PERIOD:
            return Vk::OemPeriod;
        case SDL_SCANCODE_SLASH:
            return Vk::Oem2;
        case SDL_SCANCODE_NONUSBACKSLASH:
            return Vk::Oem102;
        case SDL_SCANCODE_CAPSLOCK:
            return Vk::Capital;
        case SDL_SCANCODE_PRINTSCREEN:
            return Vk::Snapshot;
        case SDL_SCANCODE_SCROLLLOCK:
            return Vk::Scroll;
        case SDL_SCANCODE_PAUSE:
            return Vk::Pause;
        case SDL_SCANCODE_INSERT:
            return Vk::Insert;
        case SDL_SCANCODE_HOME:
            return Vk::Home;
        case SDL_SCANCODE_PAGEUP:
            return Vk::Prior;
        case SDL_SCANCODE_DELETE:
            return Vk::Delete;
        case SDL_SCANCODE_END:
            return Vk::End;
        case SDL_SCANCODE_PAGEDOWN:
            return Vk::Next;
        case SDL_SCANCODE_RIGHT:
            return Vk::Right;
        case SDL_SCANCODE_LEFT:
            return Vk::Left;
        case SDL_SCANCODE_DOWN:
            return Vk::Down;
        case SDL_SCANCODE_UP:
            return Vk::Up;
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return Vk::NumLock;
        case SDL_SCANCODE_KP_DIVIDE:
            return Vk::Divide;
        case SDL_SCANCODE_KP_MULTIPLY:
            return Vk::Multiply;
        case SDL_SCANCODE_KP_MINUS:
            return Vk::Subtract;
        case SDL_SCANCODE_KP_PLUS:
            return Vk::Add;
        // Same virtual key as the main Enter, so it types the same character and Alt with it also
        // toggles full screen; only the extended flag tells the two apart.
        case SDL_SCANCODE_KP_ENTER:
            return Vk::Return;
        case SDL_SCANCODE_KP_0:
            return numLock ? Vk::Numpad0 : Vk::Insert;
        case SDL_SCANCODE_KP_PERIOD:
            return numLock ? Vk::Decimal : Vk::Delete;
        case SDL_SCANCODE_KP_COMMA:
            return Vk::Separator;
        case SDL_SCANCODE_APPLICATION:
            return Vk::Apps;
        case SDL_SCANCODE_LCTRL:
        // Left and right merge here. For Ctrl and Alt the extended flag still marks the right one;
        // the two Shift keys cannot be told apart afterwards.
        case SDL_SCANCODE_RCTRL:
            return Vk::Control;
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
            return Vk::Shift;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
            return Vk::Menu;
        case SDL_SCANCODE_LGUI:
            return Vk::LWin;
        case SDL_SCANCODE_RGUI:
            return Vk::RWin;
        default:
            // InputTranslator takes 0 as no key and drops both the press and the release.
            return 0;
    }
}

// Takes the scancode rather than the virtual key: the up arrow and keypad 8 without Num Lock both
// become Vk::Up, but only the arrow is extended.
bool IsExtendedScancode(int32_t sc) {
    switch (sc) {
        case SDL_SCANCODE_INSERT:
        case SDL_SCANCODE_DELETE:
        case SDL_SCANCODE_HOME:
        case SDL_SCANCODE_END:
        case SDL_SCANCODE_PAGEUP:
        case SDL_SCANCODE_PAGEDOWN:
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_DOWN:
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_RIGHT:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_KP_ENTER:
        case SDL_SCANCODE_KP_DIVIDE:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_PRINTSCREEN:
        case SDL_SCANCODE_PAUSE:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_APPLICATION:
            return true;
        default:
            return false;
    }
}

// Shift plays no part here, so a punctuation key has one code whether shifted or not; the
// character really typed arrives as a Text event. Codes that could be mistaken for ASCII, such as
// Vk::Left (0x25, a percent sign), are replaced before the fall-through at the end.
int32_t TranslateVirtualKey(int32_t vk) {
    switch (vk) {
        case Vk::Up:
            return KeyCode::Up;
        case Vk::Down:
            return KeyCode::Down;
        case Vk::Left:
            return KeyCode::Left;
        case Vk::Right:
            return KeyCode::Right;
        case Vk::Insert:
            return KeyCode::Paste;
        case Vk::Prior:
            return KeyCode::PageUp;
        case Vk::Next:
            return KeyCode::PageDown;
        case Vk::Shift:
            return KeyCode::Shift;
        case Vk::Control:
            return KeyCode::Ctrl;
        case Vk::Menu:
            return KeyCode::Alt;
        case Vk::Delete:
            return KeyCode::Delete;
        case Vk::Multiply:
            return '*';
        case Vk::Add:
            return '+';
        case Vk::Separator:
            return '\n';
        case Vk::Subtract:
            return '-';
        case Vk::Decimal:
            return '.';
        case Vk::Divide:
            return '/';
        case Vk::Oem1:
            return ';';
        case Vk::OemPlus:
            return '+';
        case Vk::OemComma:
            return ',';
        case Vk::OemMinus:
            return '-';
        case Vk::OemPeriod:
            return '.';
        case Vk::Oem2:
            return '/';
        case Vk::Oem3:
            return '`';
        case Vk::Oem4:
            return '[';
        case Vk::Oem5:
            return '\\';
        case Vk::Oem6:
            return ']';
        case Vk::Oem7:
            return '\'';
        default:
            break;
    }
    // F5 is 0x74, four past F1, so its code is KeyCode::F1 + 4, which is -96.
    if (vk >= Vk::F1 && vk <= Vk::F12) return KeyCode::F1 + (vk - Vk::F1);
    // Without this line F13 (0x7C) would fall through and read as a vertical bar. The key event is
    // still sent, with code 0, because KeyDown and KeyUp test the virtual key and not this result.
    if (vk >= Vk::F13 && vk <= Vk::F24) return 0;
    // Gives keypad digits the codes of the main row: 0x61 becomes '1' instead of passing through
    // as 'a'.
    if (vk >= Vk::Numpad0 && vk <= Vk::Numpad0 + 9) return '0' + (vk - Vk::Numpad0);
    // Letters, main-row digits, Enter, Tab, Escape, Backspace and Space leave here unchanged, as
    // their virtual keys already equal their ASCII codes.
    return vk;
}

}  // namespace VO50::host
