/*
 * Runs a button's optional extras on top of the library button. Init reads them from the window
 * style; a missing texture name or particle table leaves that extra off. The transform manager
 * animates mPulseSpec through mPulseTransform, and Update copies the resulting alpha to the images
 * while mPulsing is set. Update also turns roll-over into particle starts and stops, and Draw puts
 * the shadow down before the button's own image.
 */
#include "game/play/QLNHintButton.h"

#include <algorithm>

#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ParticleSystem.h"

namespace velmora {

using VO50::TLuaTable;
using zvlib::TM_Alpha;
using zvlib::TM_Step;
using zvlib::TransformManager;
using zvlib::TruncateFiniteToInt32;

// The transform keeps working on mPulseSpec through the address it gets here, so mPulseSpec must
// stay declared before mPulseTransform: it is then built first and destroyed last.
QLNHintButton::QLNHintButton()
    : mShadowSprite(VO50::TSprite::Create(0)),
      mPulseTransform(std::make_unique<zvlib::TM_Transform2D>(&mPulseSpec)) {}

QLNHintButton::~QLNHintButton() {
    // StartPulse hands the manager a raw pointer to the transform, so the target has to be
    // withdrawn before the transform is freed.
    if (TransformManager* m = TransformManager::Instance()) m->RemoveTarget(mPulseTransform.get());
    mParticles.reset();
    mShadowSprite.reset();
}

VO50::TWindow* QLNHintButton::Create() {
    return new QLNHintButton();
}

void QLNHintButton::Init(VO50::TWindowStyle* style) {
    KTButton::Init(style);
    if (!style) return;
    const str shadow = style->GetString("dropshadow", str());
    if (shadow.IsNotEmpty()) {
        mShadowSprite->SetTexture(VO50::TTexture::Get(shadow));
        mHasShadow = 1;
        mShadowSprite->spec.matrix.m[2][0] = float(style->GetNumber("shadowxoffset", 0.0));
        mShadowSprite->spec.matrix.m[2][1] = float(style->GetNumber("shadowyoffset", 0.0));
        mShadowSprite->spec.alpha = 0.5f;
    }
    mPulseTime = TruncateFiniteToInt32(style->GetNumber("imagepulsetime", 0.0));
    mPulseMin = float(style->GetNumber("imagepulsemin", 0.0));
    mPulseMax = float(style->GetNumber("imagepulsemax", 0.0));
    if (std::unique_ptr<TLuaTable> particles{style->GetTable("particles")}) {
        if (std::unique_ptr<TLuaTable> location{particles->GetTable("location")})
            mParticleLocation = VO50::TPoint(TruncateFiniteToInt32(location->GetNumber("x", 0.0)),
                                             TruncateFiniteToInt32(location->GetNumber("y", 0.0)));
        mParticles = std::make_shared<zvlib::ParticleSystem>(particles->GetString("particlescript", str()),
                                                             nullptr, false);
        // dLocus is added once here with two components, x and y, which the next calls fill from
        // the style's location.
        mParticles->AddVector("dLocus", 2);
        mParticles->SetVectorComponent("dLocus", 0, float(mParticleLocation.x));
        mParticles->SetVectorComponent("dLocus", 1, float(mParticleLocation.y));
    }
    mPulseTransform->SetAlpha(0.0f);
}

bool QLNHintButton::Update() {
    const bool result = KTButton::Update();
    if (!IsShownInTree()) return result;
    // The manager changes only mPulseSpec; without this copy the images would not show the pulse.
    if (mPulsing) SetImageAlpha(mPulseSpec.alpha);
    if (mParticles) {
        // mParticlesOn remembers the last state, so start and stop run once per change of
        // roll-over and not on every update.
        const bool over = GetButtonState() == VO50::TButton::kRollover;
        if (over && !mParticlesOn) {
            StartParticles();
            mParticlesOn = 1;
        } else if (!over && mParticlesOn) {
            StopParticles();
            mParticlesOn = 0;
        }
        // Rolled off and died out: the button scripts emit only while
        // "gActive" is 1 and each roll-over builds the system afresh, so an
        // update would change nothing. A state shared with other systems
        // shares their "gActive" too.
        const auto system = mParticles->GetSystem();
        if (system && !(!mParticlesOn && system->GetParticleCount() == 0 && system->GetSystemIndex() == 0)) {
            const zvlib::DeltaTime* clock = zvlib::DeltaTime::Instance();
            // A missing clock or a negative delta counts as 0, so the effect never gets a negative
            // time step.
            system->Update(clock ? std::max(clock->delta, 0) : 0);
        }
    }
    return result;
}

void QLNHintButton::StartParticles() {
    // Build comes first so that gActive is set on the system this roll-over uses.
    mParticles->Build(true);
    mParticles->SetScriptNumber("gActive", 1.0);
}

// Only emission ends here; Update goes on moving the particles already alive until their count
// reaches 0.
void QLNHintButton::StopParticles() {
    mParticles->SetScriptNumber("gActive", 0.0);
}

void QLNHintButton::Draw() {
    if (mHasShadow && IsShownInTree() && !hidden) {
        VO50::TRenderer* renderer = VO50::TRenderer::Peek();
        // The guard gets true only when this call itself entered 2D mode; if the renderer was in
        // it already, Begin2d is not called.
        VO50::Begin2dGuard guard(renderer && !renderer->IsIn2d() && renderer->Begin2d());
        // The button's own transform, less the move its window already
        // stands at.
        TDrawSpec own = transformSpec;
        // With GetLeft() at 120 and a home x of 100, 20 is taken off, so an own x of 25 becomes 5.
        own.matrix.m[2][0] -= float(GetLeft() - zvlib::TruncateOrZero(homeSpec.matrix.m[2][0]));
        own.matrix.m[2][1] -= float(GetTop() - zvlib::TruncateOrZero(homeSpec.matrix.m[2][1]));
        // A pressed button shifts its shadow by one unit on both axes.
        const float press = pressed ? 1.0f : 0.0f;
        TDrawSpec offset(VO50::TVec2(press, press), 1.0f, 1.0f, 0), placed;
        offset.Compose(placed, own);
        mShadowSprite->Draw(placed, -1);
    }
    KTButton::Draw();
}

void QLNHintButton::DrawExtra(const TDrawSpec& spec) {
    if (!mParticles) return;
    if (const auto system = mParticles->GetSystem()) system->Draw(spec);
}

void QLNHintButton::StartPulse() {
    if (mPulsing) return;
    mPulseTransform->SetAlpha(mPulseMin);
    if (TransformManager* m = TransformManager::Instance()) {
        // A negative time from the style would wrap to a huge unsigned value, so it becomes 0.
        const uint32_t t = mPulseTime > 0 ? uint32_t(mPulseTime) : 0u;
        TM_Step* up = new TM_Step;
        // This step and the next take the two limits in opposite order, so each half begins where
        // the other ends and the loop has no jump. An imagepulsetime of 500 gives a full cycle of
        // 1000.
        up->Add(new TM_Alpha(t, 0, mPulseMax, mPulseMin, 3));
        const int id = m->Add(mPulseTransform.get(), up);
        TM_Step* down = new TM_Step;
        down->Add(new TM_Alpha(t, 0, mPulseMin, mPulseMax, 3));
        m->AppendStep(id, down);
        m->SetLoop(id);
    }
    // Set even without a manager; Update then holds the images at mPulseMin.
    mPulsing = 1;
}

void QLNHintButton::StopPulse() {
    if (mPulsing) {
        mPulsing = 0;
        if (TransformManager* m = TransformManager::Instance()) m->RemoveTarget(mPulseTransform.get());
    }
    // Update stops copying alpha once mPulsing is 0, so the images are set directly as well as the
    // transform.
    mPulseTransform->SetAlpha(0.0f);
    SetImageAlpha(0.0f);
}

void QLNHintButton::Pause() {
    KTButton::Pause();
    if (TransformManager* m = TransformManager::Instance()) m->Pause(mPulseTransform.get());
}

void QLNHintButton::Resume() {
    KTButton::Resume();
    if (TransformManager* m = TransformManager::Instance()) m->Resume(mPulseTransform.get());
}

}  // namespace velmora
