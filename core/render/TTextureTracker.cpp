#include "core/render/TTextureTracker.h"

#include <cstdlib>

#include "core/foundation/Settings.h"
#include "core/foundation/SettingKeys.h"
#include "core/render/TTexture.h"

namespace VO50 {

TTextureTracker* TTextureTracker::Instance() {
    static TTextureTracker tracker;
    return &tracker;
}

void TTextureTracker::FrameStart() {
    const long long budget = std::atoll(GetSetting(SettingKeys::kVirtualVram).CStr());
    if (budget != mBudget) {
        mBudget = budget;
        Reset();
    }
    mFrameBytes = 0;
}

std::shared_ptr<TTexture> TTextureTracker::Resolve(const std::shared_ptr<TTexture>& texture) {
    if (std::shared_ptr<TTexture> page = texture->GetAtlasPage()) return page;
    unsigned w = 0, h = 0;
    texture->GetSurfaceSize(&w, &h);
    if (w > 0 && h > 0) return texture;
    return {};
}

int64_t TTextureTracker::BytesOf(const std::shared_ptr<TTexture>& texture) {
    if (!texture) return 0;
    return static_cast<int64_t>(texture->GetWidth()) * texture->GetHeight() * 4;
}

bool TTextureTracker::IsResident(const std::shared_ptr<TTexture>& texture) const {
    if (!texture) return false;
    return mIndex.count(std::weak_ptr<TTexture>(Resolve(texture))) != 0;
}

void TTextureTracker::NoteUse(const std::shared_ptr<TTexture>& texture) {
    if (!texture) return;
    const std::shared_ptr<TTexture> resolved = Resolve(texture);
    const std::weak_ptr<TTexture> key(resolved);
    auto found = mIndex.find(key);
    if (found != mIndex.end()) {
        if (std::next(found->second) != mUseList.end()) {
            // Moved to the back in place: no list node made and freed per draw.
            mUseList.splice(mUseList.end(), mUseList, found->second);
            found->second->bytes = BytesOf(resolved);
        }
        return;
    }
    const int64_t bytes = BytesOf(resolved);
    mIndex.emplace(key, mUseList.insert(mUseList.end(), Entry{key, bytes}));
    mResidentBytes += bytes;
    mFrameBytes += bytes;
    while (mResidentBytes > mBudget && !mUseList.empty()) {
        mIndex.erase(mUseList.front().texture);
        mResidentBytes -= mUseList.front().bytes;
        mUseList.pop_front();
    }
}

void TTextureTracker::Reset() {
    mResidentBytes = 0;
    mIndex.clear();
    mUseList.clear();
}

}  // namespace VO50
