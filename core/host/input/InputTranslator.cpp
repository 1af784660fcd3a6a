/*
 * Turns window events, one at a time, into actions appended to the caller's list, whose order is
 * the order they arose in. Translate stores the keyboard state, then dispatches on the event's
 * kind. Pointer position, keyboard state and the hover, leave and capture flags outlive the call,
 * and later events, Tick and FullScreenToggled read them. Tick has to be given the same clock as
 * Translate, since hover is measured from the time of the last move.
 */
#include "core/host/input/InputTranslator.h"

#include "core/host/input/KeyCodes.h"

namespace VO50::host {
namespace {

// The control character a key types, 0 for none.
int32_t ControlCharacter(int32_t vk, uint32_t keys) {
    const bool ctrl = (keys & KeyState::Ctrl) != 0;
    // Letters arrive as upper-case codes whatever Shift is: Ctrl+C gives 67 - 65 + 1 = 3. Without
    // Ctrl the result is 0, because the letter itself comes through a Text event.
    if (vk >= 'A' && vk <= 'Z') return ctrl ? vk - 'A' + 1 : 0;
    switch (vk) {
        case Vk::Return:
            return ctrl ? 10 : 13;
        case Vk::Back:
            return ctrl ? 127 : 8;
        case Vk::Tab:
            return ctrl ? 0 : 9;
        case Vk::Escape:
            return 27;
        default:
            return 0;
    }
}

// Next code point of UTF-8 text from pos; -1 for a malformed sequence (pos
// then skips one byte).
int32_t NextCodePoint(const std::string& s, size_t& pos) {
    const auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t lead = b(pos);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A stray
    // continuation byte such as 0x80 matches no pattern and gives 0.
    size_t len = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (len == 0 || pos + len > s.size()) {
        ++pos;
        return -1;
    }
    // Keeps the payload bits of the lead, then adds six per continuation byte: C3 A9 gives 0xC3 &
    // 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
    int32_t cp = len == 1 ? lead : lead & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
        if ((b(pos + i) & 0xC0) != 0x80) {
            // Steps past the lead only, so the byte that broke the sequence is read again as a
            // possible start.
            ++pos;
            return -1;
        }
        cp = (cp << 6) | (b(pos + i) & 0x3F);
    }
    // Smallest value that needs each length, to refuse overlong forms: C0 80 decodes to 0, below
    // 0x80. Surrogates and values past 0x10FFFF are refused too, and in these cases pos has
    // already passed the whole sequence.
    static constexpr int32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    pos += len;
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    return cp;
}

}  // namespace

int32_t PointerModifiers(uint32_t keys) {
    return ((keys & KeyState::Shift) ? Modifier::Shift : 0) | ((keys & KeyState::Ctrl) ? Modifier::Ctrl : 0);
}

// Stamps the stored pointer position on each event, keyboard ones included, so pointer cases must
// update mX and mY before calling this.
void InputTranslator::Emit(std::vector<InputAction>& out, int32_t type, int32_t code, int32_t modifiers,
                           bool queued) const {
    InputAction a;
    a.kind = InputAction::Kind::Event;
    a.event.event.type = type;
    a.event.event.code = code;
    a.event.event.x = mX;
    a.event.event.y = mY;
    a.event.event.modifiers = modifiers;
    a.event.queued = queued;
    out.push_back(a);
}

HostEvent InputTranslator::FullScreenToggled(bool nowFullScreen) const {
    HostEvent e;
    e.event.type = EventType::FullScreenToggle;
    e.event.code = nowFullScreen ? 1 : 0;
    e.event.x = mX;
    e.event.y = mY;
    e.event.modifiers = PointerModifiers(mKeys);
    e.queued = true;
    return e;
}

