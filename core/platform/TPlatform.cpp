#include "core/platform/TPlatform.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "core/foundation/Log.h"
#include "core/foundation/TTask.h"
#include "core/platform/PrintableText.h"
#include "core/platform/SettingKeys.h"
#include "core/platform/Settings.h"
#include "core/platform/TPlatformData.h"

namespace VO50 {

namespace {

std::atomic<TPlatform*> gInstance{nullptr};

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
    const char* at = std::strstr(commandLine.CStr(), name);
    if (!at) return str();
    at += std::strlen(name);
    const char* end = at;
    while (*end && *end != ' ') ++end;
    return str::FromBytes(at, static_cast<int>(end - at));
}

}  // namespace

TPlatform::TPlatform(TPlatformData* data) : mData(nullptr), mResetTasks(new TTaskList()) {
    EvaluateDeveloperMode();
    gInstance.store(this);

    // Fixed budgets; they replace any value from the settings file. The
    // data is not attached yet, so the configuration hook does not see them.
    SetSetting(SettingKeys::kMemoryMax, "536870912");
    SetSetting(SettingKeys::kVirtualVram, "54525952");
    if (data) {
        const str& commandLine = data->GetCommandLine();
        if (data->HasSwitch("-url="))
            SetSetting(SettingKeys::kDownloadUrl, SwitchValue(commandLine, "-url="));
        if (data->HasSwitch("--stringtest")) SetSetting(SettingKeys::kStringTest, "1");
    }

    mData = data;
    if (!mData) return;

    SetSetting(SettingKeys::kBuildTag, mData->GetInternalName());
    WriteLog(str::Format("%s, version %s.", mData->GetGameName().CStr(), mData->GetVersionText().CStr()));
    SetSetting(SettingKeys::kGameName, mData->GetGameName());
    SetSetting(SettingKeys::kVersion, mData->GetVersionText());
}

TPlatform::~TPlatform() {
    if (mData) mData->GetTaskList().Clear();
    // Instance goes first: settings written while the data is torn down are
    // stored without reaching the hook.
    TPlatform* self = this;
    gInstance.compare_exchange_strong(self, nullptr);
    TPlatformData* data = mData;
    mData = nullptr;
    delete data;
    ClearSettings();
    delete mResetTasks;
}

TPlatform* TPlatform::Instance() {
    return gInstance.load();
}

uint32_t TPlatform::GetTime() const {
    return mData ? mData->GetTime() : 0;
}

void TPlatform::Sleep(int milliseconds) const {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0));
}

int TPlatform::RandRange(int lo, int hi) {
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
    if (!IsOpenableUrl(address.CStr()) || !launcher) {
        WriteLog(str::Format("OpenURL refused: %s", PrintableText(address).CStr()));
        return;
    }
    // The handler's answer is not acted on: the player sees it or not.
    launcher->Open(std::string(address.CStr()));
}

bool TPlatform::IsDeviceReady() const {
    return mData && mData->IsDeviceReady();
}

str TPlatform::GetClipboardText() const {
    TClipboard* clipboard = mData ? mData->GetClipboard() : nullptr;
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
    if (mData && mData->IsCursorVisible() != show) mData->SetCursorVisible(show);
}

str TPlatform::GetGameName() const {
    return mData ? mData->GetGameName() : str();
}

str TPlatform::GetVersionText() const {
    return mData ? mData->GetVersionText() : str();
}

}  // namespace VO50
