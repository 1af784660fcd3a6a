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
#include "core/foundation/TPlatformEvent.h"
#include "core/foundation/TTimeSource.h"
#include "core/host/app/App.h"
#include "core/host/folders/Folders.h"
#include "core/host/instance/SingleInstance.h"
#include "core/host/sysinfo/SystemInfo.h"
#include "core/host/launcher/UrlLauncher.h"
#include "core/render/RenderServices.h"
#include "core/script/ScriptServices.h"

namespace VO50 {

class TWindowManager;
class TAssetManager;
class TStringTable;
class TTexture;

// The machine services the platform data reaches through; the engine picks
// each host back end (core/engine/HostBackEnds.h). A null time
// source means the steady clock; a null launcher or clipboard makes those
// operations fail quietly (refused launch, empty text).
struct TPlatformServices {
    std::unique_ptr<TTimeSource> time;
    std::unique_ptr<host::UrlLauncher> launcher;
    std::unique_ptr<TClipboard> clipboard;
    // The application framework (window, device, loop); null until the
    // engine entry chooses one.
    std::unique_ptr<host::App> app;
    // The data and desktop folders; null keeps the program folder for all.
    std::unique_ptr<host::Folders> folders;
    // The single-instance lock; null runs without one.
    std::unique_ptr<host::SingleInstance> instance;
    // The machine's facts (computer identifier, hardware report); null
    // leaves every fact unknown.
    std::unique_ptr<host::SystemInfo> system;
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
    // The time source's own count, with no pause taken off (the portal's
    // tick count).
    uint32_t GetTickCount() const { return mServices.time->NowMilliseconds(); }
    // Total milliseconds a host portal's wrapper kept the game paused.
    void SetPortalPausedTime(uint32_t ms) { mPortalPausedTime.store(ms); }

    // --- services -----------------------------------------------------------
    TMersenneTwister& GetRandom() { return mRandom; }
    TTaskList& GetTaskList() { return mTaskList; }
    host::UrlLauncher* GetUrlLauncher() const { return mServices.launcher.get(); }
    TClipboard* GetClipboard() const { return mServices.clipboard.get(); }
    host::App* GetApp() const { return mServices.app.get(); }
    // The host's system information, or one that knows nothing.
    host::SystemInfo& GetSystemInfo();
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

    // --- command line and identity -----------------------------------------
    const str& GetCommandLine() const { return mCommandLine; }
    // Plain substring search of the command line.
    bool HasSwitch(const char* name) const;
    const str& GetGameName() const { return mGameName; }
    const str& GetInternalName() const { return mInternalName; }
    // "%d.%d.%d.%d" of the program's version, empty when unknown.
    const str& GetVersionText() const { return mVersionText; }
    bool IsEmbedded() const { return mEmbedded; }
    void SetEmbedded(bool embedded) { mEmbedded = embedded; }

    // --- construction steps (CreatePlatformData runs them in order) ---------
    // Makes the window manager (through the platform hooks), the asset
    // manager and the string table; the data owns the last two.
    void CreateServices();
    // Program folder, path and start-up folder from "programdir", "exepath"
    // and "startupdir"; the single-instance names from the path.
    void ReadProgramPaths();
    // Takes the single-instance lock; false when another copy runs (it was
    // asked to come to the front). A lock that cannot be had is logged and
    // the run goes on.
    bool AcquireSingleInstance();
    // Answers a "bring to front" request of a later copy. The platform task
    // list calls it every frame.
    void PollInstanceRequests();

    // The user, common and desktop folders for the game, "-wd=" and the
    // settings "userdata", "commondata" and "workingdir".
    void SetupFolders(const str& gameName);
    // The folder of "-wd=": quoted (up to the next quote) or up to the first
    // blank; empty without the switch.
    static str WorkingDirSwitch(const str& commandLine);

