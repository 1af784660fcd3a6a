/*
 * Turns host events into engine events for the game's callback. WindowProc records the pointer and
 * the modifiers in gState and then routes by type: input passes through PostEvent to the callback
 * at once, while close, activation and the full-screen toggle wait in the queue for
 * DeliverQueuedEvents. gState also holds the device-lost flag, which together with the window's
 * activity decides whether sound is paused. The sound and full-screen hooks are set from outside
 * and may be empty.
 */
#include "core/engine/WindowProc.h"

#include "core/host/signals/QuitSignal.h"

#include <string>
#include <utility>

#include "core/foundation/Log.h"
#include "core/host/app/App.h"
#include "core/host/input/PlatformEvent.h"
#include "core/platform/TPlatform.h"
#include "core/platform/TPlatformData.h"
#include "core/platform/TPlatformHooks.h"
#include "core/foundation/TPlatformEvent.h"
#include "core/render/TRenderer.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"

namespace VO50 {

// The host's event record is copied field by field into the engine's, codes
// unchanged: the two tables must agree value for value.
namespace {
namespace he = host::EventType;
// WindowProc compares host types directly with the engine's constants, so a value changed in just
// one table must stop the build rather than send events the wrong way.
static_assert(he::Close == kEventClose && he::MouseDown == kEventMouseDown &&
                  he::MouseButton == kEventMouseButton && he::MouseUp == kEventMouseUp &&
                  he::MouseMove == kEventMouseMove && he::MouseLeave == kEventMouseLeave &&
                  he::MouseHover == kEventMouseHover && he::KeyDown == kEventKeyDown &&
                  he::KeyUp == kEventKeyUp && he::Character == kEventChar && he::Activate == kEventActivate &&
                  he::FullScreenToggle == kEventFullScreenToggle,
              "host and engine event types differ");
static_assert(host::PlatformEvent{}.type == kEventNone, "host and engine unfilled event types differ");
namespace hb = host::ButtonCode;
static_assert(hb::RightUp == kButtonRightUp && hb::RightDown == kButtonRightDown &&
                  hb::MiddleUp == kButtonMiddleUp && hb::MiddleDown == kButtonMiddleDown &&
                  hb::Extra1Down == kButtonExtra1Down && hb::Extra2Down == kButtonExtra2Down &&
                  hb::WheelForward == kButtonWheelForward && hb::WheelBackward == kButtonWheelBackward,
              "host and engine button codes differ");
namespace hm = host::Modifier;
static_assert(hm::Shift == kModShift && hm::Ctrl == kModCtrl && hm::Alt == kModAlt &&
                  hm::Extended == kModExtended,
              "host and engine modifier bits differ");
namespace hk = host::KeyCode;
static_assert(hk::Up == kKeyUp && hk::Down == kKeyDown && hk::Left == kKeyLeft && hk::Right == kKeyRight &&
                  hk::Paste == kKeyPaste && hk::PageUp == kKeyPageUp && hk::PageDown == kKeyPageDown &&
                  hk::Shift == kKeyShift && hk::Ctrl == kKeyControl && hk::Alt == kKeyAlt &&
                  hk::F1 == kKeyF1 && hk::F12 == kKeyF12 && hk::Delete == kKeyDelete &&
                  hk::Backspace == kKeyBackspace && hk::Tab == kKeyTab && hk::Enter == kKeyEnter &&
                  hk::Escape == kKeyEscape,
              "host and engine key codes differ");
}  // namespace

namespace {

// ResetWindowProcState replaces this state only; the two hooks below keep their values across a
// reset.
TWindowProcState gState;
TSoundPauseHook gSoundPause;
TFullScreenHook gFullScreen;

bool IsMouseButtonEvent(int32_t type) {
    return type == kEventMouseDown || type == kEventMouseButton || type == kEventMouseUp;
}

// While the game draws its own pointer the device's is hidden, but the game
// draws only on its screen: over the bars of a letterboxed screen (x, y in
// back-buffer pixels) the system's pointer shows, so it never vanishes.
void ShowCursorOverBars(TPlatformData& data, int32_t x, int32_t y) {
    const TPlatformHooks& hooks = GetPlatformHooks();
    // With the system's pointer already visible, or no hook to show it, there is nothing to switch
    // and the flag is cleared.
    if (data.IsCursorVisible() || !hooks.showCursor) {
        gState.cursorOverBars = false;
        return;
    }
    const TDisplayOffset offset = data.GetDisplayOffset();
    int width = 0, height = 0;
    data.GetScreenMode(&width, &height, nullptr, nullptr, nullptr);
    const int32_t gx = x - offset.x, gy = y - offset.y;
    // Example: a 1440x1080 screen centred in 1920x1080 has offset x 240. Pointer x 100 gives -140
    // and lies over a bar, 1679 gives 1439 and is still on the screen, 1680 gives 1440 and is over
    // the other bar. A screen without a size counts as having no bars.
    gState.cursorOverBars = width > 0 && height > 0 && (gx < 0 || gy < 0 || gx >= width || gy >= height);
    hooks.showCursor(gState.cursorOverBars);
}

}  // namespace

TWindowProcState& GetWindowProcState() {
    return gState;
}

void ResetWindowProcState() {
    gState = TWindowProcState();
}

void SetSoundPauseHook(TSoundPauseHook hook) {
    gSoundPause = std::move(hook);
}

void SetFullScreenHook(TFullScreenHook hook) {
    gFullScreen = std::move(hook);
}

void PostQuit(TPlatformData& data, int exitCode) {
    data.PostQuitMessage(exitCode);
    if (host::App* app = data.GetApp()) app->PostQuit(exitCode);
}

bool DeliverPlatformEvent(bool (*callback)(TPlatformEvent*), TPlatformEvent& event) {
    if (!callback) {
        WriteLog("No event function registered! ERROR! Abort!");
        return false;
    }
    TPlatform* platform = TPlatform::Instance();
    // This false looks the same as a refusal by the game: PostEvent answers it with a quit,
    // DeliverQueuedEvents ignores it.
    if (!platform || !platform->GetWindowManager()) return false;
    return callback(&event);
}

void PostEvent(TPlatformData& data, int32_t type, int32_t key, int32_t modifiers, int32_t x, int32_t y,
               bool defer) {
    // Both coordinates must hold the marker; a single one is taken as a real position.
    if (x == kCurrentMousePosition && y == kCurrentMousePosition) {
        x = gState.pointerX;
        y = gState.pointerY;
    }
    // The game screen sits centred in a letterboxed back buffer.
    const TDisplayOffset offset = data.GetDisplayOffset();
    TPlatformEvent event;
    event.type = type;
    event.key = key;
    // With offset (240, 0) the back-buffer point (340, 200) becomes (100, 200). Points over the
    // left or top bar come out negative and are passed on like that.
    event.x = x - offset.x;
    event.y = y - offset.y;
    // The marker is replaced by the last reported Shift and Ctrl only; modifiers given explicitly
    // pass unchanged, Alt and Extended included.
    event.modifiers =
        modifiers == kKeyboardModifiers ? (gState.keyboardModifiers & (kModShift | kModCtrl)) : modifiers;
    event.reserved = 0;
    // Position and modifiers are already worked out at this point, so a queued event keeps the
    // values of the moment it was made.
    if (defer) {
        data.GetEventQueue().push_back(std::move(event));
        return;
    }
    if (!DeliverPlatformEvent(data.GetCallbacks().event, event)) PostQuit(data, 0);
}

void DeliverQueuedEvents(TPlatformData& data) {
    // A callback may queue more; they are delivered in this same call.
    std::deque<TPlatformEvent>& queue = data.GetEventQueue();
    while (!queue.empty()) {
        // Taken off the queue before the callback runs, because the callback may add events or
        // start another delivery, which must not meet this one again.
        TPlatformEvent event = std::move(queue.front());
        queue.pop_front();
        DeliverPlatformEvent(data.GetCallbacks().event, event);
    }
}

void UpdateSoundSuspension(TPlatformData& data) {
    // Either reason is enough: a window that becomes active again stays silent while the
    // device-lost flag is set.
    if (gSoundPause) gSoundPause(!data.IsActive() || gState.deviceLostSound);
}

void SetActive(TPlatformData& data, bool active) {
    // A repeated report of the same state queues nothing, and before the facade exists the stored
    // state is left unchanged too.
    if (!TPlatform::Instance() || data.IsActive() == active) return;
    // Queued rather than delivered, so the stored state and the sound have already changed when
    // the game hears of it.
    PostEvent(data, kEventActivate, active ? 1 : 0, kKeyboardModifiers, kCurrentMousePosition,
              kCurrentMousePosition, true);
    data.SetActive(active);
    UpdateSoundSuspension(data);
}

void OnDeviceLostNotice(TPlatformData& data) {
    // An inactive window is already silent. The flag is not set then, so it cannot hold the sound
    // back when the window becomes active.
    if (!data.IsActive()) return;
    gState.deviceLostSound = true;
    UpdateSoundSuspension(data);
}

void ClearDeviceLostSound(TPlatformData& data) {
    gState.deviceLostSound = false;
    // At shutdown the facade and the sound are gone before the device.
    if (TPlatform::Instance()) UpdateSoundSuspension(data);
}

void ToggleStatistics() {
    if (TRenderer* renderer = TRenderer::Peek()) renderer->ToggleDebugPanel();
}

void ToggleFullScreen(TPlatformData& data) {
    host::App* app = data.GetApp();
    if (!app) return;
    // The present mode gives the wanted one: windowed now means full screen next.
    const bool full = app->IsWindowed();
    // The hook takes over the whole switch, and its answer is not used.
    if (gFullScreen) {
        gFullScreen(full);
        return;
    }
    // The platform data changes the mode through the framework.
    const host::ScreenMode mode = app->GetScreenMode();
    // Size, aspect and multisampling are passed on as they are; only the full-screen choice
    // changes.
    data.SetScreenMode(int(mode.width), int(mode.height), full, mode.keepAspect, mode.multisample);
}

namespace {

void RequestClose(TPlatformData& data, TPlatform& platform, int32_t x, int32_t y) {
    // A movie is stopped before the close is queued. When the manager, the script or the movie
    // host is missing, this step is skipped and the close is queued all the same.
    if (TWindowManager* manager = platform.GetWindowManager())
        if (TWindowScript* script = manager->GetScript())
            if (script->GetMovieHost()) script->StopMovieKeepStack();
    PostEvent(data, kEventClose, 0, kKeyboardModifiers, x, y, true);
}

}  // namespace

void OnQuitSignal(TPlatformData& data, int signal) {
    TPlatform* platform = TPlatform::Instance();
    // Before the facade exists the signal is dropped here, without a log line.
    if (!platform) return;
    WriteLog(str::Format("%s: the program ends as when its window is closed.",
                         host::QuitSignalName(signal).c_str()));
    RequestClose(data, *platform, kCurrentMousePosition, kCurrentMousePosition);
}

void WindowProc(TPlatformData& data, const host::HostEvent& hostEvent) {
    TPlatform* platform = TPlatform::Instance();
    if (!platform) return;
    const host::PlatformEvent& e = hostEvent.event;
    // Recorded before the event is routed, so PostEvent's markers already see this event's values,
    // and events dropped further down still update them.
    gState.pointerX = e.x;
    gState.pointerY = e.y;
    gState.keyboardModifiers = e.modifiers & (kModShift | kModCtrl);

    switch (e.type) {
        case kEventActivate:
            SetActive(data, e.code != 0);
            return;
        case kEventClose:
            RequestClose(data, *platform, e.x, e.y);
            return;
        case kEventFullScreenToggle:
            PostEvent(data, kEventFullScreenToggle, e.code, kKeyboardModifiers, e.x, e.y, true);
            return;
        case kEventMouseMove:
            ShowCursorOverBars(data, e.x, e.y);
            // A move has no key, so 0 is passed whatever code the host event carries.
            PostEvent(data, e.type, 0, e.modifiers, e.x, e.y, false);
            gState.hoverTracking = true;
            gState.leaveTracking = true;
            return;
        case kEventMouseHover:
            gState.hoverTracking = true;
            PostEvent(data, e.type, 0, e.modifiers, e.x, e.y, false);
            return;
        case kEventMouseLeave:
            PostEvent(data, e.type, 0, e.modifiers, e.x, e.y, false);
            // Both stay off until the next move arms them again.
            gState.hoverTracking = false;
            gState.leaveTracking = false;
            return;
        case kEventKeyDown:
        case kEventKeyUp:
        case kEventChar:
            PostEvent(data, e.type, e.code, e.modifiers, e.x, e.y, false);
            return;
        default:
            break;
    }
    if (IsMouseButtonEvent(e.type)) {
        // A playing movie owns the mouse.
        TWindowManager* manager = platform->GetWindowManager();
        // Only button events are held back; moves, hovers and keys have been handled above and
        // still reach the game.
        if (manager && manager->IsMouseBlocked()) return;
        PostEvent(data, e.type, e.code, e.modifiers, e.x, e.y, false);
        return;
    }
    // Reached by types that neither the switch nor the button test knows, an unfilled event among
    // them.
    WriteLog(str::Format("Window event of unknown type %d ignored", int(e.type)));
}

}  // namespace VO50