void InputTranslator::Translate(const InputEvent& e, uint32_t now, std::vector<InputAction>& out) {
    // Stored before the dispatch because Release, reached from ButtonUp, takes its modifiers from
    // mKeys, as Tick does later.
    mKeys = e.keys;
    const int32_t mouseMods = PointerModifiers(e.keys);
    switch (e.kind) {
        case InputEvent::Kind::KeyDown:
            KeyDown(e, out);
            break;
        case InputEvent::Kind::KeyUp:
            KeyUp(e, out);
            break;
        case InputEvent::Kind::Text:
            Text(e, out);
            break;
        case InputEvent::Kind::MouseMove:
            mX = e.x;
            mY = e.y;
            Emit(out, EventType::MouseMove, 0, mouseMods);
            // Any motion restarts the hover wait; a move re-arms what a leave ended.
            mHoverArmed = true;
            mLeaveArmed = true;
            mHoverBase = now;
            break;
        case InputEvent::Kind::ButtonDown:
            mX = e.x;
            mY = e.y;
            switch (e.button) {
                case MouseButtonId::Left:
                    Emit(out, EventType::MouseDown, 0, mouseMods);
                    break;
                case MouseButtonId::Right:
                    Emit(out, EventType::MouseButton, ButtonCode::RightDown, mouseMods);
                    break;
                case MouseButtonId::Middle:
                    Emit(out, EventType::MouseButton, ButtonCode::MiddleDown, mouseMods);
                    break;
                case MouseButtonId::X1:
                    Emit(out, EventType::MouseButton, ButtonCode::Extra1Down, mouseMods);
                    break;
                case MouseButtonId::X2:
                    Emit(out, EventType::MouseButton, ButtonCode::Extra2Down, mouseMods);
                    break;
                default:
                    // An unknown button leaves before the capture below, though its position has
                    // been kept.
                    return;
            }
            mCaptured = true;
            out.push_back(InputAction{InputAction::Kind::CaptureMouse, {}});
            break;
        case InputEvent::Kind::ButtonUp:
            mX = e.x;
            mY = e.y;
            switch (e.button) {
                case MouseButtonId::Left:
                    Emit(out, EventType::MouseUp, 0, mouseMods);
                    break;
                case MouseButtonId::Right:
                    Emit(out, EventType::MouseButton, ButtonCode::RightUp, mouseMods);
                    break;
                case MouseButtonId::Middle:
                    Emit(out, EventType::MouseButton, ButtonCode::MiddleUp, mouseMods);
                    break;
                case MouseButtonId::X1:
                case MouseButtonId::X2:
                    // Leaves the inner switch only, so Release still ends the capture that the
                    // press began.
                    break;  // the extra buttons report their press only
                default:
                    return;
            }
            Release(out);
            break;
        case InputEvent::Kind::Wheel:
            if (e.wheel == 0) return;  // a sideways wheel has no event
            Emit(out, EventType::MouseButton,
                 e.wheel > 0 ? ButtonCode::WheelForward : ButtonCode::WheelBackward, mouseMods);
            break;
        case InputEvent::Kind::PointerEnter:
            // The pointer is back before the button was released, so the postponed leave no longer
            // applies.
            mLeavePending = false;
            break;
        case InputEvent::Kind::PointerLeave:
            if (mCaptured) {
                mLeavePending = true;
                return;
            }
            // After one leave a move is needed before the next is reported.
            if (!mLeaveArmed) return;
            Emit(out, EventType::MouseLeave, 0, mouseMods);
            mHoverArmed = mLeaveArmed = false;
            break;
        case InputEvent::Kind::FocusGained:
            Emit(out, EventType::Activate, 1, mouseMods, true);
            break;
        case InputEvent::Kind::FocusLost:
            Emit(out, EventType::Activate, 0, mouseMods, true);
            break;
        case InputEvent::Kind::Close:
            Emit(out, EventType::Close, 0, mouseMods, true);
            break;
    }
}

