#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>

#include "core/foundation/TMersenneTwister.h"
#include "core/foundation/TTask.h"
#include "core/foundation/str.h"
#include "core/platform/TClipboard.h"
#include "core/platform/TPlatformEvent.h"
#include "core/platform/TTimeSource.h"
#include "core/host/app/App.h"
#include "core/host/launcher/UrlLauncher.h"

namespace VO50 {

class TWindowManager;
class TAssetManager;
class TStringTable;
class TTextureData;
class TVectorFont;

// The font cache: font name -> font, or null for a name that failed.
using TFontMap = std::unordered_map<str, std::shared_ptr<TVectorFont>>;

// The machine services the platform data reaches through. A null time
// source means the steady clock; a null launcher or clipboard makes those
// operations fail quietly (refused launch, empty text).
struct TPlatformServices {
    std::unique_ptr<TTimeSource> time;
    std::unique_ptr<host::UrlLauncher> launcher;
    std::unique_ptr<TClipboard> clipboard;
    // The application framework (window, device, loop); null until the
    // engine entry chooses one.
    std::unique_ptr<host::App> app;
};

// The game's callbacks that the platform data keeps (init is called once by
// the engine entry and not kept). Each may be null.
struct TGameCallbacks {
    // Every platform event; false from a directly delivered event posts quit.
    bool (*event)(TPlatformEvent* event) = nullptr;
    // Once per rendered frame; the result is ignored.
    bool (*draw)() = nullptr;
    // Once per frame move with the elapsed seconds; the result is ignored.
    bool (*update)(float elapsed) = nullptr;
    // Once after the main loop has ended.
    void (*exit)() = nullptr;
};

// Centring offset of the game screen in a larger back buffer, in pixels.
struct TDisplayOffset {
    int x = 0;
    int y = 0;
};

// The engine's tie to the machine: time base, random generator, the
// platform task list, screen mode, display scaling and the services above.
// Owned by the facade (TPlatform). Main thread, except GetTime and the time
// source, which any thread may read.
class TPlatformData {
public:
    // Takes the start time, seeds the generator from three fresh GUIDs and
    // reads "gamename" and "internalname". The command line is kept for
    // later switch look-ups.
    explicit TPlatformData(TPlatformServices services = {}, const str& commandLine = str());
    ~TPlatformData();
    TPlatformData(const TPlatformData&) = delete;
    TPlatformData& operator=(const TPlatformData&) = delete;

    // --- time -------------------------------------------------------------
    // Milliseconds since construction less the portal wrapper's paused total.
    uint32_t GetTime() const;
    uint32_t GetStartTime() const { return mStartTime; }
    // Total milliseconds a host portal's wrapper kept the game paused.
    void SetPortalPausedTime(uint32_t ms) { mPortalPausedTime.store(ms); }

    // --- services -----------------------------------------------------------
    TMersenneTwister& GetRandom() { return mRandom; }
    TTaskList& GetTaskList() { return mTaskList; }
    host::UrlLauncher* GetUrlLauncher() const { return mServices.launcher.get(); }
    TClipboard* GetClipboard() const { return mServices.clipboard.get(); }
    host::App* GetApp() const { return mServices.app.get(); }
    TGameCallbacks& GetCallbacks() { return mCallbacks; }
    // System events waiting for the next frame move or idle pass.
    std::deque<TPlatformEvent>& GetEventQueue() { return mEventQueue; }
    // Null until the start-up of those subsystems fills them in.
    TWindowManager* GetWindowManager() const { return mWindowManager; }
    TAssetManager* GetAssetManager() const { return mAssetManager; }
    TStringTable* GetStringTable() const { return mStringTable; }
    void SetWindowManager(TWindowManager* manager) { mWindowManager = manager; }
    void SetAssetManager(TAssetManager* manager) { mAssetManager = manager; }
    void SetStringTable(TStringTable* table) { mStringTable = table; }
    // Filled by the font module's GetFont; emptied by FreeFonts and when
    // the platform data is destroyed.
    TFontMap& GetFonts() { return mFonts; }
    void FreeFonts() { mFonts.clear(); }

