#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/TAnimatedSprite.h"
#include "lib/adventure/GameplayCallback.h"
#include "lib/frame/TM_Transform.h"
#include "lib/visuals/MaskCollisionSprite.h"

namespace VO50 {
class TLuaTable;
}

namespace zvlib {

using VO50::str;
using VO50::TDrawSpec;
using VO50::TVec2;

class ParticleSystem;
class ProgressBar;

// Where the pointer is (screen coordinates): a held inventory object
// follows it. False when there is no pointer to follow (the object stays).
// The default reads the mouse position that the game's event callback keeps
// in Settings; tests may install their own (null: the default again).
using PointerPositionSource = bool (*)(TVec2& out);
void SetInventoryPointerSource(PointerPositionSource source);

// One inventory object of a location: the picture that rests in the HUD
// strip, rides on the pointer while held, flies onto a hot spot when used,
// can be put down in its home scene and can be assembled from parts found
// one by one. It owns its images, tweens, particle effect and progress bar
// and reports the end of each animation through at most two callbacks that
// it never owns (each cleared right after it is called). Image frames: 0
// the base picture, 1 the complete picture (tinted black: silhouette and
// shadow), 2 and up the parts. Held through a shared pointer; main thread
// only.
class GameplayInventory {
public:
    enum Flags : uint8_t {
        kInHud = 0x01,
        kUsedUp = 0x02,
        kHeld = 0x04,
        kComplete = 0x08,
        kFollowsPointer = 0x10,
        kMoving = 0x20,
        kPlacedInScene = 0x40,
        kVisible = 0x80,
    };

    // Reads the inventory table; loads no texture. A name longer than the
    // saved records hold (255 bytes) is reported here.
    explicit GameplayInventory(const VO50::TLuaTable& table);
    // A bare object of that name (no table).
    explicit GameplayInventory(const str& name);
    virtual ~GameplayInventory();
    GameplayInventory(const GameplayInventory&) = delete;
    GameplayInventory& operator=(const GameplayInventory&) = delete;

    virtual void Update(uint32_t elapsedMs);
    // Held and following the pointer: it stands at the point now, not where
    // the last update left it.
    void FollowTo(const TVec2& point);
    virtual void Draw(const TDrawSpec& parentSpec);
    virtual void Equip();
    virtual void Unequip(const GameplayCallback* callback, bool immediate);
    virtual void Use(const GameplayCallback* callback, const TVec2& target);
    virtual void Pause();
    virtual void Resume();
    virtual bool HitTestProgressBar(const TVec2& point);
    virtual bool Query() { return false; }
    virtual void DrawIcon(const TDrawSpec& spec);
    virtual void DrawProgressBar(const TDrawSpec& parentSpec);
    virtual void DrawParticles(const TDrawSpec& parentSpec);
    virtual void StartParticles();
    virtual void StopParticles();
    virtual void CreateProgressBar(const VO50::TLuaTable* table);
    virtual void UpdateProgressBar();

    void ShowInHud(const GameplayCallback* callback, bool animate);
    void FadeOut();
    // A move still under way is replaced: the object goes from where it is,
    // and the answer that move owed is handed on to the new one (given once
    // at its end, beside the new callback). A move without a callback keeps
    // the answer it finds.
    void MoveTo(const GameplayCallback* callback, const TVec2& point, uint32_t delayMs);
    void UseOnArea(const TVec2& point, float scale, uint32_t fadeMs, const GameplayCallback* callback);
    // point (-9999, -9999) keeps the strip position.
    void PlaceInScene(bool animate, const TVec2& point, const GameplayCallback* callback);
    // Part n counted from 1; parts beyond the image's are refused (logged).
    void AddPart(int n, bool count);
    void Hilight();
    void Reset();
    void LoadImages();
    bool CreateTextures();
    // Appends the 11-byte saved record (lib/adventure/HudState.h): only the
    // first eight parts fit it (more are reported when the level loads).
    void SaveState(std::vector<uint8_t>& blob) const;
    // Restores the record; false, nothing changed, when fewer than 11 bytes
    // are there. The picture is not moved.
    bool LoadState(const uint8_t* bytes, size_t size);
    // Where a found item flies to: the strip position.
    virtual TVec2 GetTargetPoint() const { return mStripPosition; }

