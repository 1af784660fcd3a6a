#pragma once

#include <memory>
#include <vector>

#include "core/foundation/TVec.h"
#include "lib/adventure/GameplayLayer.h"

namespace zvlib {

class BitmapSound;
class GameplayInventory;
class MaskCollisionSprite;

// A clickable hot spot of a scene. Its shape is the opaque part of a mask
// image ("image" + the kind's "imagemask"); while the pointer rests on it a
// hilite image pulses over it; a click fires the event that "events" gives
// for the held inventory item or "default"; it counts its used events, can
// hold one inventory item, and is completed (faded away) by scripts. Its
// layer bitmap only places it and is never drawn. Kind 50. Main thread only.
class GameplayArea : public GameplayLayer {
public:
    struct ClickEvent {
        bool used = false;
        str key;  // an inventory item's name, or "default"
        str event;
    };

    // ownTable: the area's entry ("events" required); kindTable: "areainfo".
    GameplayArea(const VO50::TLuaTable& ownTable, const VO50::TLuaTable& kindTable, int32_t kind = kAreaKind);
    ~GameplayArea() override;

    void Update(uint32_t dtMs) override;
    // flags, the used bits of the click events (event 8k + i is bit i of
    // byte k), rolloverFired, the held item's name (a lone 0 when empty).
    void SaveState(std::vector<uint8_t>& blob) override;
    // Restores the flags (shown or hidden at once), the used bits, the
    // rollover flag and the held item's name; a complete area stays hidden.
    void LoadState(const uint8_t* bytes) override;
    uint32_t GetStateSize() override;
    uint32_t MeasureState(const uint8_t* bytes, size_t available) override;
    // The length of an area's record with eventCount click events at bytes,
    // 0 when it is truncated or an unused bit of the used flags is set.
    static uint32_t MeasureRecord(const uint8_t* bytes, size_t available, size_t eventCount);
    // The hilite, while enabled and highlighted.
    void Draw(const TDrawSpec& parentSpec) override;
    void Pause() override;
    void Resume() override;
    // A complete area stays hidden and answers at the next update.
    void Activate(bool fade, const GameplayCallback* callback) override;
    // The mask image, then the hilite image, while active.
    void GetImageNames(std::vector<str>& out) override;
    void Load() override;
    bool CreateCollisionMask() override;
    bool CreateCollisionMaskStep() override;
    void Reload() override;
    void Unload() override;
    TM_Transform2D* GetTransform() override { return &mHiliteTransform; }
    TM_Transform2D* GetTransform2() override { return &mHiliteTransform; }
    std::shared_ptr<VO50::TTexture> GetTexture() override { return mHiliteTexture; }
    std::shared_ptr<VO50::TTexture> GetTexture2() override { return mHiliteTexture; }

    // Sets the complete bit and fades the area away; an area that is
    // already complete, or inactive, answers at the next update.
    virtual void Complete(bool fade, const GameplayCallback* callback);
    // The game's area class shows its completion. Nothing is shown here,
    // but a caller that waits for the callback is answered at the next
    // update.
    virtual void ShowComplete(const GameplayCallback* callback) {
        if (!callback) return;
        Remember(callback);
        mDeferredPending = true;
    }
    // Clears the highlighted bit (the end of a hilite fade).
    virtual void Unhighlight(int value);

    // The handles of soundsTable[typeName]'s "click", "hover" and "solve".
    void LoadSounds(const VO50::TLuaTable& soundsTable, const str& typeName);
    // The mask's pixel at point is fully opaque (alpha 255); false while
    // inactive.
    bool HitTest(const TVec2& point);
    // A dragged item touches the area's covered pixels; false while inactive.
    bool OverlapsInventory(GameplayInventory& inventory);
    bool HasEventFor(const str& key) const;
    // "" (reported) when no event has that key.
    const str& GetEventFor(const str& key) const;
    void MarkEventUsed(const str& key);
    bool IsEventUsed(const str& key) const;
    int32_t CountUsedEvents() const;
    // The share of events needed that were used (1 may be exceeded).
    float GetProgress() const;
    bool CanHold(const GameplayInventory& inventory) const;
    void Hold(GameplayInventory& inventory);
    // Empties the hold slot.
    void ClearHeld();
    bool IsHoldingCorrectInventory() const;
    // Called every frame while the pointer rests on the area; true when
    // the play window may fire the rollover event.
    bool StartRollover();
    void StartHilitePulse(bool keepTweens);
    // Fades the hilite out (fast unless normalSpeed).
    void HideHilite(bool normalSpeed);
    // Puts the hilite out at once, its pulse or fade stopped: the pointer
    // is no longer over the area (its scene was left, a state restored).
    void DropHilite();
    // The show-areas flash after delayMs.
    static void ShowArea(int32_t delayMs, GameplayArea* area);
    // The middle of the mask image in scene coordinates.
    TVec2 GetCenter() const;
    str GetActualName() const { return mActualName; }
    void PlayClickSound();

