#pragma once

#include <cstdint>
#include <vector>

#include "core/host/input/InputEvent.h"
#include "core/host/input/PlatformEvent.h"

namespace VO50::host {

// What one input event asks of the application besides engine events.
struct InputAction {
    enum class Kind {
        Event,             // deliver `event`
        ToggleFullScreen,  // Alt+Enter: switch mode, then queue a FullScreenToggle event
        ToggleStatistics,  // Alt+F1: the renderer's statistics panel
        ToggleTimePause,   // Pause (when allowed): the key event follows
        CaptureMouse,      // a button went down: keep the pointer's events while it is held
        ReleaseMouse,
    };
    Kind kind = Kind::Event;
    HostEvent event;
};

// Turns InputEvents into the engine's events the way the game's original
// platform did:
// - keys: engine key codes (KeyCodes.h) with Shift 1, Ctrl 2, Alt 4 (only
//   while Alt is held) and the extended-key bit 8; Insert only with Shift
//   alone (as Paste); Alt+Enter and Alt+F1 become actions, and their key-ups
//   are dropped;
// - after a key-down without Alt, the control character it types (Backspace
//   8, Tab 9, Enter 13, Escape 27, Ctrl+A..Z 1..26, Ctrl+Enter 10,
//   Ctrl+Backspace 127) follows as a character event;
// - typed text becomes one character event per code point;
// - pointer events take the last pointer position; mouse modifiers are Shift
//   1 and Ctrl 2; a hover event follows kHoverTimeMs without motion (again
//   every kHoverTimeMs while the pointer rests), armed by a move and disarmed
//   by a leave; a leave while a button holds the pointer waits for release;
// - close, activation and the full-screen toggle go through the engine's
//   queue; everything else is delivered at once.
// Pure state machine over a caller-supplied millisecond clock; main thread.
class InputTranslator {
public:
    static constexpr uint32_t kHoverTimeMs = 400;

    // Embedded runs keep their mode: Alt+Enter then does nothing.
    void SetFullScreenToggleAllowed(bool allowed) { mToggleAllowed = allowed; }
    // Pause without Alt toggles the time pause; off by default.
    void SetTimePauseToggleAllowed(bool allowed) { mPauseAllowed = allowed; }

    // Appends what the event gives to out.
    void Translate(const InputEvent& event, uint32_t nowMs, std::vector<InputAction>& out);
    // Hover: called between events with the current time.
    void Tick(uint32_t nowMs, std::vector<InputAction>& out);

    // The event that reports a finished full-screen toggle (queued).
    HostEvent FullScreenToggled(bool nowFullScreen) const;

private:
    void Emit(std::vector<InputAction>& out, int32_t type, int32_t code, int32_t modifiers,
              bool queued = false) const;
    void KeyDown(const InputEvent& e, std::vector<InputAction>& out);
    void KeyUp(const InputEvent& e, std::vector<InputAction>& out);
    void Text(const InputEvent& e, std::vector<InputAction>& out);
    void Release(std::vector<InputAction>& out);

    bool mToggleAllowed = true;
    bool mPauseAllowed = false;
    int32_t mX = 0, mY = 0;
    uint32_t mKeys = 0;  // last known keyboard state
    bool mHoverArmed = false;
    bool mLeaveArmed = false;
    uint32_t mHoverBase = 0;
    bool mCaptured = false;
    bool mLeavePending = false;
};

// Mouse modifiers (Shift 1, Ctrl 2) of a keyboard state.
int32_t PointerModifiers(uint32_t keys);

}  // namespace VO50::host
