#pragma once

#include <memory>
#include <vector>

#include "lib/adventure/GameplayEntity.h"
#include "lib/frame/TM_Transform.h"

namespace VO50 {
class TAnimatedSprite;
class TAnimatedTexture;
}  // namespace VO50

namespace zvlib {

class GameplayInventory;
class ParticleSystem;

// A hidden object lying in a scene. Found by a click, it turns and fades
// out of the scene picture while its copy (frame 1, drawn above every
// entity) flies in an arc to its inventory object, shrinking and fading,
// then fades away; two particle effects follow it. Frames: 0 in the scene,
// 1 while collected, 2 for the pointer hit test. Kind 40. Main thread only.
class GameplayItem : public GameplayEntity {
public:
    // ownTable: the item ("inventoryparts" required); kindTable: "iteminfo".
    GameplayItem(const VO50::TLuaTable& ownTable, const VO50::TLuaTable& kindTable, int32_t kind = kItemKind);
    ~GameplayItem() override;

    void Update(uint32_t dtMs) override;
    void Draw(const TDrawSpec& parentSpec) override;
    void PostDraw(const TDrawSpec& parentSpec) override;
    void Pause() override;
    void Resume() override;
    TRect GetBounds(const TDrawSpec& parentSpec) override;
    // A found item comes back hidden and disabled; an enabled one active.
    void LoadState(const uint8_t* bytes) override;
    void Activate(bool fade, const GameplayCallback* callback) override;
    void Load() override;
    void Reload() override;
    // Only a found item lets its texture go.
    void Unload() override;
    virtual void DrawCollected(const TDrawSpec& parentSpec);
    // The click: the callback fires when the item reaches destination.
    virtual void Found(const GameplayCallback* callback, GameplayInventory* destination);
    virtual void StartParticles();
    virtual void StopParticles();

    // The pixel under point (alpha at least 1) of frame 2. An item whose
    // picture cannot be loaded is hit anywhere in its stand-in box.
    bool HitTest(const TDrawSpec& parentSpec, const TVec2& point);
    // Where an item without its picture takes clicks: frame 2's rectangle
    // from its description when that was read, else kStandInSize square,
    // around its place.
    TRect GetStandInBox(const TDrawSpec& parentSpec) const;
    // Where a click finds the item in its scene: frame, a rectangle round
    // the registration point (frame 2's of its description), at its place;
    // the stand-in square for an empty one.
    TRect GetHitBox(const TRect& frame) const;
    bool IsPictureMissing() const { return mPictureFailed; }
    static constexpr int kStandInSize = 64;
    void FadeAway();
    std::shared_ptr<VO50::TAnimatedTexture> GetAnimatedTexture() const;

    const std::vector<int32_t>& GetInventoryParts() const { return mInventoryParts; }
    const str& GetInventory() const { return mInventory; }
    const str& GetImage() const { return mImage; }
    GameplayInventory* GetDestination() const { return mDestination; }
    TM_Transform2D& GetTransform() { return *mTransform; }
    VO50::TAnimatedSprite& GetSprite() { return *mSprite; }
    ParticleSystem* GetParticles() const { return mParticles.get(); }
    ParticleSystem* GetParticleSplash() const { return mParticleSplash.get(); }
    uint32_t GetTimeToInventory() const { return mTimeToInventory; }

protected:
    static void OnFoundDone(void* self, TM_Transform*, int);
    static void OnFlightDone(void* self, TM_Transform*, int);
    static void OnFadedAway(void* self, TM_Transform*, int);
    void DrawFrameAt(int frame, const TDrawSpec& parentSpec, float alpha);
    static TRect FrameBoxAt(TRect frame, int x, int y);

    std::vector<int32_t> mInventoryParts;
    std::shared_ptr<VO50::TAnimatedSprite> mSprite;
    std::unique_ptr<TM_Transform2D> mTransform;
    str mInventory;
    str mImage;
    bool mMissingImageSaid = false;  // the missing picture is logged once
    bool mPictureFailed = false;
    GameplayInventory* mDestination = nullptr;
    std::shared_ptr<ParticleSystem> mParticles;
    std::shared_ptr<ParticleSystem> mParticleSplash;
    float mRotateFound = 0.0f;
    float mDistanceArc = 0.0f;
    float mPeakArc = 0.0f;
    float mFoundScale = 0.0f;
    float mFoundAlpha = 0.0f;
    uint32_t mTimeFound = 0;
    uint32_t mTimeVisible = 0;
    uint32_t mTimeToInventory = 0;
    uint32_t mTimeFadeAway = 0;
};

}  // namespace zvlib