    int32_t GetHiliteState() const { return mHiliteState; }
    bool IsRolloverFired() const { return mRolloverFired; }
    void SetRolloverFired(bool fired) { mRolloverFired = fired; }
    bool IsPortal() const { return mIsPortal; }
    int32_t GetEventsNeededToSolve() const { return mEventsNeededToSolve; }
    const str& GetPortalCursor() const { return mPortalCursor; }
    const str& GetCursor() const { return mCursor; }
    const str& GetGroupId() const { return mGroupId; }
    const str& GetImage() const { return mImage; }
    // The mask picture's name, "" for an area drawn with no picture.
    str GetMaskPicture() const { return mImage.IsEmpty() ? str() : mImage + mImageMaskSuffix; }
    str GetHilitePicture() const { return mImage.IsEmpty() ? str() : mImage + mImageHilightSuffix; }
    // The place said that the mask has no file: it is not looked for again.
    void SetMaskMissing() { mMaskMissingReported = mMaskKnownMissing = true; }
    const str& GetRolloverEvent() const { return mRolloverEvent; }
    const str& GetHeldInventoryName() const { return mHeldInventoryName; }
    GameplayInventory* GetHeldInventory() const { return mHeldInventory; }
    int32_t GetInventoryX() const { return mInventoryX; }
    int32_t GetInventoryY() const { return mInventoryY; }
    const std::vector<std::shared_ptr<ClickEvent>>& GetEvents() const { return mEvents; }
    const std::vector<str>& GetHoldableInventory() const { return mHoldableInventory; }
    const std::vector<str>& GetCorrectInventoryToHold() const { return mCorrectInventoryToHold; }
    MaskCollisionSprite& GetMask() { return *mMask; }
    const TDrawSpec& GetHiliteSpec() const { return mHiliteSpec; }
    uint32_t GetClickSound() const { return mClickSound; }
    uint32_t GetHoverSound() const { return mHoverSound; }
    uint32_t GetSolveSound() const { return mSolveSound; }
    BitmapSound* GetRolloverSound() const { return mRolloverSound.get(); }
    float GetAlphaHilightMin() const { return mAlphaHilightMin; }

protected:
    const ClickEvent* FindEvent(const str& key) const;
    static void OnPulseAgain(void* owner, TM_Transform* target, int sequenceId);
    static void OnUnhighlight(void* owner, TM_Transform* target, int sequenceId);

    int32_t mHiliteState = 1;
    bool mRolloverFired = false;
    bool mIsPortal = false;
    bool mMaskMissingReported = false;
    bool mMaskKnownMissing = false;
    bool mMaskSizeReported = false;
    // The mask was made at another size than the highlight and is used
    // stretched to it.
    bool mMaskStretched = false;
    int32_t mEventsNeededToSolve = 0;
    str mActualName;
    str mPortalCursor;
    str mCursor;
    str mGroupId;
    str mImage;
    str mImageHilightSuffix;
    str mImageMaskSuffix;
    str mHeldInventoryName;
    str mRolloverEvent;
    int32_t mInventoryX = 0;
    int32_t mInventoryY = 0;
    std::shared_ptr<VO50::TTexture> mMaskTexture;
    std::shared_ptr<VO50::TTexture> mHiliteTexture;
    std::shared_ptr<MaskCollisionSprite> mMask;
    TDrawSpec mHiliteSpec;
    TM_Transform2D mHiliteTransform;
    std::vector<std::shared_ptr<ClickEvent>> mEvents;
    std::vector<str> mHoldableInventory;
    std::vector<str> mCorrectInventoryToHold;
    GameplayInventory* mHeldInventory = nullptr;
    std::shared_ptr<BitmapSound> mRolloverSound;
    uint32_t mClickSound = 0;
    uint32_t mHoverSound = 0;
    uint32_t mSolveSound = 0;
    int32_t mTimeHilightFade = 0;
    int32_t mTimeHilightFadeFast = 0;
    float mAlphaHilightMin = 0.0f;
};

}  // namespace zvlib