    // A new, empty texture data object (the renderer's device implementation),
    // owned by the caller; null when out of memory. Defined by the renderer
    // module, which owns the texture classes.
    TTextureData* CreateTextureData();

    // --- command line and identity -----------------------------------------
    const str& GetCommandLine() const { return mCommandLine; }
    // Plain substring search of the command line.
    bool HasSwitch(const char* name) const;
    const str& GetGameName() const { return mGameName; }
    const str& GetInternalName() const { return mInternalName; }
    // "%d.%d.%d.%d" of the program's version, empty when unknown.
    const str& GetVersionText() const { return mVersionText; }
    void SetVersionText(const str& text) { mVersionText = text; }
    bool IsEmbedded() const { return mEmbedded; }
    void SetEmbedded(bool embedded) { mEmbedded = embedded; }

    // --- screen mode --------------------------------------------------------
    // Records the game's size and mode; the back buffer takes the same size.
    void SetScreenMode(int width, int height, bool fullScreen, bool keepAspect, int multisample);
    // Each out pointer may be null.
    void GetScreenMode(int* width, int* height, bool* fullScreen, bool* keepAspect, int* multisample) const;
    bool IsFullScreen() const { return mFullScreen; }
    void SetBackBufferSize(int width, int height);
    // Half the back buffer's extra size; (0, 0) when either half is negative.
    TDisplayOffset GetDisplayOffset() const;

    // --- display scaling ----------------------------------------------------
    // Stores the scale factor; answers whether scaling is on.
    bool GetDisplayScale(float* scale) const;
    bool IsViewportScaling() const { return mViewportScaling; }
    float GetViewportScale() const { return mViewportScale; }
    // The current factor, changed for a while by the renderer back end.
    void SetViewportScale(float scale) { mViewportScale = scale; }
    // Back to the factor that "viewportscale" set.
    void RestoreViewportScale() { mViewportScale = mSavedViewportScale; }

    // --- window state stand-ins (the real window fills these later) ---------
    bool IsActive() const { return mActive; }
    void SetActive(bool active) { mActive = active; }
    bool IsCursorVisible() const { return mCursorVisible; }
    void SetCursorVisible(bool visible) { mCursorVisible = visible; }
    bool IsDeviceReady() const { return mDeviceReady; }
    void SetDeviceReady(bool ready) { mDeviceReady = ready; }
    void PostQuitMessage(int exitCode);
    // True once a quit was posted; its exit code in *exitCode (may be null).
    bool IsQuitPosted(int* exitCode) const;

    // The configuration hook: runs after every settings write once the
    // facade holds this data. The first matching key wins.
    void OnSettingChanged(const str& key, const str& value);

private:
    TPlatformServices mServices;
    TGameCallbacks mCallbacks;
    std::deque<TPlatformEvent> mEventQueue;
    str mCommandLine;
    uint32_t mStartTime = 0;
    std::atomic<uint32_t> mPortalPausedTime{0};
    TMersenneTwister mRandom;
    TTaskList mTaskList;

    TWindowManager* mWindowManager = nullptr;
    TAssetManager* mAssetManager = nullptr;
    TStringTable* mStringTable = nullptr;
    TFontMap mFonts;

    str mGameName;
    str mInternalName;
    str mVersionText;
    bool mEmbedded = false;

    bool mViewportScaling = false;
    float mViewportScale = 1.0f;
    float mSavedViewportScale = 1.0f;

    bool mFullScreen = false;
    bool mKeepAspect = false;
    int mGameWidth = 0;
    int mGameHeight = 0;
    int mBackBufferWidth = 0;
    int mBackBufferHeight = 0;
    int mMultisample = 0;

    bool mActive = true;
    bool mCursorVisible = true;
    bool mDeviceReady = false;
    bool mQuitPosted = false;
    int mExitCode = 0;
};

}  // namespace VO50
