/*
 * Gives the game and the lower layers one object for time, random numbers, tasks, screen, cursor
 * and clipboard, and fixes the order in which the engine comes up and goes down. Construct
 * installs the instance and its services first and attaches the platform data later; the
 * destructor detaches the data before tearing it down. Methods that need mData return a neutral
 * value while it is null, so calls during either phase still get an answer. Work of other modules
 * runs through optional function pointers in TPlatformHooks, each tested before its call.
 */
#include "core/platform/TPlatform.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "core/foundation/FileNames.h"
#include "core/foundation/Log.h"
#include "core/foundation/TAssetManager.h"
#include "core/foundation/TLoader.h"
#include "core/foundation/TStringTable.h"
#include "core/foundation/TTask.h"
#include "core/platform/ComputerId.h"
#include "core/platform/ExitStatistics.h"
#include "core/platform/TForeglanceHandler.h"
#include "core/platform/TGameState.h"
#include "core/platform/TPlatformHooks.h"
#include "core/foundation/PrintableText.h"
#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"
#include "core/platform/TPlatformData.h"
#include "core/render/TRenderer.h"
#include "core/script/text/TDebugPanelTextGraphic.h"

namespace VO50 {

namespace {

// Set by Construct and cleared by the destructor of the object it points to.
std::atomic<TPlatform*> gInstance{nullptr};

// The prefix must be lower case: "| 0x20" turns "H" into "h" and leaves ":" and "/" alone, whose
// codes already have that bit. It also makes the control characters 0x1A and 0x0F match those two,
// so the byte scan in IsOpenableUrl must start at the scheme and not after it.
bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (*text == 0 || (*text | 0x20) != *prefix) return false;
    return true;
}

// An absolute http or https address with a host, printable ASCII only: no
// blank, no control character, nothing a handler could read as a switch.
bool IsOpenableUrl(const char* url) {
    size_t schemeLength;
    if (StartsWithNoCase(url, "http://"))
        schemeLength = 7;
    else if (StartsWithNoCase(url, "https://"))
        schemeLength = 8;
    else
        return false;
    // Refuses an empty host: the text may not end right after the scheme, nor go straight on to a
    // path, query or fragment.
    const char first = url[schemeLength];
    if (first == 0 || first == '/' || first == '?' || first == '#') return false;
    for (const char* p = url; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 0x20 || c >= 0x7F) return false;
    }
    return true;
}

// Splits off "-url=" style values: the text after the switch up to its
// first blank.
str SwitchValue(const str& commandLine, const char* name) {
    // Takes the first occurrence anywhere in the line: "-url=abc -pq=1" gives "abc". A missing
    // switch and one without a value both give an empty string.
    const char* at = std::strstr(commandLine.CStr(), name);
    if (!at) return str();
    at += std::strlen(name);
    const char* end = at;
    while (*end && *end != ' ') ++end;
    return str::FromBytes(at, static_cast<int>(end - at));
}

// The facade is the services of every layer below it while it is the
// instance; null removes them.
void InstallServices(TPlatform* platform) {
    SetFoundationServices(platform);
    SetRenderServices(platform);
    SetScriptServices(platform);
}

}  // namespace

// Leaves out the start-up work: in Construct the hooks, file folders and string tables, in the
// destructor the exit statistics and the file map. Either constructor takes ownership of data,
// which the destructor deletes.
TPlatform::TPlatform(TPlatformData* data) : mData(nullptr), mResetTasks(new TTaskList()) {
    Construct(data, false);
}

TPlatform::TPlatform(TPlatformData* data, EngineStartUp) : mData(nullptr), mResetTasks(new TTaskList()) {
    Construct(data, true);
}

namespace {

// Loads every "string*.xml" below a folder prefix into the table.
void LoadStringTables(TStringTable* table, const char* prefix) {
    str cursor;
    while (FindNextAssetFile(prefix, cursor, true)) {
        // The prefix is skipped for the name test only: "user:string2.xml" is tested as
        // "string2.xml" but loaded under its full name.
        const char* name = cursor.CStr() + std::strlen(prefix);
        if (std::strncmp(name, "string", 6) == 0 && std::strstr(name, ".xml")) table->LoadFile(cursor);
    }
}

}  // namespace

