/*
 * Keeps the state that ties the engine to its host: time base, random generator, services,
 * folders, screen mode, display scale and quit flag. CreatePlatformData drives the start:
 * constructor, services, program paths, then the single-instance lock, which needs the path read
 * just before it. SetupFolders is a separate later step that replaces the program folder with the
 * host's data folders and publishes the results as settings. SetScreenMode records the wanted mode
 * first and then corrects it from what the application framework reports, so the getters also work
 * without a framework. Shutdown releases what is tied to the window, while the service objects
 * themselves live until the destructor has finished.
 */
#include "core/platform/TPlatformData.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/foundation/FileNames.h"
#include "core/foundation/Log.h"
#include "core/foundation/TAssetManager.h"
#include "core/foundation/TStringTable.h"
#include "core/foundation/TThread.h"
#include "core/host/app/ScreenLayout.h"
#include "core/platform/TPlatformHooks.h"
#include "core/platform/HardwareReport.h"
#include "core/foundation/PrintableText.h"
#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"

// The build stamps the program's version; a build without one has none.
#ifndef ZV_VERSION_TEXT
#define ZV_VERSION_TEXT ""
#endif

namespace VO50 {

namespace {

// Answers a later copy's "bring to front" once a frame.
class TInstanceRequestTask : public TTask {
public:
    explicit TInstanceRequestTask(TPlatformData* data) : mData(data) {}
    bool Run() override {
        mData->PollInstanceRequests();
        return true;
    }

private:
    // Not owned. The task sits in this same object's task list, which Shutdown and the destructor
    // clear, so the pointer does not outlive its target.
    TPlatformData* mData;
};

// Strips every trailing slash but keeps a lone "/", so the root folder does not become empty:
// "/home/a//" gives "/home/a". An empty string comes back unchanged.
str WithoutTrailingSlash(const str& folder) {
    const char* text = folder.CStr();
    int length = folder.ByteLength();
    while (length > 1 && text[length - 1] == '/') --length;
    return length == folder.ByteLength() ? folder : str::FromBytes(text, length);
}

}  // namespace

uint32_t RandomSeedFromClock(uint32_t milliseconds) {
    // The result lies in 0 to 104728; 1000 ms gives 8627000 mod 104729 = 39222. From 497852 ms on
    // the product exceeds 32 bits and wraps, which is well defined for unsigned values.
    return (milliseconds * 8627u) % 104729u;
}

TPlatformDataResult CreatePlatformData(void* instance, void* previousInstance, const str& commandLine,
                                       int showCommand, bool allowMultiple, TPlatformServices services) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // This seeds only std::rand. The platform data's own generator is seeded separately in its
    // constructor.
    std::srand(RandomSeedFromClock(
        static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count())));
    TPlatformData* data = new TPlatformData(std::move(services), commandLine);
    data->SetShowCommand(showCommand);
    data->CreateServices();
    data->ReadProgramPaths();
    if (!allowMultiple && !data->AcquireSingleInstance()) {
        // The destructor does not touch the window manager, so the one made by CreateServices has
        // to be undone here through its hook. It must come before the delete, because the hook is
        // handed the live platform data.
        if (const TPlatformHooks& hooks = GetPlatformHooks(); hooks.deleteWindowManager)
            hooks.deleteWindowManager(*data);
        delete data;
        return {TPlatformDataResult::Status::AnotherRunning, nullptr};
    }
    return {TPlatformDataResult::Status::Created, data};
}

TPlatformData::TPlatformData(TPlatformServices services, const str& commandLine)
    : mServices(std::move(services)), mCommandLine(commandLine) {
    // GetTime and GetTickCount use the time source without a null check, so the default has to be
    // in place before anything reads the clock.
    if (!mServices.time) mServices.time = std::make_unique<TSteadyTimeSource>();
    mStartTime = mServices.time->NowMilliseconds();

    // Three fresh identifiers, four words each, so no two runs share a sequence.
    unsigned key[12];
    CreateGuid(key);
    CreateGuid(key + 4);
    CreateGuid(key + 8);
    mRandom.SeedArray(key, 12);

    mInternalName = GetSetting(SettingKeys::kInternalName, SettingDefaults::kInternalName);
    mGameName = GetSetting(SettingKeys::kGameName, SettingDefaults::kGameName);
}

TPlatformData::~TPlatformData() {
    // Tasks go first because they may point back to this object. The two Delete calls do nothing
    // if the shutdown sequence has already made them, as they leave null pointers behind.
    mTaskList.Clear();
    FreeFonts();
    DeleteStringTable();
    DeleteAssetManager();
}

