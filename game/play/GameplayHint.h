#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TPoint.h"
#include "core/foundation/TRect.h"
#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"
#include "lib/frame/TM_Transform.h"

namespace VO50 {
class TAnimatedSprite;
class TLuaTable;
}  // namespace VO50

namespace zvlib {
class ParticleSystem;
}

namespace velmora {

using VO50::str;
using VO50::TDrawSpec;
using VO50::TRect;
using VO50::TVec2;

// The HUD's hint meter: a gauge that fills from the bottom of its picture
// to the top over a fixed time, pulses while full, fades a highlight in
// under the pointer while it pulses, and drains after a hint was used,
// then fills again. Its picture is an animation of three frames used as
// layers: 0 always drawn, 1 the filling (drawn from the level row down
// while it moves, whole once full), 2 drawn pulsing while full. The level
// is a row of the picture: sourceRect.top is full, sourceRect.bottom
// empty; the HUD saves it in one byte, so the rectangle's rows belong in
// 0..255. Owned by the HUD through a shared pointer; main thread only.
class GameplayHint {
public:
    enum State : int { kEmpty = 1, kMoving = 2, kCharged = 3, kPulsing = 4 };

    // The HUD's "hint" table. A missing "bounds" or "sourcerect" table is
    // reported (quit flag) and leaves the meter empty-handed: empty
    // rectangles, no picture, no particles; every operation still works.
    explicit GameplayHint(const VO50::TLuaTable& description);
    ~GameplayHint();
    GameplayHint(const GameplayHint&) = delete;
    GameplayHint& operator=(const GameplayHint&) = delete;

    // Once per frame; point: the pointer in screen pixels ((0, 0) while the
    // HUD is disabled).
    void Update(const TVec2& point);
    void Draw(const TDrawSpec& spec);
    // true: full and charged at once. false: empties it (a running pulse
    // fades out) and the next Update starts filling from the bottom.
    void SetCharged(bool full);
    // After a hint was used: empties from the full level over the drain
    // time, then fills again.
    void Drain();
    // A saved level, clamped to the fillable rows; the top row (or a
    // rectangle of no height) is full and charged, any other row fills on
    // from there for the share of the charge time still to go.
    void LoadLevel(uint8_t level);
    // Where hints start from: the centre of frame 2, in the meter's pixels.
    VO50::TPoint GetCentre() const;

    bool IsCharged() const { return mState == kCharged || mState == kPulsing; }
    int GetState() const { return mState; }
    int32_t GetLevel() const;
    bool IsHighlighted() const { return mHighlighted != 0; }
    const TRect& GetBounds() const { return mBounds; }
    const TRect& GetSourceRect() const { return mSourceRect; }
    int32_t GetTimeToCharge() const { return mTimeToCharge; }
    int32_t GetTimePulse() const { return mTimePulse; }
    int32_t GetTimeDecrease() const { return mTimeDecrease; }
    int32_t GetTimeBonus() const { return mTimeBonus; }
    const str& GetChargedTooltip() const { return mChargedTooltip; }
    const str& GetChargingTooltip() const { return mChargingTooltip; }
    zvlib::TM_Transform2D& GetPulseTransform() { return *mPulseTransform; }
    zvlib::TM_Transform2D& GetHighlightTransform() { return *mHighlightTransform; }
    zvlib::TM_Transform2D& GetLevelTransform() { return *mLevelTransform; }
    zvlib::TM_Transform2D& GetProgressTransform() { return *mProgressTransform; }
    zvlib::ParticleSystem* GetParticles() const { return mParticles.get(); }
    VO50::TAnimatedSprite& GetSprite() { return *mSprite; }

    // The ends of the tweens.
    static void OnChargeDone(void* self, zvlib::TM_Transform*, int);
    static void OnPulseDone(void* self, zvlib::TM_Transform*, int);
    static void OnDrainDone(void* self, zvlib::TM_Transform*, int);

private:
    void SetLevel(int32_t level);
    void StartFill(float fromY, uint32_t durationMs);
    void FadeHighlight(float to);

    uint8_t mHighlighted = 0;
    int mState = kMoving;
    int32_t mTimeToCharge = 0;
    int32_t mTimePulse = 0;
    int32_t mTimeHighlight = 0;
    int32_t mTimeToDrain = 0;
    int32_t mTimeDecrease = 0;
    int32_t mTimeBonus = 0;
    float mAlphaMinPulse = 0.0f;
    std::shared_ptr<VO50::TAnimatedSprite> mSprite;
    TRect mBounds{0, 0, 0, 0};
    TRect mSourceRect{0, 0, 0, 0};
    TDrawSpec mPulseSpec, mHighlightSpec, mLevelSpec, mProgressSpec;
    std::unique_ptr<zvlib::TM_Transform2D> mPulseTransform, mHighlightTransform, mLevelTransform,
        mProgressTransform;
    std::shared_ptr<zvlib::ParticleSystem> mParticles;
    str mChargedTooltip;
    str mChargingTooltip;
};

}  // namespace velmora
