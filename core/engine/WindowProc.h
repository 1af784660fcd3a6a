#pragma once

#include <cstdint>
#include <functional>

#include "core/host/input/PlatformEvent.h"
#include "core/foundation/TPlatformEvent.h"

namespace VO50 {

class TPlatformData;

// The engine's window procedure: the framework's events become
// TPlatformEvents for the game's event callback. Input (keys, characters,
// mouse) is delivered at once from inside the framework's dispatch; close,
// activation and the full-screen toggle wait in the platform data's queue
// for the next frame move or idle pass. Main thread only.

// Window state that the procedure keeps beside the platform data.
struct TWindowProcState {
    // The device was lost while the window was active: sound stays paused
    // until the device-lost callback clears it.
    bool deviceLostSound = false;
    // Hover and leave tracking requested (armed by a move, hover re-arms
    // hover, leave clears both).
    bool hoverTracking = false;
    bool leaveTracking = false;
    // The pointer as the framework last reported it, back-buffer pixels.
    int32_t pointerX = 0;
    int32_t pointerY = 0;
    // Shift 1 and Ctrl 2 as last reported.
    int32_t keyboardModifiers = 0;
    // The device cursor was shown over the bars of a letterboxed screen
    // while the game draws its own pointer on the game screen.
    bool cursorOverBars = false;
};

// The process's procedure state; ResetWindowProcState puts it back to its
// start values (a new platform data installs its callbacks).
TWindowProcState& GetWindowProcState();
void ResetWindowProcState();

// The sound manager's system pause as the procedure drives it; empty while
// no sound manager exists.
using TSoundPauseHook = std::function<void(bool paused)>;
void SetSoundPauseHook(TSoundPauseHook hook);

// PostEvent's "take the current pointer position" and "read the keyboard".
constexpr int32_t kCurrentMousePosition = -10000;
constexpr int32_t kKeyboardModifiers = -1;

// Handles one framework event. Does nothing until the facade exists.
void WindowProc(TPlatformData& data, const host::HostEvent& event);

// A signal that asks the program to end (SIGTERM, SIGINT, SIGHUP) is
// answered as the window's close: one log line, and the close queued for
// the game at the pointer's last position.
void OnQuitSignal(TPlatformData& data, int signal);

// Makes an event: position (x, y) in back-buffer pixels, mapped into game
// coordinates (kCurrentMousePosition takes the last pointer position);
// modifiers kKeyboardModifiers takes Shift and Ctrl of the keyboard. defer
// queues it; otherwise it is delivered now and a false answer posts quit 0.
void PostEvent(TPlatformData& data, int32_t type, int32_t key, int32_t modifiers, int32_t x, int32_t y,
               bool defer);

// The game's event callback's answer; false (with a log line) without a
// callback, and false while the facade or the window manager is missing.
bool DeliverPlatformEvent(bool (*callback)(TPlatformEvent*), TPlatformEvent& event);

// Delivers the queue oldest first until it is empty, events queued meanwhile
// included; the answers are ignored.
void DeliverQueuedEvents(TPlatformData& data);

// A change queues an activate event (key = active) and updates the sound
// suspension. Nothing before the facade exists.
void SetActive(TPlatformData& data, bool active);
// Sound is paused while the window is inactive or the device is lost.
void UpdateSoundSuspension(TPlatformData& data);
// The framework found the device lost: while active, sound pauses.
void OnDeviceLostNotice(TPlatformData& data);
// The device-lost callback's part: the device-lost pause ends.
void ClearDeviceLostSound(TPlatformData& data);

// Alt+Enter: switches between full screen and windowed through the full-
// screen hook (the facade's SetFullScreen); without one, through the
// framework, recording the mode in the platform data. The framework then
// queues the toggle event with the mode in force.
using TFullScreenHook = std::function<bool(bool fullScreen)>;
void SetFullScreenHook(TFullScreenHook hook);
void ToggleFullScreen(TPlatformData& data);
// Alt+F1: the renderer's statistics panel.
void ToggleStatistics();

// Posts the quit message to the platform data and the framework's loop.
void PostQuit(TPlatformData& data, int exitCode);

}  // namespace VO50