void TPlatformData::CreateServices() {
    if (const TPlatformHooks& hooks = GetPlatformHooks(); hooks.createWindowManager)
        hooks.createWindowManager(*this);
    // A manager that was installed before this point, for example through its setter, is kept. Its
    // ownership flag then stays false, so the matching Delete method only forgets the pointer.
    if (!mAssetManager) {
        mAssetManager = new TAssetManager();
        mOwnsAssetManager = true;
    }
    if (!mStringTable) {
        mStringTable = new TStringTable();
        mOwnsStringTable = true;
    }
}

void TPlatformData::DeleteStringTable() {
    if (mOwnsStringTable) delete mStringTable;
    mStringTable = nullptr;
    mOwnsStringTable = false;
}

void TPlatformData::DeleteAssetManager() {
    if (mOwnsAssetManager) delete mAssetManager;
    mAssetManager = nullptr;
    mOwnsAssetManager = false;
}

str TPlatformData::InstanceBaseName(const str& programPath) {
    return str(host::InstanceBaseName(programPath.CStr()).c_str());
}

void TPlatformData::ReadProgramPaths() {
    mProgramFolder = GetSetting(SettingKeys::kProgramDir, str());
    mProgramPath = GetSetting(SettingKeys::kExePath, str());
    mStartupFolder = GetSetting(SettingKeys::kStartupDir, str());
    const str base = InstanceBaseName(mProgramPath);
    mMutexName = base + "_MUTEX";
    mWindowClassName = base + "_WNDCLASS";
    // Plain concatenation, so "programdir" has to end in a slash: "/opt/game/" gives
    // "/opt/game/assets/".
    mAssetFolder = mProgramFolder + "assets/";
    // The program folder stands in for all three until SetupFolders finds better ones, and stays
    // when there is no folder service.
    mUserFolder = mProgramFolder;
    mCommonFolder = mProgramFolder;
    mDesktopFolder = mProgramFolder;
    mVersionText = ZV_VERSION_TEXT;
    mInternalName = GetSetting(SettingKeys::kInternalName, SettingDefaults::kInternalName);
    mGameName = GetSetting(SettingKeys::kGameName, SettingDefaults::kGameName);
}

bool TPlatformData::AcquireSingleInstance() {
    // The engine gives no lock when it cannot make one (and says why).
    if (!mServices.instance) return true;
    const host::InstanceResult result = mServices.instance->Acquire(mProgramPath.CStr());
    switch (result.status) {
        case host::InstanceResult::Status::AnotherRunning:
            return false;
        // A lock that fails for technical reasons must not keep the game from starting, so only
        // AnotherRunning answers false.
        case host::InstanceResult::Status::Failed:
            WriteLog(str::Format("Single instance check failed: %s", result.error.c_str()));
            return true;
        case host::InstanceResult::Status::First:
            if (!result.error.empty()) WriteLog(str::Format("Single instance: %s", result.error.c_str()));
            // Only the copy that holds the lock polls for requests, so the task is added in this
            // case alone.
            mTaskList.Add(new TInstanceRequestTask(this));
            return true;
    }
    return true;
}

void TPlatformData::PollInstanceRequests() {
    if (!mServices.instance || !mServices.instance->PollBringToFront()) return;
    WriteLog("Another copy asked for the window: bringing it to the front.");
    if (mServices.app) mServices.app->BringToFront();
}

// The first "-wd=" counts. -wd="/opt/my game" -x gives /opt/my game, and -wd=/opt/game -x gives
// /opt/game. With no closing quote the rest of the command line is taken.
str TPlatformData::WorkingDirSwitch(const str& commandLine) {
    const char* at = std::strstr(commandLine.CStr(), "-wd=");
    if (!at) return str();
    at += 4;
    const char* end;
    if (*at == '"') {
        ++at;
        end = std::strchr(at, '"');
        if (!end) end = at + std::strlen(at);
    } else {
        end = at;
        while (*end && *end != ' ') ++end;
    }
    return str::FromBytes(at, static_cast<int>(end - at));
}

