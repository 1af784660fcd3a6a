#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "core/foundation/TAsset.h"
#include "core/render/TTextureAtlasData.h"

namespace VO50 {

class TAnimatedTexture;

// An asset that packs plain images and animation frames into a few page
// textures. The scripted loader creates it, adds image names and starts it;
// the background loader builds it. Afterwards every image name finds its
// page rectangle in the asset cache, and animation frames are found as
// "name[i]". Images larger than a page are left out and load on their own.
//
// AddImage and Start on the main thread; Process on the loader thread;
// GetProgress from any thread.
class TTextureAtlas : public TAsset {
public:
    // Registered under the name, or "atlas:%x" with the atlas's address.
    static std::shared_ptr<TTextureAtlas> Create(const str& name);

    TTextureAtlas();
    ~TTextureAtlas() override;

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TTextureAtlas"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TAsset::IsClass(id); }

    void OnDeviceLost() override;
    void OnDeviceRestored() override;
    bool Process() override;
    // Completed over total steps once started; 0 before.
    float GetProgress() const { return mData.GetProgress(mStarted.load()); }

    void AddImage(const str& name);
    // Queues the build once; with urgent the sources load now.
    void Start(bool urgent);

    TTextureAtlasData& GetData() { return mData; }

private:
    bool BuildTextures();
    bool StopRequested() const;

    TTextureAtlasData mData;
    std::deque<std::shared_ptr<TTexture>> mTextures;
    std::deque<std::shared_ptr<TAnimatedTexture>> mAnimations;
    std::vector<std::shared_ptr<TAnimatedTexture>> mFinishedAnimations;
    std::atomic<bool> mStarted{false};
    str mOwnName;  // "atlas:%x" names are dropped from the cache with the atlas
};

}  // namespace VO50
