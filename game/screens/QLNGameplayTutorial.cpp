/*
 * Adds an unrolling clip, a roll image and a timed particle burst to the library's tutorial
 * pop-up. Show and Hide hand the transform manager a tween on rollTransform, which writes into
 * rollSpec; RollClip takes the clip's bottom edge from there and Draw places the image by it. The
 * rolling flag joins the two: while it is set, Draw clips the dialog. Restart begins the burst,
 * and UpdateHook times it, ends it and frees its system.
 */
#include "game/screens/QLNGameplayTutorial.h"

#include <cmath>

#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ParticleSystem.h"

namespace velmora {

using VO50::TDrawSpec;
using VO50::TVec2;
using zvlib::TM_Move;
using zvlib::TM_Step;
using zvlib::TransformManager;

QLNGameplayTutorial::QLNGameplayTutorial(const VO50::str& key, const VO50::TLuaTable& table,
                                         const std::shared_ptr<VO50::TSprite>& dialog, TDrawSpec* parentSpec)
    : GameplayTutorial(key, table, dialog, parentSpec), rollSprite(VO50::TSprite::Create(0)) {
    rollTransform = std::make_unique<zvlib::TM_Transform2D>(&rollSpec);
    originY = float(table.GetNumber("originaly", 0.0));
    // A pixel count: a negative "ymove" means no travel at all.
    const std::int32_t move = zvlib::TruncateFiniteToInt32(table.GetNumber("ymove", 0.0));
    yMove = move > 0 ? std::uint32_t(move) : 0u;
    rollTime = zvlib::TruncateFiniteToInt32(table.GetNumber("rolltime", 0.0));
    const float rollX = float(table.GetNumber("rollx", 0.0));
    const float rollY = float(table.GetNumber("rolly", 0.0));
    rollTransform->SetX(rollX);
    rollTransform->SetY(rollY);

    particles =
        std::make_shared<zvlib::ParticleSystem>(table.GetString("particles", VO50::str()), nullptr, true);
    // Set once: the parent's translation at construction plus the dialog's position. This class
    // does not set it again, so a parent that moves later leaves the burst behind.
    particles->SetVectorComponent("dLocus", 0, mParentSpec->matrix.m[2][0] + mDialogPosition.x);
    particles->SetVectorComponent("dLocus", 1, mParentSpec->matrix.m[2][1] + mDialogPosition.y);

    rolledOut = TVec2(rollX, float(yMove) + originY);

    // A pop-up without its roll texture keeps a roll of zero size.
    const VO50::str rollName = table.GetString("dialogroll", VO50::str());
    const auto texture = rollName.IsEmpty() ? nullptr : VO50::TTexture::Get(rollName);
    rollSprite->SetTexture(texture);
    // "rolly" also shifts the lower edge: a texture 40 high with "rolly" -10 gives a bottom of 30.
    if (texture)
        rollRect = VO50::TRect(0, 0, std::int32_t(texture->GetWidth()),
                               zvlib::TruncateFiniteToInt32(double(texture->GetHeight()) + rollY));
}

QLNGameplayTutorial::~QLNGameplayTutorial() {
    particles.reset();
    // The tween's callback carries this object's bare pointer, so the target leaves the manager
    // before the transform and the object are gone.
    if (TransformManager* m = TransformManager::Instance()) m->RemoveTarget(rollTransform.get());
    rollSprite.reset();
}

void QLNGameplayTutorial::UpdateHook() {
    if (!particles || !particles->GetSystem()) return;
    particles->SetVectorComponent("dAlpha", 0, mParentSpec->alpha);
    const zvlib::DeltaTime* clock = zvlib::DeltaTime::Instance();
    // A negative delta counts as 0; added to the unsigned timer it would wrap to a huge value and
    // end the burst at once.
    const int elapsed = clock && clock->delta > 0 ? clock->delta : 0;
    particles->GetSystem()->Update(elapsed);
    // Past kBurstMs the timer stands still and marks the dying-out phase. With 16 ms frames it
    // reads 2000 after 125 frames, not yet past the limit; the 126th makes it 2016 and stops the
    // emission. Later frames wait for the last particle, then free the system.
    if (particleTimer > kBurstMs) {
        if (particles->GetSystem()->GetParticleCount() == 0) {
            particles->ReleaseSystem();
            particleTimer = 0;
        }
        return;
    }
    particleTimer += std::uint32_t(elapsed);
    if (particleTimer > kBurstMs) StopParticles();
}

void QLNGameplayTutorial::DrawHook() {
    // The place and alpha reach the script through "dLocus" and "dAlpha", so the parent's spec is
    // not applied on top.
    if (particles && particles->GetSystem()) particles->GetSystem()->Draw(TDrawSpec());
}

VO50::TRect QLNGameplayTutorial::RollClip() const {
    const TVec2 topLeft = GetDialogCorner();
    const std::int32_t x = std::int32_t(std::trunc(topLeft.x));
    const std::int32_t y = std::int32_t(std::trunc(topLeft.y));
    // Only the bottom follows the roll. With the corner at (100, 50), a roll of 300 by 40 and
    // RollY 120, the clip runs from (100, 50) to (400, 210).
    return VO50::TRect(rollRect.left + x, rollRect.top + y, rollRect.right + x,
                       rollRect.bottom + std::int32_t(std::trunc(topLeft.y + RollY())));
}

void QLNGameplayTutorial::Draw() {
    VO50::TRenderer* renderer = VO50::TRenderer::Peek();
    // Decided once, so that the pop below matches the push even if the base's Draw changes
    // rolling.
    const bool clip = rolling && renderer;
    if (clip) renderer->PushClipRect(RollClip());
    GameplayTutorial::Draw();
    if (clip) {
        // Popped before the roll is drawn, so the image itself is not cut by the clip.
        renderer->PopClipRect();
        TDrawSpec spec;
        rollSpec.Compose(spec, *mParentSpec);
        rollSprite->Draw(spec, -1);
    }
}

void QLNGameplayTutorial::Show(const TVec2& point) {
    GameplayTutorial::Show(point);
    if (!GetFadeOn()) {
        rollTransform->SetY(originY + float(yMove));
        return;
    }
    rolling = true;
    rollTransform->SetY(originY);
    if (TransformManager* m = TransformManager::Instance()) {
        auto* step = new TM_Step;
        // The move is an offset from the y set above: with originY 20 and yMove 300 the roll goes
        // from 20 to 320.
        step->Add(new TM_Move(zvlib::MsOrZero(rollTime), false, TVec2(0, 0), TVec2(0, float(yMove)), 0, 3));
        m->Add(rollTransform.get(), step, new zvlib::TM_CallBack{this, &OnRolledOut});
    } else {
        rollTransform->SetY(originY + float(yMove));
        rolling = false;
    }
}

void QLNGameplayTutorial::OnRolledOut(void* self, zvlib::TM_Transform*, int) {
    static_cast<QLNGameplayTutorial*>(self)->rolling = false;
}

void QLNGameplayTutorial::Hide(const zvlib::GameplayCallback* callback, bool whole) {
    GameplayTutorial::Hide(callback, whole);
    if (!GetFadeOff() && !whole) return;
    rolling = true;
    // Starts from the fully unrolled place even when the roll-out was cut short. No callback is
    // given, so rolling stays set and the clip holds after the roll-in.
    rollTransform->SetY(originY + float(yMove));
    if (TransformManager* m = TransformManager::Instance()) {
        auto* step = new TM_Step;
        step->Add(new TM_Move(zvlib::MsOrZero(rollTime), false, TVec2(0, 0), TVec2(0, -float(yMove)), 0, 3));
        m->Add(rollTransform.get(), step);
    }
}

void QLNGameplayTutorial::Pause() {
    if (TransformManager* m = TransformManager::Instance()) {
        m->Pause(mDialogTransform.get());
        m->Pause(mArrowTransform.get());
        m->Pause(rollTransform.get());
    }
}

void QLNGameplayTutorial::Resume() {
    if (TransformManager* m = TransformManager::Instance()) {
        m->Resume(mDialogTransform.get());
        m->Resume(mArrowTransform.get());
        m->Resume(rollTransform.get());
    }
}

TVec2 QLNGameplayTutorial::GetPosition() const {
    return TVec2(mParentSpec->matrix.m[2][0] + rollSpec.matrix.m[2][0],
                 mParentSpec->matrix.m[2][1] + rollSpec.matrix.m[2][1]);
}

void QLNGameplayTutorial::Restart() {
    StartParticles();
    mBusy = false;
    mState = kShown;
    FadeArrow(true);
}

void QLNGameplayTutorial::StartParticles() {
    if (!particles) return;
    particles->Build(true);
    particles->SetScriptNumber("gActive", 1.0);
    // A restart during the dying-out phase gets the full emission time again.
    particleTimer = 0;
}

void QLNGameplayTutorial::StopParticles() {
    // Ends the emission only. Called early, it leaves the timer counting, and UpdateHook still
    // frees the system only after kBurstMs.
    if (particles) particles->SetScriptNumber("gActive", 0.0);
}

float QLNGameplayTutorial::RollY() const {
    return rollSpec.matrix.m[2][1];
}

float QLNGameplayTutorial::DialogAlpha() const {
    return mParentSpec->alpha;
}

}  // namespace velmora