void TPlatformData::SetupFolders(const str& gameName) {
    // The host's folders are skipped only for an embedded run without "-pq=", or when there is no
    // folder service. The folders set by ReadProgramPaths then stay in force.
    if (!(mEmbedded && !HasSwitch("-pq=")) && mServices.folders) {
        mUserFolder = GetDataFolder(*mServices.folders, gameName, false, &mUserFolderError);
        mCommonFolder = GetDataFolder(*mServices.folders, gameName, true);
        // The common and desktop folders fall back to the user folder. The user folder has no
        // fallback here; the reason for a failure is kept in mUserFolderError.
        if (mCommonFolder.IsEmpty()) mCommonFolder = mUserFolder;
        // The full qualification is needed: inside the class the plain name finds the member
        // getter, which hides the free function.
        mDesktopFolder = ::VO50::GetDesktopFolder(*mServices.folders);
        if (mDesktopFolder.IsEmpty()) mDesktopFolder = mUserFolder;
    }
    mUserFolder = WithoutTrailingSlash(mUserFolder);
    mCommonFolder = WithoutTrailingSlash(mCommonFolder);

    const str workingDir = WorkingDirSwitch(mCommandLine);
    // The switch is tested separately because WorkingDirSwitch returns an empty string both for a
    // missing switch and for an empty value. Only the second is logged as a failure.
    if (HasSwitch("-wd=")) {
        WriteLog(str::Format("Switching current directory to: %s", PrintableText(workingDir).CStr()));
        if (workingDir.IsEmpty() || chdir(workingDir.CStr()) != 0)
            WriteLog(
                str::Format("Cannot switch to %s: staying where we are.", PrintableText(workingDir).CStr()));
    }

    SetSetting(SettingKeys::kUserData, mUserFolder);
    SetSetting(SettingKeys::kCommonData, mCommonFolder);
    // This setting takes the asset folder, not the folder given with "-wd=". Unlike the two above
    // it keeps its trailing slash.
    SetSetting(SettingKeys::kWorkingDir, mAssetFolder);
}

void TPlatformData::SetCursorImage(std::shared_ptr<TTexture> image, int hotX, int hotY) {
    mCursorImage = std::move(image);
    mCursorHotX = hotX;
    mCursorHotY = hotY;
}

bool TPlatformData::FitsDesktop(int width, int height) const {
    uint32_t desktopWidth = 0, desktopHeight = 0;
    if (!mServices.app || !mServices.app->GetDesktopSize(desktopWidth, desktopHeight)) return true;
    // Must precede the casts: -1 would turn into 4294967295 as an unsigned width.
    if (width < 0 || height < 0) return false;
    return host::FitsDesktop(static_cast<uint32_t>(width), static_cast<uint32_t>(height), desktopWidth,
                             desktopHeight);
}

void TPlatformData::Shutdown() {
    // The texture reference is dropped before the application shuts down, so that it does not
    // outlast the window and device.
    mCursorImage.reset();
    if (mServices.instance) mServices.instance->Release();
    if (mServices.app) mServices.app->Shutdown();
    mEventQueue.clear();
    mTaskList.Clear();
}

host::SystemInfo& TPlatformData::GetSystemInfo() {
    // Without the host's system information every fact is unknown.
    class TUnknownSystem : public host::SystemInfo {
    public:
        std::vector<uint8_t> FirstHardwareAddress() override { return {}; }
        std::string OperatingSystem() override { return {}; }
        std::string Processor() override { return {}; }
        uint64_t MemoryBytes() override { return 0; }
    };
    static TUnknownSystem unknown;
    return mServices.system ? *mServices.system : unknown;
}

uint32_t TPlatformData::GetTime() const {
    // Unsigned subtraction stays right when the clock wraps: a start of 4294967000 and a reading
    // of 704 give 1000 ms. The paused total is atomic because other threads may call this.
    return mServices.time->NowMilliseconds() - mStartTime - mPortalPausedTime.load();
}

bool TPlatformData::HasSwitch(const char* name) const {
    // An empty name is refused because strstr finds it in every text. Being a substring search,
    // "-x" is also found inside "-xyz".
    return name && *name && std::strstr(mCommandLine.CStr(), name) != nullptr;
}

