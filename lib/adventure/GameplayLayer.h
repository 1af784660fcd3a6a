#pragma once

#include <memory>

#include "lib/adventure/GameplayEntity.h"
#include "lib/frame/TM_Transform.h"

namespace VO50 {
class TTexture;
}

namespace zvlib {

class AnimatedBitmap;

// A picture of a scene: a still image or an animation (an AnimatedBitmap
// built from the layer's own table) placed by its own draw spec, faded in
// and out by alpha tweens on that spec, optionally following a parent
// layer's position, rotation and scale or alpha. Hidden (alpha 0) unless
// "startactive". Kind 30; areas and texts derive from it. Main thread only.
class GameplayLayer : public GameplayEntity {
public:
    // ownTable: the layer's entry; kindTable: its kind's shared description
    // ("fadetime").
    GameplayLayer(const VO50::TLuaTable& ownTable, const VO50::TLuaTable& kindTable,
                  int32_t kind = kLayerKind);
    ~GameplayLayer() override;

    void Update(uint32_t dtMs) override;
    void Draw(const TDrawSpec& parentSpec) override;
    void Pause() override;
    void Resume() override;
    TRect GetBounds(const TDrawSpec& parentSpec) override;
    // Visible at alpha 1 with bit 0 set, hidden and unloaded without; no fades.
    void LoadState(const uint8_t* bytes) override;
    // The hide: remembers the callback always (null clears one); at once,
    // or after a fade over fadeTime. Once hidden the bitmap is no longer
    // updated, so whoever waits for its tracks or frames is told they were
    // cut (AnimatedBitmap::CutWaits); the tracks themselves stay, to play on
    // if the layer shows again.
    void Deactivate(bool fade, const GameplayCallback* callback) override;
    void GetImageNames(std::vector<str>& out) override;
    void GetAnimationNames(std::vector<str>& out) override;
    void Load() override;
    void Reload() override;
    void Unload() override;

    // Makes the layer active and enabled. Without fade: alpha 1, the
    // callback at the next update. With fade: a fade to 1 over durationMs
    // (fadeTime for -1). With pulse: a five-step flicker over fadeTime.
    virtual void Show(bool fade, const GameplayCallback* callback, bool pulse, int32_t durationMs);
    virtual TM_Transform2D* GetTransform() { return &mTransform; }
    virtual TM_Transform2D* GetTransform2() { return &mTransform; }
    // The bitmap sprite's animated texture.
    virtual std::shared_ptr<VO50::TTexture> GetTexture();
    virtual std::shared_ptr<VO50::TTexture> GetTexture2();

    // How the layer's picture is placed in the scene: its spec under its
    // parents' and over the bitmap sprite's, with the sprite's origin and
    // draw flags.
    TDrawSpec GetWorldTransform() const;
    std::shared_ptr<AnimatedBitmap> GetAnimatedBitmap() const { return mBitmap; }

    const str& GetParentLayerName() const { return mParentLayerName; }
    // The picture that no file has; empty when it was found.
    const str& GetMissingPicture() const;
    GameplayLayer* GetParent() const { return mParent; }
    // Set by the scene once all layers exist; null when the name finds none.
    void SetParent(GameplayLayer* parent) { mParent = parent; }
    bool FollowsPosition() const { return mParentPosition; }
    bool FollowsRotationScale() const { return mParentRotationScale; }
    bool FollowsAlpha() const { return mParentAlpha; }
    uint32_t GetFadeTime() const { return mFadeTime; }
    const TDrawSpec& GetSpec() const { return mSpec; }

protected:
    // The end of a fading hide.
    static void OnHideFinished(void* owner, TM_Transform* target, int sequenceId);

    std::shared_ptr<AnimatedBitmap> mBitmap;
    TDrawSpec mSpec;
    TM_Transform2D mTransform;
    GameplayLayer* mParent = nullptr;
    str mParentLayerName;
    bool mParentPosition = false;
    bool mParentRotationScale = false;
    bool mParentAlpha = false;
    uint32_t mFadeTime = 0;
};

}  // namespace zvlib