void TPlatform::Construct(TPlatformData* data, bool engineStartUp) {
    const TPlatformHooks& hooks = GetPlatformHooks();
    mEngineStartUp = engineStartUp;
    EvaluateDeveloperMode();
    if (engineStartUp && hooks.registerImageFormats) hooks.registerImageFormats();
    // From here on Instance() and the services lead to this object although mData is still null,
    // so OnSettingChanged ignores what arrives until the data is attached.
    gInstance.store(this);
    InstallServices(this);

    // Fixed budgets; they replace any value from the settings file. The
    // data is not attached yet, so the configuration hook does not see them.
    SetSetting(SettingKeys::kMemoryMax, "536870912");
    SetSetting(SettingKeys::kVirtualVram, "54525952");
    if (data) {
        const str& commandLine = data->GetCommandLine();
        // Read through data, as mData is not set yet. These values are therefore also stored
        // without reaching the data's own OnSettingChanged.
        if (data->HasSwitch("-url="))
            SetSetting(SettingKeys::kDownloadUrl, SwitchValue(commandLine, "-url="));
        if (data->HasSwitch("--stringtest")) SetSetting(SettingKeys::kStringTest, "1");
    }

    // From here on OnSettingChanged passes changes to the data. With null data the object stays
    // installed and answers with its fallbacks.
    mData = data;
    if (!mData) return;
    // The generator was seeded from three fresh GUIDs when the data was made.

    if (engineStartUp) {
        if (hooks.createWindowScript) hooks.createWindowScript(*mData);
        SetSetting(SettingKeys::kComputerId, MakeComputerId(mData->GetSystemInfo()));
        // The folders are set before the file scan and before the string tables under "user:" and
        // "common:" are searched for.
        SetFileFolders(mData->GetUserFolder(), mData->GetCommonFolder(), mData->GetDesktopFolder());
        const bool preRelease = IsSettingTrue(SettingKeys::kForeglance);
        if (preRelease) SetPreReleaseFileList(true);
        // A pre-release run adds the handler without calling FetchPostSettings, since the test
        // stops at the first true operand.
        if (preRelease || FetchPostSettings(false)) TGameState::AddHandler(new TForeglanceHandler());
        ScanFileSystem();
        if (TStringTable* table = mData->GetStringTable()) {
            // The hook runs only if the main table loaded; the tables from the user and common
            // folders are added after it in either case.
            if (table->LoadFile("strings.xml") && hooks.stringTableLoaded) hooks.stringTableLoaded();
            LoadStringTables(table, "user:");
            LoadStringTables(table, "common:");
        }
    }

    // The build tag, name and version are set after the data is attached, so unlike the budgets
    // above they do reach its OnSettingChanged.
    SetSetting(SettingKeys::kBuildTag, mData->GetInternalName());
    WriteLog(str::Format("%s, version %s.", mData->GetGameName().CStr(), mData->GetVersionText().CStr()));
    SetSetting(SettingKeys::kGameName, mData->GetGameName());
    SetSetting(SettingKeys::kVersion, mData->GetVersionText());

    if (engineStartUp) {
        if (hooks.registerSoundSources) hooks.registerSoundSources();
        if (TAssetManager* assets = mData->GetAssetManager()) assets->Update();
        if (IsSettingTrue(SettingKeys::kNoFlipCenter) && hooks.applyRenderOptions) hooks.applyRenderOptions();
    }
}

TPlatform::~TPlatform() {
    const TPlatformHooks& hooks = GetPlatformHooks();
    if (hooks.freeScratchArrays) hooks.freeScratchArrays();
    if (mData && hooks.deleteWindowManager) hooks.deleteWindowManager(*mData);
    // Tasks are cleared while the loader, renderer and sound manager still exist, in case a task's
    // destruction touches them.
    if (mData) mData->GetTaskList().Clear();
    if (hooks.deleteGlyphRasteriser) hooks.deleteGlyphRasteriser();
    if (mData && mData->GetAssetManager()) {
        // The loader is stopped first and its finished loads are then processed, all before the
        // renderer and sound manager are deleted; a load completed later would find them gone.
        if (TLoader* loader = mData->GetAssetManager()->GetLoader()) {
            loader->StopAndWait();
            loader->ProcessFinished();
        }
    }
    if (hooks.deleteRenderer) hooks.deleteRenderer();
    if (hooks.deleteSoundManager) hooks.deleteSoundManager();
    // Instance goes first: settings written while the data is torn down are
    // stored without reaching the hook.
    TPlatform* self = this;
    // Only the current instance removes itself: if a newer TPlatform has taken over, that one and
    // its services stay. The local copy is needed because compare_exchange_strong overwrites its
    // first argument on failure.
    if (gInstance.compare_exchange_strong(self, nullptr)) InstallServices(nullptr);
    TPlatformData* data = mData;
    // Nulled before the teardown, so that anything called from it that asks this object gets the
    // fallback answers and not half-destroyed data.
    mData = nullptr;
    if (data) {
        data->DeleteStringTable();
        data->DeleteAssetManager();
        data->Shutdown();
        delete data;
    }
    // Comes before ClearSettings, while the settings still hold this run's values.
    if (mEngineStartUp) SendExitStatistics();
    ClearSettings();
    if (mEngineStartUp) {
        ClearFileMap();
        if (hooks.unregisterImageFormats) hooks.unregisterImageFormats();
    }
    // The reset tasks live outside mData, so AddResetTask works with no data attached and the list
    // outlasts the data's teardown.
    delete mResetTasks;
}

