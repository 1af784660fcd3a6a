#include "core/platform/TPlatformData.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/foundation/Log.h"
#include "core/foundation/TThread.h"
#include "core/platform/HardwareReport.h"
#include "core/platform/PrintableText.h"
#include "core/platform/SettingKeys.h"
#include "core/platform/Settings.h"

namespace VO50 {

TPlatformData::TPlatformData(TPlatformServices services, const str& commandLine)
    : mServices(std::move(services)), mCommandLine(commandLine) {
    if (!mServices.time) mServices.time = std::make_unique<TSteadyTimeSource>();
    mStartTime = mServices.time->NowMilliseconds();

    // Three fresh identifiers, four words each, so no two runs share a sequence.
    unsigned key[12];
    CreateGuid(key);
    CreateGuid(key + 4);
    CreateGuid(key + 8);
    mRandom.SeedArray(key, 12);

    mInternalName = GetSetting(SettingKeys::kInternalName, "VelmoraGame");
    mGameName = GetSetting(SettingKeys::kGameName, "Velmora Application");
}

TPlatformData::~TPlatformData() {
    mTaskList.Clear();
    FreeFonts();
}

uint32_t TPlatformData::GetTime() const {
    return mServices.time->NowMilliseconds() - mStartTime - mPortalPausedTime.load();
}

bool TPlatformData::HasSwitch(const char* name) const {
    return name && *name && std::strstr(mCommandLine.CStr(), name) != nullptr;
}

void TPlatformData::SetScreenMode(int width, int height, bool fullScreen, bool keepAspect, int multisample) {
    mGameWidth = width;
    mGameHeight = height;
    mBackBufferWidth = width;
    mBackBufferHeight = height;
    mFullScreen = fullScreen;
    mKeepAspect = keepAspect;
    // Only 2, 4 and 6 name a multisample type; anything else is none.
    mMultisample = (multisample == 2 || multisample == 4 || multisample == 6) ? multisample : 0;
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
    TDisplayOffset offset{(mBackBufferWidth - mGameWidth) / 2, (mBackBufferHeight - mGameHeight) / 2};
    if (offset.x < 0 || offset.y < 0) return TDisplayOffset{};
    return offset;
}

bool TPlatformData::GetDisplayScale(float* scale) const {
    if (scale) *scale = mViewportScale;
    return mViewportScaling;
}

void TPlatformData::PostQuitMessage(int exitCode) {
    mQuitPosted = true;
    mExitCode = exitCode;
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
        mSavedViewportScale = scale;
    } else if (std::strcmp(k, SettingKeys::kCollectSpecs) == 0) {
        // No diagnostic tool is started (nor any program named by a
        // setting); the report is built from what the system reports.
    } else if (std::strcmp(k, SettingKeys::kGetSpecs) == 0) {
        SetSetting(SettingKeys::kSpecs, CollectHardwareReport());
    }
    // "collectdxspecs", "stopdxspecs" and "dumpdxspecs" belong to the
    // renderer's device statistics; every other key means nothing here.
}

}  // namespace VO50