void InputTranslator::Release(std::vector<InputAction>& out) {
    if (!mCaptured) return;
    mCaptured = false;
    out.push_back(InputAction{InputAction::Kind::ReleaseMouse, {}});
    // Delivers the leave that PointerLeave held back during the capture, after the ReleaseMouse
    // action.
    if (mLeavePending && mLeaveArmed) {
        Emit(out, EventType::MouseLeave, 0, PointerModifiers(mKeys));
        mHoverArmed = mLeaveArmed = false;
    }
    // Cleared even when no leave was sent, so it cannot surface at the end of a later capture.
    mLeavePending = false;
}

void InputTranslator::KeyDown(const InputEvent& e, std::vector<InputAction>& out) {
    const bool numLock = (e.keys & KeyState::NumLock) != 0;
    const int32_t vk = ScancodeToVirtualKey(e.scancode, numLock);
    if (vk == 0) return;
    const int32_t shiftCtrl = PointerModifiers(e.keys);
    const int32_t mods = shiftCtrl | (IsExtendedScancode(e.scancode) ? Modifier::Extended : 0);
    // Each path in this block returns, so the Insert filter, the time pause and the control
    // characters below apply only without Alt. Alt+Enter is swallowed even when the toggle is not
    // allowed.
    if (e.keys & KeyState::Alt) {
        if (vk == Vk::Return) {
            if (mToggleAllowed) out.push_back(InputAction{InputAction::Kind::ToggleFullScreen, {}});
            return;
        }
        if (vk == Vk::F1) {
            out.push_back(InputAction{InputAction::Kind::ToggleStatistics, {}});
            return;
        }
        // A system key: no character follows.
        Emit(out, EventType::KeyDown, TranslateVirtualKey(vk), mods | Modifier::Alt);
        return;
    }
    // Requires exactly Shift: Ctrl+Shift+Insert is dropped as well. Keypad 0 with Num Lock off is
    // also Insert here.
    if (vk == Vk::Insert && shiftCtrl != Modifier::Shift) return;
    if (vk == Vk::Pause && mPauseAllowed) out.push_back(InputAction{InputAction::Kind::ToggleTimePause, {}});
    Emit(out, EventType::KeyDown, TranslateVirtualKey(vk), mods);
    // The character comes after its key-down: Ctrl+A appends a KeyDown with code 65, then a
    // Character with code 1.
    if (int32_t c = ControlCharacter(vk, e.keys)) Emit(out, EventType::Character, c, mods);
}

void InputTranslator::KeyUp(const InputEvent& e, std::vector<InputAction>& out) {
    const int32_t vk = ScancodeToVirtualKey(e.scancode, (e.keys & KeyState::NumLock) != 0);
    if (vk == 0) return;
    int32_t mods = PointerModifiers(e.keys) | (IsExtendedScancode(e.scancode) ? Modifier::Extended : 0);
    if (e.keys & KeyState::Alt) {
        // KeyDown sends no key event for these two while Alt is held, so no key-up is sent either.
        if (vk == Vk::Return || vk == Vk::F1) return;
        mods |= Modifier::Alt;
    }
    Emit(out, EventType::KeyUp, TranslateVirtualKey(vk), mods);
}

void InputTranslator::Text(const InputEvent& e, std::vector<InputAction>& out) {
    const int32_t mods = PointerModifiers(e.keys);
    size_t pos = 0;
    while (pos < e.text.size()) {
        const int32_t cp = NextCodePoint(e.text, pos);
        // Drops malformed sequences (-1) and U+0000 alike, and goes on with the rest of the text.
        if (cp > 0) Emit(out, EventType::Character, cp, mods);
    }
}

void InputTranslator::Tick(uint32_t now, std::vector<InputAction>& out) {
    // Unsigned subtraction keeps the wait right when the clock wraps: from base 0xFFFFFF00 to now
    // 0x90 is 400 ms, which is enough to fire.
    if (!mHoverArmed || now - mHoverBase < kHoverTimeMs) return;
    Emit(out, EventType::MouseHover, 0, PointerModifiers(mKeys));
    mHoverBase = now;  // asked again: another hover after another rest
}

}  // namespace VO50::host