void TPlatformData::SetScreenMode(int width, int height, bool fullScreen, bool keepAspect, int multisample) {
    // Sizes below one pixel would make no window; odd levels never reach 0
    // when lowered by 2, so only 2, 4 and 6 count.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    multisample = (multisample == 2 || multisample == 4 || multisample == 6) ? multisample : 0;
    // From here on the local fullScreen holds the mode that will really be requested, so the
    // layout and the framework both see the forced change.
    if (!fullScreen && !FitsDesktop(width, height)) fullScreen = true;

    mGameWidth = width;
    mGameHeight = height;
    mBackBufferWidth = width;
    mBackBufferHeight = height;
    mFullScreen = fullScreen;
    mKeepAspect = keepAspect;
    mMultisample = multisample;

    host::App* app = mServices.app.get();
    uint32_t desktopWidth = 0, desktopHeight = 0;
    if (app) app->GetDesktopSize(desktopWidth, desktopHeight);
    const host::ScreenLayout layout =
        host::ComputeScreenLayout(static_cast<uint32_t>(width), static_cast<uint32_t>(height), fullScreen,
                                  keepAspect, desktopWidth, desktopHeight);
    // The computed size serves as the answer when there is no framework, or when it later reports
    // a zero back buffer.
    mBackBufferWidth = static_cast<int>(layout.backBufferWidth);
    mBackBufferHeight = static_cast<int>(layout.backBufferHeight);
    if (!app) return;

    // Has to be read before the framework's SetScreenMode, which makes the device. It decides both
    // whether the title is set and how a failure is handled.
    const bool firstWindow = app->GetDevice() == nullptr;
    if (firstWindow)
        app->SetWindowTitle(GetSetting(SettingKeys::kWindowTitle, SettingDefaults::kGameName).CStr());
    host::ScreenMode mode;
    mode.width = static_cast<uint32_t>(width);
    mode.height = static_cast<uint32_t>(height);
    mode.fullScreen = fullScreen;
    mode.keepAspect = keepAspect;
    mode.multisample = multisample;
    mode.vsync = IsSettingTrue(SettingKeys::kVsyncWinMode);
    std::string error;
    if (!app->SetScreenMode(mode, &error)) {
        WriteLog(str::Format("Cannot set the screen mode %dx%d: %s", width, height, error.c_str()));
        // Without a first window the program cannot go on. A later failed change is only logged.
        if (firstWindow) PostQuitMessage(-1);
        return;
    }
    // The framework has the last word on whether the window ended up full screen.
    mFullScreen = !app->IsWindowed();
    uint32_t backWidth = 0, backHeight = 0;
    app->GetBackBufferSize(backWidth, backHeight);
    if (backWidth && backHeight) {
        mBackBufferWidth = static_cast<int>(backWidth);
        mBackBufferHeight = static_cast<int>(backHeight);
    }
}

void TPlatformData::GetScreenMode(int* width, int* height, bool* fullScreen, bool* keepAspect,
                                  int* multisample) const {
    if (width) *width = mGameWidth;
    if (height) *height = mGameHeight;
    if (fullScreen) *fullScreen = mFullScreen;
    if (keepAspect) *keepAspect = mKeepAspect;
    if (multisample) *multisample = mMultisample;
}

void TPlatformData::SetBackBufferSize(int width, int height) {
    mBackBufferWidth = width;
    mBackBufferHeight = height;
}

TDisplayOffset TPlatformData::GetDisplayOffset() const {
    // Centres the game picture: a 1920x1080 back buffer with a 1440x1080 game gives (240, 0). An
    // odd spare pixel is lost in the division, and one negative half resets both, so 800x600 with
    // a 640x800 game gives (0, 0).
    TDisplayOffset offset{(mBackBufferWidth - mGameWidth) / 2, (mBackBufferHeight - mGameHeight) / 2};
    if (offset.x < 0 || offset.y < 0) return TDisplayOffset{};
    return offset;
}

bool TPlatformData::GetDisplayScale(float* scale) const {
    if (scale) *scale = mViewportScale;
    return mViewportScaling;
}

void TPlatformData::PostQuitMessage(int exitCode) {
    // The flag and code are stored even without a framework, so IsQuitPosted can still answer. A
    // later call replaces the exit code.
    mQuitPosted = true;
    mExitCode = exitCode;
    if (mServices.app) mServices.app->PostQuit(exitCode);
}

bool TPlatformData::IsQuitPosted(int* exitCode) const {
    if (exitCode) *exitCode = mExitCode;
    return mQuitPosted;
}

void TPlatformData::OnSettingChanged(const str& key, const str& value) {
    const char* k = key.CStr();
    if (std::strcmp(k, SettingKeys::kMemoryMax) == 0) {
        // Recorded in the store only.
    } else if (std::strcmp(k, SettingKeys::kViewportScale) == 0) {
        const float scale = value.ToFloat();
        // A zero, negative or endless factor would collapse every viewport.
        if (!std::isfinite(scale) || scale <= 0.0f) {
            WriteLog(str::Format("viewportscale ignored: \"%s\" is not a positive number",
                                 PrintableText(value, 64).CStr()));
            return;
        }
        mViewportScaling = true;
        mViewportScale = scale;
        // The second copy is what RestoreViewportScale returns to after SetViewportScale has
        // changed the current factor for a while. A rejected value leaves both copies as they
        // were.
        mSavedViewportScale = scale;
    } else if (std::strcmp(k, SettingKeys::kCollectSpecs) == 0) {
        // No diagnostic tool is started (nor any program named by a
        // setting); the report is built from what the system reports.
    } else if (std::strcmp(k, SettingKeys::kGetSpecs) == 0) {
        // This write triggers the hook again, now with the report's key. No branch matches that
        // key, so the nesting ends there.
        SetSetting(SettingKeys::kSpecs, CollectHardwareReport(GetSystemInfo()));
    }
    // "collectdxspecs", "stopdxspecs" and "dumpdxspecs" belong to the
    // renderer's device statistics; every other key means nothing here.
}

}  // namespace VO50