    const str& GetProgramFolder() const { return mProgramFolder; }
    const str& GetProgramPath() const { return mProgramPath; }
    const str& GetStartupFolder() const { return mStartupFolder; }
    const str& GetAssetFolder() const { return mAssetFolder; }
    const str& GetUserFolder() const { return mUserFolder; }
    // Why SetupFolders found no user folder (the folder service's words);
    // empty when it found one.
    const str& GetUserFolderError() const { return mUserFolderError; }
    const str& GetCommonFolder() const { return mCommonFolder; }
    const str& GetDesktopFolder() const { return mDesktopFolder; }
    const str& GetMutexName() const { return mMutexName; }
    const str& GetWindowClassName() const { return mWindowClassName; }
    // The lower-cased program path without "/", "\\" and ":".
    static str InstanceBaseName(const str& programPath);

    // The owned services go at their place in the shutdown order.
    void DeleteStringTable();
    void DeleteAssetManager();
    // Window, lock, cursor, queue and task list go (facade shutdown).
    void Shutdown();

    // --- embedding ------------------------------------------------------------
    bool IsActiveXTest() const { return mActiveXTest; }
    void SetActiveXTest(bool on) { mActiveXTest = on; }
    // The host window of "-wnd=" (only a mark on this platform).
    uintptr_t GetEmbeddingWindow() const { return mEmbeddingWindow; }
    void SetEmbeddingWindow(uintptr_t window) { mEmbeddingWindow = window; }
    int GetShowCommand() const { return mShowCommand; }
    void SetShowCommand(int show) { mShowCommand = show; }

    // --- screen mode --------------------------------------------------------
    // A windowed request that does not fit the desktop goes full screen; full
    // screen with keepAspect takes the desktop's aspect for the back buffer.
    // The framework's window and device follow (made at the first call); a
    // window that cannot be made posts quit with -1.
    void SetScreenMode(int width, int height, bool fullScreen, bool keepAspect, int multisample);
    // A window of the size, frame included, is smaller than the desktop
    // (true when the desktop is unknown).
    bool FitsDesktop(int width, int height) const;
    // Records the dialog-box mode (the event delivery reads it).
    void SetDialogBoxMode(bool on) { mDialogBoxMode = on; }
    bool IsDialogBoxMode() const { return mDialogBoxMode; }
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
    // The custom cursor (empty: the arrow), re-applied after every reset.
    const std::shared_ptr<TTexture>& GetCursorImage() const { return mCursorImage; }
    int GetCursorHotX() const { return mCursorHotX; }
    int GetCursorHotY() const { return mCursorHotY; }
    void SetCursorImage(std::shared_ptr<TTexture> image, int hotX, int hotY);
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
    bool mOwnsAssetManager = false;
    bool mOwnsStringTable = false;
    TFontMap mFonts;

    str mGameName;
    str mInternalName;
    str mVersionText;
    bool mEmbedded = false;
    bool mActiveXTest = false;
    uintptr_t mEmbeddingWindow = 0;
    int mShowCommand = 0;

    str mProgramFolder;
    str mProgramPath;
    str mStartupFolder;
    str mAssetFolder;
    str mUserFolder;
    str mUserFolderError;
    str mCommonFolder;
    str mDesktopFolder;
    str mMutexName;
    str mWindowClassName;
    bool mDialogBoxMode = false;
    std::shared_ptr<TTexture> mCursorImage;
    int mCursorHotX = 0;
    int mCursorHotY = 0;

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

// What CreatePlatformData made.
struct TPlatformDataResult {
    enum class Status {
        Created,         // data holds the new platform data
        AnotherRunning,  // another copy runs and was asked to the front: end with 0
    };
    Status status = Status::Created;
    TPlatformData* data = nullptr;  // owned by the caller; null with AnotherRunning
};

// Seeds the C generator, then builds the platform data in order: fields,
// services, program paths and names, the single-instance lock (unless
// allowMultiple), the asset folder, version and names.
TPlatformDataResult CreatePlatformData(void* instance, void* previousInstance, const str& commandLine,
                                       int showCommand, bool allowMultiple, TPlatformServices services);

// The C generator's seed from a millisecond clock: (ms x 8627) mod 104729 in
// unsigned 32-bit arithmetic.
uint32_t RandomSeedFromClock(uint32_t milliseconds);

}  // namespace VO50