    const str& GetName() const { return mName; }
    const str& GetActualName() const { return mActualName; }
    const str& GetEvent() const { return mEvent; }
    const str& GetImage() const { return mImage; }
    const str& GetHomeScene() const { return mHomeScene; }
    const str& GetSceneLayer() const { return mSceneLayer; }
    const str& GetAnimation() const { return mAnimation; }
    const str& GetProgressBarTooltip() const { return mProgressBarTooltip; }
    uint8_t GetFlags() const { return mFlags; }
    void SetFlags(uint8_t flags) { mFlags = flags; }
    bool CanBePlacedInHud() const { return mCanBePlacedInHud; }
    void RequestHover() { mHoverRequest = true; }
    bool IsGlowRaised() const { return mGlowRaised; }
    void SetLiftedDrawing(bool lifted) { mLiftedDrawing = lifted; }
    bool AreImagesWanted() const { return mImagesWanted; }
    const TVec2& GetStripPosition() const { return mStripPosition; }
    void SetStripPosition(const TVec2& p) { mStripPosition = p; }
    uint8_t GetPartCount() const { return mPartCount; }
    // Part n (from 1) is outside the partcount the description states; with
    // none stated the picture's frames count the parts once it is read.
    bool LacksStatedPart(int n) const { return mPartCount > 0 && (n < 1 || n > int(mPartCount)); }
    // The same once the picture has counted the parts of an object without
    // a partcount: false while neither is known.
    bool LacksPart(int n) const {
        if (mPartCount > 0) return LacksStatedPart(n);
        return mPartsFromPicture && (n < 1 || size_t(n) > mPartsFound.size());
    }
    bool ArePartsFromPicture() const { return mPartsFromPicture; }
    uint8_t GetPartsCounted() const { return mPartsCounted; }
    void SetPartsCounted(uint8_t n) { mPartsCounted = n; }
    const std::vector<bool>& GetPartsFound() const { return mPartsFound; }
    std::vector<bool>& PartsFound() { return mPartsFound; }
    const std::vector<int>& GetFadingParts() const { return mFadingParts; }
    const GameplayCallback* GetPrimaryCallback() const { return mPrimaryCallback; }
    // The callback record's owner is going: the inventory no longer fires it.
    void ForgetCallback(const GameplayCallback* callback) {
        if (mPrimaryCallback == callback) mPrimaryCallback = nullptr;
        if (mSecondaryCallback == callback) mSecondaryCallback = nullptr;
        mHandedOn.erase(std::remove(mHandedOn.begin(), mHandedOn.end(), callback), mHandedOn.end());
    }
    const GameplayCallback* GetSecondaryCallback() const { return mSecondaryCallback; }
    bool IsFadingIn() const { return mFadingIn; }
    ProgressBar* GetProgressBar() const { return mProgressBar.get(); }
    ParticleSystem* GetParticles() const { return mParticles.get(); }

    VO50::TAnimatedSprite& GetImageSprite() { return *mImageSprite; }
    MaskCollisionSprite& GetMaskSprite() { return *mMaskSprite; }
    VO50::TSprite& GetGlowSprite() { return *mGlowSprite; }
    TM_Transform2D& GetTransform() { return *mTransform; }
    TM_Transform2D& GetGlowTransform() { return *mGlowTransform; }
    TM_Transform2D& GetPartFadeTransform() { return *mPartFadeTransform; }
    TM_Transform2D& GetHiliteTransform() { return *mHiliteTransform; }
    const TDrawSpec& GetHiliteSpec() const { return mHiliteSpec; }