// Null before the first construction and after the instance is destroyed, so callers must test the
// result.
TPlatform* TPlatform::Instance() {
    return gInstance.load();
}

uint32_t TPlatform::GetTime() const {
    return mData ? mData->GetTime() : 0;
}

void TPlatform::Sleep(int milliseconds) const {
    // A negative duration is treated as 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0));
}

int TPlatform::RandRange(int lo, int hi) {
    // Without data the answer is lo, which keeps it within the caller's range.
    return mData ? mData->GetRandom().NextInt(lo, hi) : lo;
}

float TPlatform::RandFloat() {
    return mData ? mData->GetRandom().NextFloat() : 0.0f;
}

uint32_t TPlatform::Random() {
    return mData ? mData->GetRandom().Next() : 0;
}

TStringTable* TPlatform::GetStringTable() const {
    return mData ? mData->GetStringTable() : nullptr;
}

TAssetManager* TPlatform::GetAssetManager() const {
    return mData ? mData->GetAssetManager() : nullptr;
}

TWindowManager* TPlatform::GetWindowManager() const {
    return mData ? mData->GetWindowManager() : nullptr;
}

TTaskList* TPlatform::GetTaskList() const {
    return mData ? &mData->GetTaskList() : nullptr;
}

void TPlatform::AddTask(TTask* task) {
    // Without data the task is not added; GetTaskList returns null in that state.
    if (mData) mData->GetTaskList().Add(task);
}

bool TPlatform::RemoveTask(TTask* task) {
    return mData && mData->GetTaskList().Remove(task);
}

void TPlatform::AddResetTask(TTask* task) {
    mResetTasks->Add(task);
}

bool TPlatform::RemoveResetTask(TTask* task) {
    return mResetTasks->Remove(task);
}

TTaskList* TPlatform::GetResetTaskList() {
    return mResetTasks;
}

void TPlatform::PostQuitMessage(int exitCode) {
    if (mData) mData->PostQuitMessage(exitCode);
}

void TPlatform::OpenURL(const str& address) {
    host::UrlLauncher* launcher = mData ? mData->GetUrlLauncher() : nullptr;
    // A refused address and an absent launcher give the same log line, so the log does not tell
    // them apart. The address goes through PrintableText because a refused one may hold control
    // characters.
    if (!IsOpenableUrl(address.CStr()) || !launcher) {
        WriteLog(str::Format("OpenURL refused: %s", PrintableText(address).CStr()));
        return;
    }
    // The handler's answer is not acted on: the player sees it or not.
    launcher->Open(std::string(address.CStr()));
}

TMutex* TPlatform::GetRendererLock() {
    // The full qualification is needed: inside the class the plain name means this method, which
    // would then call itself without end.
    return ::VO50::GetRendererLock();
}

bool TPlatform::IsNullDevice() {
    TRenderer* renderer = TRenderer::Peek();
    // With no renderer the answer is false, not an error.
    return renderer && renderer->GetOption("gfxnull") == str("1");
}

std::unique_ptr<TDebugPanelText> TPlatform::MakeDebugPanelText() {
    return std::make_unique<TDebugPanelTextGraphic>();
}

TFontMap* TPlatform::GetFonts() {
    return mData ? &mData->GetFonts() : nullptr;
}

TDisplayOffset TPlatform::GetDisplayOffset() const {
    return mData ? mData->GetDisplayOffset() : TDisplayOffset{};
}

bool TPlatform::GetDisplayScale(float* scale) const {
    if (mData) return mData->GetDisplayScale(scale);
    // The fallback is a neutral scale of 1, and on this path scale may be null.
    if (scale) *scale = 1.0f;
    return false;
}

bool TPlatform::IsViewportScaling() const {
    return mData && mData->IsViewportScaling();
}

float TPlatform::GetViewportScale() const {
    return mData ? mData->GetViewportScale() : 1.0f;
}

void TPlatform::SetViewportScale(float scale) {
    if (mData) mData->SetViewportScale(scale);
}

void TPlatform::RestoreViewportScale() {
    if (mData) mData->RestoreViewportScale();
}

void TPlatform::OnSettingChanged(const str& key, const str& value) {
    if (mData) mData->OnSettingChanged(key, value);
}

