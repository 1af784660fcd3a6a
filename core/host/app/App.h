#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/host/gpu/GpuDevice.h"
#include "core/host/input/PlatformEvent.h"

namespace VO50::host {

struct ScreenMode {
    uint32_t width = 640;  // the game's screen, pixels
    uint32_t height = 480;
    bool fullScreen = false;
    bool keepAspect = false;  // full screen: letterbox to the desktop's aspect
    int32_t multisample = 0;  // kept and reported; the GL device draws without
    bool vsync = false;       // windowed only; full screen always waits for the display
};

// The device settings offered to modifyDeviceSettings before a device is made
// or changed; what the callback leaves is used.
struct DeviceSettings {
    uint32_t backBufferWidth = 0;
    uint32_t backBufferHeight = 0;
    bool windowed = true;
    bool vsync = false;
    int32_t multisample = 0;
};

// The engine's side of the application framework. Every callback runs on the
// main thread from inside the App's calls; any may be empty.
struct AppCallbacks {
    // Whether a new device will do (its caps, back-buffer format, windowed).
    // A rejected device is dropped and SetScreenMode fails.
    std::function<bool(const gpu::Caps&, gpu::Format, bool)> deviceAcceptable;
    // false cancels the device creation or change.
    std::function<bool(DeviceSettings&)> modifyDeviceSettings;
    std::function<void(gpu::GpuDevice&)> deviceCreated;
    // After creation and after every change of mode or loss: default-pool
    // resources may be made again.
    std::function<void(gpu::GpuDevice&)> deviceReset;
    // Before a change of mode, and once the device is found lost: default-pool
    // resources must be released (the reset waits until they are).
    std::function<void()> deviceLost;
    std::function<void()> deviceDestroyed;
    // The device was found lost by itself (not around a change of mode).
    std::function<void()> deviceLostNotice;
    // Each frame: time in seconds since start, elapsed seconds since the last.
    std::function<void(double, float)> frameMove;
    // Each frame after frameMove; the App presents afterwards.
    std::function<void(gpu::GpuDevice&, double, float)> frameRender;
    // Asked after frameMove: false when the frame would show what the window
    // already shows, and the App then neither renders nor presents it. A
    // frame is owed anyway after the device is made or reset, after input
    // and when the window is shown, exposed or resized. Empty: every frame.
    std::function<bool()> frameWanted;
    // Every engine event, immediate or for the engine's queue.
    std::function<void(const HostEvent&)> msgProc;
    // Before each message the loop takes (and before each frame it renders
    // for an empty queue).
    std::function<void()> idle;
    // Alt+Enter: when set, it switches the mode (through SetScreenMode);
    // otherwise the App toggles full screen itself. Either way a
    // FullScreenToggle event with the new state is queued afterwards.
    std::function<void()> toggleFullScreen;
    // Alt+F1.
    std::function<void()> toggleStatistics;
    // First step of Shutdown, while the device still exists.
    std::function<void()> shuttingDown;
};

// The application framework: one window with one drawing device, its event
// loop and its frame loop.
//
// Loop: each pass runs idle, then takes one message; an empty queue renders a
// frame (frame move, frame render, present); a 250 ms timer keeps frames
// coming while other messages stream in: the second timer message in a row
// renders a frame. The loop ends at PostQuit and returns its exit code.
//
// Frame cap: frames start at most at the display's refresh rate (60 Hz when
// it is unknown). A swap that waits for the display already keeps that
// pace; one that does not (vsync off, or without effect as under a
// software renderer) would otherwise spin a core. Between frames the loop
// waits for a message or the next frame's time, whichever comes first.
//
// Device loss: GL never loses its device, so the reset sequence (deviceLost,
// then deviceReset) runs around every change of screen mode and after the
// test hook SimulateDeviceLoss; a reset that the device refuses (default-pool
// resources still alive) is tried again each frame, without drawing.
//
// Main thread only; the App is not re-entrant (MainLoop from a callback fails).
class App {
public:
    virtual ~App() = default;

    virtual void SetCallbacks(AppCallbacks callbacks) = 0;
    // Before or after the window exists.
    virtual void SetWindowTitle(const std::string& title) = 0;
    // Embedded runs keep their mode: Alt+Enter is ignored.
    virtual void SetFullScreenToggleAllowed(bool allowed) = 0;
    // With it, the Pause key toggles the time pause (the key still reaches the
    // engine). While time is paused the frame callbacks get the time at the
    // pause and 0 elapsed seconds; frames are still rendered. Off by default.
    virtual void SetTimePauseToggleAllowed(bool allowed) = 0;
    virtual bool IsTimePaused() const = 0;
    virtual void SetTimePaused(bool paused) = 0;
    // The frame cap, on by default; off renders as fast as the loop turns
    // (measurements of a frame's own cost).
    virtual void SetFrameCap(bool on) = 0;

    // Creates the window and device at the first call; later calls change the
    // mode inside the reset sequence. false with a reason in error when the
    // window or device cannot be had or is rejected; an existing device then
    // stays as it was.
    virtual bool SetScreenMode(const ScreenMode& mode, std::string* error) = 0;
    // The mode in force (fullScreen as the fit rule made it).
    virtual ScreenMode GetScreenMode() const = 0;
    virtual bool IsWindowed() const = 0;
    // 0 x 0 before the device exists.
    virtual void GetBackBufferSize(uint32_t& width, uint32_t& height) const = 0;
    // The primary display's desktop resolution; false when unknown.
    virtual bool GetDesktopSize(uint32_t& width, uint32_t& height) const = 0;
    // Null before the first SetScreenMode and after Shutdown.
    virtual gpu::GpuDevice* GetDevice() const = 0;

    // Runs until PostQuit; makes a default windowed device first when there is
    // none. Returns the exit code (-1 when no device can be made or when
    // re-entered).
    virtual int MainLoop() = 0;
    // Ends the loop after the current message; also before the loop starts.
    virtual void PostQuit(int exitCode) = 0;
    // Whether the window system holds a close of the window (or a quit) that
    // the loop has not taken yet: it looks into the queue, taking the
    // system's new events into it, and takes nothing out. For code that runs
    // long on the main thread, away from the loop (a script that does not
    // give control back). Main thread; false without a window.
    virtual bool PeekCloseRequest() { return false; }
    virtual int GetExitCode() const = 0;

    // The test hook: the device counts as lost until the next frame resets it.
    virtual void SimulateDeviceLoss() = 0;
    // A second copy of the program asked for the window: raise and restore it.
    virtual void BringToFront() = 0;

    // shuttingDown, then deviceLost (unless lost already) and deviceDestroyed,
    // then the device and the window go. Later calls do nothing.
    virtual void Shutdown() = 0;
};

}  // namespace VO50::host
