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

TTextureTracker::Index::const_iterator TTextureTracker::Find(
    const std::shared_ptr<TTexture>& resolved) const {
    auto found = mIndex.find(resolved.get());
    if (found == mIndex.end()) return found;
    const std::weak_ptr<TTexture>& known = found->second->texture;
    const bool same = !known.owner_before(resolved) && !resolved.owner_before(known);
    return same ? found : mIndex.end();
}

bool TTextureTracker::IsResident(const std::shared_ptr<TTexture>& texture) const {
    if (!texture) return false;
    return Find(Resolve(texture)) != mIndex.end();
}

void TTextureTracker::NoteUse(const std::shared_ptr<TTexture>& texture) {
    if (!texture) return;
    const std::shared_ptr<TTexture> resolved = Resolve(texture);
    auto found = Find(resolved);
    if (found != mIndex.end()) {
        if (std::next(found->second) != mUseList.end()) {
            // Moved to the back in place: no list node made and freed per draw.
            mUseList.splice(mUseList.end(), mUseList, found->second);
            found->second->bytes = BytesOf(resolved);
        }
        return;
    }
    const int64_t bytes = BytesOf(resolved);
    // Larger than the whole budget: it would push out every entry and then
    // itself. Said at once, without an entry made and freed on every draw
    // (a budget of 0 makes every draw such a one).
    if (bytes > mBudget) {
        Reset();
        mFrameBytes += bytes;
        return;
    }
    // An entry of a freed texture at the same address stays in the list
    // until it is evicted; the index now names the new one.
    mIndex[resolved.get()] = mUseList.insert(mUseList.end(), Entry{resolved, resolved.get(), bytes});
    mResidentBytes += bytes;
    mFrameBytes += bytes;
    while (mResidentBytes > mBudget && !mUseList.empty()) {
        auto named = mIndex.find(mUseList.front().address);
        if (named != mIndex.end() && named->second == mUseList.begin()) mIndex.erase(named);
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