bool TPlatform::IsDeviceReady() const {
    return mData && mData->IsDeviceReady();
}

str TPlatform::GetClipboardText() const {
    TClipboard* clipboard = mData ? mData->GetClipboard() : nullptr;
    // An empty result can thus mean no clipboard as well as no text.
    if (!clipboard) return str();
    return str(clipboard->GetText().c_str());
}

bool TPlatform::SetClipboardText(const str& text) {
    TClipboard* clipboard = mData ? mData->GetClipboard() : nullptr;
    return clipboard && clipboard->SetText(std::string(text.CStr()));
}

void TPlatform::GetScreenMode(int* width, int* height, bool* fullScreen, bool* keepAspect,
                              int* multisample) const {
    if (!mData) {
        if (width) *width = 0;
        if (height) *height = 0;
        if (fullScreen) *fullScreen = false;
        if (keepAspect) *keepAspect = false;
        if (multisample) *multisample = 0;
        return;
    }
    // Full screen is not taken from the data here, because IsFullScreen also applies the "-pq="
    // rule.
    mData->GetScreenMode(width, height, nullptr, keepAspect, multisample);
    if (fullScreen) *fullScreen = IsFullScreen();
}

bool TPlatform::IsFullScreen() const {
    // Inside a host page the game never counts as full screen.
    return mData && mData->IsFullScreen() && !mData->HasSwitch("-pq=");
}

bool TPlatform::IsForeground() const {
    return mData && mData->IsActive();
}

void TPlatform::ShowCursor(bool show) {
    // Stops here when nothing changes, so the hook runs once per real change however often callers
    // repeat themselves.
    if (!mData || mData->IsCursorVisible() == show) return;
    mData->SetCursorVisible(show);
    const TPlatformHooks& hooks = GetPlatformHooks();
    if (hooks.showCursor) hooks.showCursor(show);
}

void TPlatform::SetScreenMode(int width, int height, bool fullScreen, bool keepAspect, int multisample) {
    const TPlatformHooks& hooks = GetPlatformHooks();
    // Runs even without data. The two hooks frame the change: this one comes before the data
    // switches mode, applyScreenMode after it.
    if (hooks.prepareScreenMode) hooks.prepareScreenMode(width, height);
    if (!mData) return;
    mData->SetScreenMode(width, height, fullScreen, keepAspect, multisample);
    if (hooks.applyScreenMode) hooks.applyScreenMode(width, height);
}

bool TPlatform::SetFullScreen(bool fullScreen) {
    if (!mData) return false;
    int width = 0, height = 0;
    bool keepAspect = false;
    mData->GetScreenMode(&width, &height, nullptr, &keepAspect, nullptr);
    // Asks mData directly, since IsFullScreen() reports false under "-pq=" whatever the real mode
    // is. The test precedes the size check, so a game that is already windowed gets true even if
    // its window no longer fits the desktop.
    if (mData->IsFullScreen() == fullScreen) return true;
    // Leaving full screen is refused when the current size does not fit the desktop; the mode then
    // stays as it was.
    if (!fullScreen && !mData->FitsDesktop(width, height)) return false;
    SetScreenMode(width, height, fullScreen, keepAspect, 0);
    return true;
}

bool TPlatform::IsWindowedAllowed() const {
    // The setting overrides the size check and counts even without data.
    if (IsSettingTrue(SettingKeys::kAlwaysAllowWindowed)) return true;
    if (!mData) return false;
    int width = 0, height = 0;
    mData->GetScreenMode(&width, &height, nullptr, nullptr, nullptr);
    return mData->FitsDesktop(width, height);
}

void TPlatform::SetDialogBoxMode(bool on) {
    if (mData) mData->SetDialogBoxMode(on);
}

void TPlatform::SetCursorImage(const std::shared_ptr<TTexture>& image, int hotX, int hotY) {
    if (!mData) return;
    // Stored first, because ApplyCursorImage hands the hook only the data, which must already hold
    // the new image.
    mData->SetCursorImage(image, hotX, hotY);
    ApplyCursorImage();
}

void TPlatform::ApplyCursorImage() {
    const TPlatformHooks& hooks = GetPlatformHooks();
    if (mData && hooks.applyCursor) hooks.applyCursor(*mData);
}

bool TPlatform::InitSound() {
    // The sound manager makes itself its singleton when the entry builds it.
    return true;
}

str TPlatform::GetGameName() const {
    return mData ? mData->GetGameName() : str();
}

str TPlatform::GetVersionText() const {
    return mData ? mData->GetVersionText() : str();
}

}  // namespace VO50
