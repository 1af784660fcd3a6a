/*
 * Runs a hint meter that fills over time, pulses when full and can be drained. Update drives the
 * states: kEmpty starts a fill, kMoving copies the tweened level into the sprite, and kCharged
 * starts a pulse and becomes kPulsing. The tween callbacks make the remaining changes when a fill,
 * pulse or drain ends. The level is a row of the source picture, with the source rectangle's top
 * meaning full and its bottom meaning empty. Pulse, highlight, level and progress each have their
 * own transform, so one can be cancelled without touching the others.
 */
#include "game/play/GameplayHint.h"

#include <algorithm>
#include <cmath>

#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TAnimatedSprite.h"
#include "core/render/TAnimatedTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ParticleNodes.h"
#include "lib/visuals/ParticleSystem.h"

namespace velmora {

using VO50::TLuaTable;
using zvlib::TM_Alpha;
using zvlib::TM_CallBack;
using zvlib::TM_Move;
using zvlib::TM_Step;
using zvlib::TransformManager;
using zvlib::TruncateFiniteToInt32;

namespace {

TransformManager* Manager() {
    return TransformManager::Instance();
}

}  // namespace

GameplayHint::GameplayHint(const TLuaTable& d)
    : mSprite(VO50::TAnimatedSprite::Create(0)),
      mPulseTransform(std::make_unique<zvlib::TM_Transform2D>(&mPulseSpec)),
      mHighlightTransform(std::make_unique<zvlib::TM_Transform2D>(&mHighlightSpec)),
      mLevelTransform(std::make_unique<zvlib::TM_Transform2D>(&mLevelSpec)),
      mProgressTransform(std::make_unique<zvlib::TM_Transform2D>(&mProgressSpec)) {
    mTimeToCharge = TruncateFiniteToInt32(d.GetNumber("timetocharge", 0.0));
    mTimePulse = TruncateFiniteToInt32(d.GetNumber("timepulse", 0.0));
    mTimeHighlight = TruncateFiniteToInt32(d.GetNumber("timehilight", 0.0));
    mTimeToDrain = TruncateFiniteToInt32(d.GetNumber("timetodrain", 0.0));
    mTimeDecrease = TruncateFiniteToInt32(d.GetNumber("timedecrease", 0.0));
    mTimeBonus = TruncateFiniteToInt32(d.GetNumber("timebonus", 0.0));
    mAlphaMinPulse = float(d.GetNumber("alphaminpulse", 0.0));
    mChargedTooltip = d.GetString("chargedtooltip", str());
    mChargingTooltip = d.GetString("chargingtooltip", str());

    std::unique_ptr<TLuaTable> bounds(d.GetTable("bounds"));
    // The early returns here and below leave mParticles null, which is why Update and Draw test
    // it.
    if (!bounds) {
        zvlib::ReportError("No bounds table for hintinfo!", "gameplayhint", 41, true);
        return;
    }
    std::unique_ptr<TLuaTable> source(d.GetTable("sourcerect"));
    if (!source) {
        zvlib::ReportError("No sourcerect table for hintinfo!", "gameplayhint", 49, true);
        return;
    }

    const str script = d.GetString("particlescript", str());
    mParticles = std::make_shared<zvlib::ParticleSystem>(script, nullptr, false);
    mParticles->AddVector("dProgress", 1);
    mParticles->Creators()["fRandom"] = &zvlib::ParticleRandom::Create;
    // A meter without a script has particles that never show.
    if (script.IsNotEmpty()) mParticles->Build(true);

    // The highlight starts hidden; Draw leaves it out until FadeHighlight raises this alpha.
    mHighlightSpec.alpha = 0.0f;
    const str image = d.GetString("image", str());
    const float x = float(d.GetNumber("x", 0.0)), y = float(d.GetNumber("y", 0.0));
    std::shared_ptr<VO50::TAnimatedTexture> texture =
        image.IsNotEmpty() ? VO50::TAnimatedTexture::Get(image, true) : nullptr;
    mSprite->SetTexture(texture);
    mSprite->spec.matrix.m[2][0] = x;
    mSprite->spec.matrix.m[2][1] = y;

    int regX = 0, regY = 0;
    if (texture) texture->GetRegistrationPoint(&regX, &regY);
    // The table gives the bounds relative to the picture, so its position is added and its
    // registration point taken off: bounds x 10, position 200 and registration 30 give left 180.
    // The sum is truncated once, after the adding.
    const int32_t left = TruncateFiniteToInt32(bounds->GetNumber("x", 0.0) + double(x) - double(regX));
    const int32_t top = TruncateFiniteToInt32(bounds->GetNumber("y", 0.0) + double(y) - double(regY));
    mBounds = TRect(left, top, left + TruncateFiniteToInt32(bounds->GetNumber("w", 0.0)),
                    top + TruncateFiniteToInt32(bounds->GetNumber("h", 0.0)));

    const int32_t sx = TruncateFiniteToInt32(source->GetNumber("x", 0.0)),
                  sy = TruncateFiniteToInt32(source->GetNumber("y", 0.0)),
                  sw = TruncateFiniteToInt32(source->GetNumber("w", 0.0)),
                  sh = TruncateFiniteToInt32(source->GetNumber("h", 0.0));
    // Width and height become right and bottom edges: y 20 and h 100 give rows 20 to 120, so level
    // 20 is full and level 120 is empty.
    mSourceRect = TRect(sx, sy, sx + sw, sy + sh);
    mSprite->spec.sourceRect[0] = mSourceRect.left;
    mSprite->spec.sourceRect[1] = mSourceRect.top;
    mSprite->spec.sourceRect[2] = mSourceRect.right;
    mSprite->spec.sourceRect[3] = mSourceRect.bottom;
}

GameplayHint::~GameplayHint() {
    // The tweens point at these transforms, and their callbacks at this object, so they must be
    // gone before the members are destroyed.
    if (TransformManager* m = Manager()) {
        m->RemoveTarget(mPulseTransform.get());
        m->RemoveTarget(mHighlightTransform.get());
        m->RemoveTarget(mLevelTransform.get());
        m->RemoveTarget(mProgressTransform.get());
    }
}

// The level has no field of its own: it is the top edge of the sprite's source rectangle, so
// changing it also changes what Draw cuts out.
int32_t GameplayHint::GetLevel() const {
    return mSprite->spec.sourceRect[1];
}

void GameplayHint::SetLevel(int32_t level) {
    mSprite->spec.sourceRect[1] = level;
}

void GameplayHint::StartFill(float fromY, uint32_t durationMs) {
    TransformManager* m = Manager();
    // Set before the tween exists, because Update copies this y into the level while the state is
    // kMoving. With no manager the level simply stays here.
    mLevelTransform->SetY(fromY);
    if (!m) return;
    // An earlier fill or drain must go first, or two tweens would move the same level and the old
    // callback could still change the state.
    m->RemoveTarget(mLevelTransform.get());
    TM_Step* step = new TM_Step;
    step->Add(new TM_Move(durationMs, true, TVec2(0.0f, fromY), TVec2(0.0f, float(mSourceRect.top)), 0, 0));
    m->Add(mLevelTransform.get(), step, new TM_CallBack{this, &GameplayHint::OnChargeDone});
}

void GameplayHint::FadeHighlight(float to) {
    TransformManager* m = Manager();
    if (!m) return;
    m->RemoveTarget(mHighlightTransform.get());
    TM_Step* step = new TM_Step;
    // Starting from the current value lets a fade that interrupts another go on from the alpha
    // reached, without a jump.
    step->Add(new TM_Alpha(zvlib::MsOrZero(mTimeHighlight), 0, to, zvlib::kCurrentValue, 3));
    m->Add(mHighlightTransform.get(), step);
}

void GameplayHint::Update(const TVec2& point) {
    TransformManager* m = Manager();
    switch (mState) {
        case kEmpty:
            StartFill(float(mSourceRect.bottom), zvlib::MsOrZero(mTimeToCharge));
            mState = kMoving;
            break;
        case kMoving:
            // The tween's y is fractional and the level is a whole row, so 87.9 shows as row 87.
            SetLevel(TruncateFiniteToInt32(double(mLevelTransform->GetY())));
            break;
        case kCharged:
            if (m) {
                m->RemoveTarget(mPulseTransform.get());
                TM_Step* step = new TM_Step;
                // One pulse goes from full alpha down to mAlphaMinPulse, and the appended step
                // brings it back up, each taking mTimePulse. OnPulseDone returns the state to
                // kCharged, so the next Update starts another pulse.
                step->Add(new TM_Alpha(zvlib::MsOrZero(mTimePulse), 0, mAlphaMinPulse, 1.0f, 3));
                const int id =
                    m->Add(mPulseTransform.get(), step, new TM_CallBack{this, &GameplayHint::OnPulseDone});
                TM_Step* back = new TM_Step;
                back->Add(new TM_Alpha(zvlib::MsOrZero(mTimePulse), 0, 1.0f, mAlphaMinPulse, 3));
                m->AppendStep(id, back);
            }
            mState = kPulsing;
            break;
        default:
            break;
    }
    // Left and top edges belong to the bounds, right and bottom do not: left 180 with width 50
    // covers 180 up to, but not including, 230.
    const bool inside = float(mBounds.left) <= point.x && point.x < float(mBounds.right) &&
                        float(mBounds.top) <= point.y && point.y < float(mBounds.bottom);
    // This test comes after the switch, which has already turned a kCharged left by a finished
    // pulse into kPulsing; placed before it, the highlight would start to fade out between pulses.
    // mHighlighted lets one fade start per change instead of one per frame.
    if (mState == kPulsing && inside) {
        if (mHighlighted == 0) {
            FadeHighlight(1.0f);
            mHighlighted = 1;
        }
    } else if (mHighlighted == 1) {
        FadeHighlight(0.0f);
        mHighlighted = 0;
    }
    if (mParticles) {
        mParticles->SetVectorComponent("dProgress", 0, mProgressTransform->GetX());
        if (const auto system = mParticles->GetSystem()) {
            const zvlib::DeltaTime* clock = zvlib::DeltaTime::Instance();
            // A negative frame time counts as 0, so the particles never run backward.
            system->Update(clock ? std::max(clock->delta, 0) : 0);
        }
    }
}

void GameplayHint::Draw(const TDrawSpec& spec) {
    mSprite->SetFrame(0);
    mSprite->Draw(spec, -1);
    if (mState == kEmpty || mState == kMoving) {
        // Only the rows from the level down, moved down by as many rows so
        // that they stand where they stand in the whole picture.
        TDrawSpec offset(TVec2(0.0f, float(GetLevel())), 1.0f, 1.0f, 0), placed;
        // With source rows 20 to 120 and level 70, the picture is drawn from row 70 on, placed 70
        // lower.
        offset.Compose(placed, spec);
        mSprite->SetFrame(1);
        // The flag is on for this draw alone, since the same sprite draws its other frames whole.
        mSprite->spec.flags |= VO50::kDrawSourceRect;
        mSprite->Draw(placed, -1);
        mSprite->spec.flags &= ~uint32_t(VO50::kDrawSourceRect);
    } else {
        mSprite->SetFrame(1);
        mSprite->Draw(spec, -1);
        TDrawSpec pulse;
        mPulseSpec.Compose(pulse, spec);
        mSprite->SetFrame(2);
        mSprite->Draw(pulse, -1);
        // The highlight under the pointer: the glow layer once more.
        if (mHighlightSpec.alpha > 0.0f) {
            TDrawSpec highlight;
            mHighlightSpec.Compose(highlight, spec);
            // Frame 2 is still selected from the pulse draw, so this must stay after it.
            mSprite->Draw(highlight, -1);
        }
    }
    // The particles get a fresh spec, so the caller's position and alpha do not apply to them.
    if (mParticles)
        if (const auto system = mParticles->GetSystem()) system->Draw(TDrawSpec());
}

void GameplayHint::SetCharged(bool full) {
    TransformManager* m = Manager();
    if (m) m->RemoveTarget(mPulseTransform.get());
    if (full) {
        SetLevel(mSourceRect.top);
        mState = kCharged;
        return;
    }
    // The running pulse was removed above, perhaps halfway, so the fade to 0 starts from whatever
    // alpha it had reached.
    if ((mState == kCharged || mState == kPulsing) && m) {
        TM_Step* step = new TM_Step;
        step->Add(new TM_Alpha(zvlib::MsOrZero(mTimePulse), 0, 0.0f, zvlib::kCurrentValue, 3));
        m->Add(mPulseTransform.get(), step);
    }
    // The level is left as it is; the next Update sees kEmpty and starts a fill from the bottom
    // row.
    mState = kEmpty;
}

void GameplayHint::Drain() {
    TransformManager* m = Manager();
    if (m) {
        // A fill still running would otherwise reach OnChargeDone and mark the meter full in the
        // middle of the drain.
        m->RemoveTarget(mPulseTransform.get());
        m->RemoveTarget(mLevelTransform.get());
    }
    // Draining shares kMoving with filling, as Update copies the level the same way in both
    // directions. Only the callback differs: OnDrainDone leads to kEmpty, so a finished drain is
    // followed by a new fill.
    mState = kMoving;
    mLevelTransform->SetY(float(mSourceRect.top));
    if (!m) return;
    TM_Step* fade = new TM_Step;
    fade->Add(new TM_Alpha(zvlib::MsOrZero(mTimePulse), 0, 0.0f, zvlib::kCurrentValue, 3));
    m->Add(mPulseTransform.get(), fade);
    TM_Step* step = new TM_Step;
    step->Add(new TM_Move(zvlib::MsOrZero(mTimeToDrain), true, TVec2(0.0f, float(mSourceRect.top)),
                          TVec2(0.0f, float(mSourceRect.bottom)), 0, 3));
    m->Add(mLevelTransform.get(), step, new TM_CallBack{this, &GameplayHint::OnDrainDone});
}

void GameplayHint::LoadLevel(uint8_t saved) {
    // A level outside the fillable rows would fill for ever from there; a
    // rectangle of no height has no level to fill and counts as full.
    const int32_t top = mSourceRect.top, bottom = mSourceRect.bottom;
    // The min and max keep the limits in order, which std::clamp requires, even if the rectangle
    // is upside down.
    const int32_t level = std::clamp(int32_t(saved), std::min(top, bottom), std::max(top, bottom));
    SetLevel(level);
    mLevelTransform->SetY(float(level));
    const int32_t range = bottom - top;
    if (level == top || range == 0) {
        if (TransformManager* m = Manager()) m->RemoveTarget(mPulseTransform.get());
        SetLevel(top);
        mState = kCharged;
        return;
    }
    const float y = mLevelTransform->GetY();
    // The share still to be filled: rows 20 to 120 with level 70 give 0.5, so a charge time of
    // 30000 ms leaves 15000 ms.
    const float fraction = (y - float(top)) / float(range);
    const double ms = std::trunc(double(uint32_t(mTimeToCharge)) * double(fraction));
    // The clamp keeps the value within uint32_t, since converting a double outside that range is
    // undefined.
    StartFill(y, uint32_t(std::clamp(ms, 0.0, 4294967295.0)));
    // StartFill does not set the state. Left at kEmpty, the next Update would restart the fill
    // from the bottom and lose the saved level.
    mState = kMoving;
}

VO50::TPoint GameplayHint::GetCentre() const {
    const std::shared_ptr<VO50::TAnimatedTexture> texture = mSprite->GetAnimatedTexture();
    // Frame 2 is the glow layer. Without a texture the rectangle is empty and the result is the
    // sprite's own position.
    const TRect r = texture ? texture->GetFrameRect(2) : TRect(0, 0, 0, 0);
    const int32_t x =
        TruncateFiniteToInt32(double(mSprite->spec.matrix.m[2][0])) + r.left + (r.right - r.left) / 2;
    // Halves round down for a positive size: top 10 and bottom 51 give 10 + 20, added to the
    // sprite's y.
    const int32_t y =
        TruncateFiniteToInt32(double(mSprite->spec.matrix.m[2][1])) + r.top + (r.bottom - r.top) / 2;
    return VO50::TPoint(x, y);
}

void GameplayHint::OnChargeDone(void* p, zvlib::TM_Transform*, int) {
    auto* self = static_cast<GameplayHint*>(p);
    // Sets the exact full row, since the last one Update copied may lie short of it.
    self->SetLevel(self->mSourceRect.top);
    self->mState = kCharged;
}

void GameplayHint::OnPulseDone(void* p, zvlib::TM_Transform*, int) {
    auto* self = static_cast<GameplayHint*>(p);
    // Full alpha is where the next pulse begins, so the two join without a jump.
    self->mPulseSpec.alpha = 1.0f;
    self->mState = kCharged;
}

void GameplayHint::OnDrainDone(void* p, zvlib::TM_Transform*, int) {
    static_cast<GameplayHint*>(p)->SetCharged(false);
}

}  // namespace velmora
