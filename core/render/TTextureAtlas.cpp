/*
 * Gathers source images first, then loads, packs and publishes them as page rectangles in one job.
 * AddImage sorts names into an animation queue and a texture queue and grows the step total, Start
 * queues the job once, and Process feeds both queues to mData, has it compose the pages, and
 * finally lets the animations collect their frames. mData reaches back through hooks for pages,
 * rectangles, stop requests and waiting. Process holds mData's lock throughout but AddImage takes
 * none, so adding images has to be finished before Start.
 */
#include "core/render/TTextureAtlas.h"

#include <thread>

#include "core/foundation/AssetNames.h"
#include "core/foundation/Log.h"
#include "core/foundation/TAssetManager.h"
#include "core/foundation/TLoader.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TProxyTexture.h"
#include "core/render/TSurfaceTexture.h"

namespace VO50 {

TTypeId TTextureAtlas::TypeId() {
    return reinterpret_cast<TTypeId>(&TTextureAtlas::TypeId);
}

TTextureAtlas::TTextureAtlas() {
    TTextureAtlasData::Hooks hooks;
    hooks.createPage = [](int w, int h) -> std::shared_ptr<TTexture> {
        return TSurfaceTexture::CreateBlank(unsigned(w), unsigned(h), true, 0, true, true);
    };
    hooks.createRectangle = [](const str& name, const std::shared_ptr<TTexture>& page, const TRect& rect,
                               bool rotated) -> std::shared_ptr<TTexture> {
        const int32_t r[4] = {rect.left, rect.top, rect.right, rect.bottom};
        return TProxyTexture::Create(name, page, r, rotated);
    };
    // Capturing this is sound because mData is a member, so the hook lives no longer than the
    // atlas it points to.
    hooks.stopRequested = [this] { return StopRequested(); };
    hooks.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 0)); };
    mData.SetHooks(std::move(hooks));
}

TTextureAtlas::~TTextureAtlas() {
    // mOwnName is set only for generated names; an atlas named by its creator leaves its cache
    // entry alone. A generated key comes from the address, which a later atlas may be given again.
    if (mOwnName.IsNotEmpty())
        if (TAssetManager* manager = TAssetManager::Instance()) manager->RemoveAsset(mOwnName);
}

std::shared_ptr<TTextureAtlas> TTextureAtlas::Create(const str& name) {
    auto atlas = std::make_shared<TTextureAtlas>();
    str key = name;
    if (key.IsEmpty()) {
        key = str::Format("atlas:%x", unsigned(reinterpret_cast<uintptr_t>(atlas.get())));
        atlas->mOwnName = key;
    }
    if (TAssetManager* manager = TAssetManager::Instance()) manager->AddAsset(key, atlas, false);
    return atlas;
}

// Stop requests count only on the loader thread, so a build run on another thread goes through to
// its end.
bool TTextureAtlas::StopRequested() const {
    TLoader* loader = TLoader::Instance();
    return loader && loader->IsLoaderThread() && loader->IsStopRequested();
}

void TTextureAtlas::AddImage(const str& name) {
    // The animation lookup comes first; a name it does not answer is tried as a plain texture. In
    // both cases a source still to be loaded counts two steps and a loaded one counts one.
    if (auto a = TAnimatedTexture::Get(AddAssetOptions(name, "slow,alpha,proxyload,keepsurface"), false)) {
        mAnimations.push_back(a);
        mData.AddTotalSteps(a->IsLoaded() ? 1 : 2);
        return;
    }
    if (auto t = TTexture::Get(AddAssetOptions(name, "slow,proxyload"))) {
        mData.AddTotalSteps(t->IsLoaded() ? 1 : 2);
        mTextures.push_back(t);
    }
}

void TTextureAtlas::Start(bool urgent) {
    // The exchange lets just the first call through, and it also turns on GetProgress, which
    // reports 0 until mStarted is set.
    if (mStarted.exchange(true)) return;
    if (urgent) {
        for (auto& t : mTextures)
            if (!t->IsLoaded()) t->Load();
        for (auto& a : mAnimations) a->EnsureLoaded();
    }
    QueueLoad(urgent);
}

bool TTextureAtlas::BuildTextures() {
    while (!mTextures.empty()) {
        std::shared_ptr<TTexture> t = mTextures.front();
        mTextures.pop_front();
        if (!t->IsLoaded() && t->Process()) t->SetState(kLoaded);
        mData.AddTextureImage(t, t->GetName(), t->IsNoRotate());
        if (StopRequested()) {
            WriteLog(str("TTextureAtlasData::BuildTextures: Aborting the build!"));
            return false;
        }
    }
    // Unlike the textures, animations stay queued here, because Process needs them again once
    // their frames have been packed.
    for (auto& a : mAnimations) {
        if (!a->IsLoaded() && a->Process()) a->SetState(kLoaded);
        // Without an image its frames are atlas rectangles already.
        if (a->IsLoaded() && a->GetImage()) {
            const int n = a->GetSequence().frameCount;
            std::vector<TRect> sources;
            sources.reserve(size_t(n));
            for (int f = 0; f < n; ++f) sources.push_back(a->GetFrameSourceRect(f));
            mData.AddAnimationFrames(a->GetImage(), StripAssetOptions(a->GetName()), sources,
                                     a->IsNoRotate());
            if (!a->GetSequence().keepSurface) {
                if (TAssetManager* manager = TAssetManager::Instance()) manager->AddLoaded(a->GetImage());
                // The frame records hold their own reference to the image, so it outlives this
                // release until they are packed.
                a->ReleaseImage();
            }
        }
        mData.AddCompletedSteps(1, 2);
        if (StopRequested()) {
            WriteLog(str("TTextureAtlasData::BuildTextures: Aborting the build (second loop)!"));
            return false;
        }
    }
    return true;
}

bool TTextureAtlas::Process() {
    TMutexLock hold(&mData.GetLock());
    if (!BuildTextures()) return false;
    if (StopRequested()) {
        WriteLog(str("TTextureAtlasData::Process: Error! Aborting the build!"));
        return false;
    }
    if (!mData.PackAll()) {
        if (StopRequested()) WriteLog(str("TTextureAtlasData::Process: Error! Aborting the build!"));
        return false;
    }
    while (!mAnimations.empty()) {
        std::shared_ptr<TAnimatedTexture> a = mAnimations.front();
        mAnimations.pop_front();
        // Has to follow PackAll, which registers the "name[i]" rectangles of the frames.
        a->CollectFrameTextures();
        mFinishedAnimations.push_back(a);
        if (StopRequested()) return false;
    }
    // The step calls stop short of the total, so a build that fails or is stopped does not get
    // here to report completion.
    mData.Complete();
    return true;
}

void TTextureAtlas::OnDeviceLost() {
    for (const auto& page : mData.GetPages()) page->OnDeviceLost();
}

void TTextureAtlas::OnDeviceRestored() {
    if (mData.GetPages().empty()) return;
    for (const auto& page : mData.GetPages()) page->OnDeviceRestored();
    mData.RestorePages();
}

}  // namespace VO50