    // The ends of the tweens.
    static void OnEquipDone(void* self, TM_Transform*, int);
    static void OnUsed(void* self, TM_Transform*, int);
    static void OnShown(void* self, TM_Transform*, int);
    static void OnMoveDone(void* self, TM_Transform*, int);
    static void OnPlaced(void* self, TM_Transform*, int);
    static void OnPartsFaded(void* self, TM_Transform*, int);
    static void OnFadedOut(void* self, TM_Transform*, int);

protected:
    void Init();
    void ReadTable(const VO50::TLuaTable& table);
    // Logs what the saved record cannot hold: more than eight parts, a strip
    // position outside the 32-bit range.
    void ReportRecordFit() const;
    // Frame 1 tinted black at the alpha, restored afterwards.
    void DrawBlack(const TDrawSpec& spec, float alpha);
    void DrawFrame(int frame, const TDrawSpec& spec);
    void DrawParts(const TDrawSpec& spec);
    void DrawGlowAndShadow(const TDrawSpec& parentSpec);
    TDrawSpec RaisedSpec(const TDrawSpec& parentSpec) const;
    void CallPrimary();
    void CallSecondary();
    void CallHandedOn();

    bool mCanBePlacedInHud = true;
    bool mHoverRequest = false;
    bool mGlowRaised = false;
    bool mLiftedDrawing = false;
    bool mImagesWanted = false;
    bool mPartsFromPicture = false;
    bool mTexturesFailureSaid = false;
    str mName, mActualName, mEvent, mImage, mImageMask, mHomeScene, mSceneLayer, mAnimation;
    uint8_t mFlags = kFollowsPointer;
    std::vector<int> mFadingParts;
    std::vector<bool> mPartsFound;
    TDrawSpec mPartFadeSpec;
    std::unique_ptr<TM_Transform2D> mPartFadeTransform;
    std::shared_ptr<VO50::TSprite> mGlowSprite;
    std::unique_ptr<TM_Transform2D> mGlowTransform;
    TDrawSpec mHiliteSpec;
    std::unique_ptr<TM_Transform2D> mHiliteTransform;
    std::shared_ptr<VO50::TAnimatedSprite> mImageSprite;
    std::unique_ptr<TM_Transform2D> mTransform;
    std::shared_ptr<MaskCollisionSprite> mMaskSprite;
    TVec2 mStripPosition;
    std::shared_ptr<ParticleSystem> mParticles;
    const GameplayCallback* mPrimaryCallback = nullptr;
    const GameplayCallback* mSecondaryCallback = nullptr;
    // Answers of moves that a later move replaced: given at the end of the
    // object's tweens, each once. Distinct records only, so it stays short.
    std::vector<const GameplayCallback*> mHandedOn;
    bool mFadingIn = false;
    // MoveTo's last sequence: a script that scrolls the strip in a loop
    // would otherwise leave a move a call.
    int mMoveSequence = 0;
    uint8_t mPartCount = 0;
    uint8_t mPartsCounted = 0;
    int32_t mMinWidth = 0;
    uint32_t mTimeToUse = 0;
    float mScaleToScene = 0.0f;
    uint32_t mTimeUnequip = 0, mTimeEquip = 0;
    float mScaleEquip = 0.0f;
    uint32_t mTimeVisible = 0, mTimeFadePart = 0, mTimeToMove = 0;
    float mSilhouetteAlpha = 0.0f;
    uint32_t mTimeRolloverGlow = 0, mTimeRolloverOffset = 0;
    TVec2 mRolloverOffset, mRolloverStartOffset;
    float mOffsetAlpha = 0.0f;
    int32_t mHilightCount = 0;
    uint32_t mHilightTime = 0;
    float mHilightAlpha = 0.0f;
    str mProgressBarTooltip;
    std::shared_ptr<ProgressBar> mProgressBar;
};

}  // namespace zvlib
