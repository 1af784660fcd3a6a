/*
 * Shows a gem that sits at a home position, with an additive glow and a particle effect of its
 * own. Three transforms are layered: the sprite's own offset and alpha, the glow's alpha, and the
 * place the whole gem is drawn at. Show resets the gem, puts it home and brings its alpha up.
 * Update hands the current alpha and centre to the particle script, so it has to run for the
 * particles to follow the gem, and Draw puts the particles beneath the sprite.
 */
#include "game/magic/JournalMagicTopGem.h"

#include "core/foundation/TRect.h"
#include "core/foundation/TypedFormat.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TAnimatedSprite.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TEffect.h"
#include "core/render/TRenderer.h"
#include "core/script/lua/TLuaTable.h"
#include "game/magic/MagicTweens.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/visuals/ParticleSystem.h"

namespace velmora {

using namespace VO50;
using zvlib::TruncateOrZero;

namespace {

// Without a renderer or its 2D effect the blend mode is left alone.
void SetGemBlend(int mode) {
    TRenderer* renderer = TRenderer::Peek();
    if (const auto& effect = renderer ? renderer->Get2dEffect() : nullptr) effect->SetBlendMode(mode);
}

}  // namespace

JournalMagicTopGem::JournalMagicTopGem(const TLuaTable& table, int colourIndex)
    : index(colourIndex), sprite(TAnimatedSprite::Create(0)) {
    timePulse = TruncateOrZero(table.GetNumber("timepulse", 0));
    timeActivate = TruncateOrZero(table.GetNumber("timeactivate", 0));
    homePosition =
        TVec2(float(table.GetNumber("homepositionx", 0)), float(table.GetNumber("homepositiony", 0)));
    imageName = table.GetString("image", str());
    spriteTransform = std::make_unique<zvlib::TM_Transform2D>(&sprite->spec);
    // The offset is looked up per colour: colourIndex 2 reads "x_2" and "y_2". The home position
    // is shared by whatever gems use the same table.
    spriteTransform->SetX(float(table.GetNumber(str::Format("x_%d", colourIndex).CStr(), 0)));
    spriteTransform->SetY(float(table.GetNumber(str::Format("y_%d", colourIndex).CStr(), 0)));
    glowTransform = std::make_unique<zvlib::TM_Transform2D>(&glowSpec);
    glowTransform->SetAlpha(0.0f);
    placeTransform = std::make_unique<zvlib::TM_Transform2D>(&placeSpec);
    particles = std::make_shared<zvlib::ParticleSystem>(
        TypedFormat(table.GetString("particles", str()), colourIndex), nullptr, true);
    particles->Build(true);
}

// The transforms leave the tween manager before their specs and sprite go.
JournalMagicTopGem::~JournalMagicTopGem() = default;

void JournalMagicTopGem::LoadTextures() {
    sprite->SetTexture(imageName.IsEmpty() ? nullptr : TAnimatedTexture::Get(imageName, true));
    sprite->SetFrame(index);
}

void JournalMagicTopGem::ReleaseTextures() {
    sprite->SetTexture(nullptr);
    sprite->SetFrame(index);
}

// Reset comes first to bring down any glow left over and switch the particle script's gActive to
// 0. It does not touch the active flag or the sprite's alpha, which are set here.
void JournalMagicTopGem::Show(bool animate) {
    Reset();
    active = true;
    placeTransform->SetX(homePosition.x);
    placeTransform->SetY(homePosition.y);
    zvlib::TransformManager* tweens = Tweens();
    if (animate && tweens) {
        // The fade starts at 0 now, not one frame later.
        spriteTransform->SetAlpha(0.0f);
        auto* fade = new zvlib::TM_Step();
        fade->Add(new zvlib::TM_Alpha(zvlib::MsOrZero(timeActivate), 0, 1.0f, 0.0f, 3));
        tweens->Add(spriteTransform.get(), fade);
    } else {
        spriteTransform->SetAlpha(1.0f);
    }
}

void JournalMagicTopGem::Reset() {
    if (zvlib::TransformManager* tweens = Tweens()) {
        tweens->RemoveTarget(glowTransform.get());
        auto* fade = new zvlib::TM_Step();
        // Starts from the current alpha, so a glow caught at 0.6 sinks from there rather than
        // jumping.
        fade->Add(new zvlib::TM_Alpha(zvlib::MsOrZero(timePulse), 0, 0.0f, zvlib::kCurrentValue, 3));
        tweens->Add(glowTransform.get(), fade);
    } else {
        glowTransform->SetAlpha(0.0f);
    }
    particles->SetScriptNumber("gActive", 0);
}

void JournalMagicTopGem::Update(int elapsedMs, const TDrawSpec& parent) {
    // The particles do not go through the sprite's drawing, so both alphas are multiplied in here:
    // 0.5 under a parent of 0.8 gives 0.4.
    particles->SetVectorComponent("dAlpha", 0, spriteTransform->GetAlpha() * parent.alpha);
    TRect r;
    // Measured under placeSpec alone, as Draw adds the parent's shift itself; including the parent
    // here would count it twice. The halves are not rounded: a rectangle from 10 to 25 has its
    // centre at 17.5.
    sprite->GetBoundingRect(r, placeSpec, -1);
    particles->SetVectorComponent("dLocus", 0, float(r.left) + float(r.right - r.left) * 0.5f);
    particles->SetVectorComponent("dLocus", 1, float(r.top) + float(r.bottom - r.top) * 0.5f);
    if (particles->GetSystem()) particles->GetSystem()->Update(elapsedMs);
}

void JournalMagicTopGem::Draw(const TDrawSpec& parent) {
    TDrawSpec s;
    placeSpec.Compose(s, parent);
    if (particles->GetSystem()) {
        // Only the parent's translation reaches the particles; its scale and rotation do not.
        const TVec3 at(parent.matrix.m[2][0], parent.matrix.m[2][1], 0.0f);
        particles->GetSystem()->Draw(&at);
    }
    // Tested after the particles, which are therefore drawn even while the gem is inactive.
    if (!active) return;
    sprite->Draw(s, -1);
    TDrawSpec glow;
    // Composed on the placed spec, so the glow moves with the gem.
    glowSpec.Compose(glow, s);
    SetGemBlend(2);
    sprite->Draw(glow, -1);
    // Back to normal blending for whatever is drawn next.
    SetGemBlend(0);
}

// A gem partway through its fade can already be hit, as any alpha above 0 is enough.
bool JournalMagicTopGem::HitTest(const TPoint& point, const TDrawSpec& parent) {
    if (!active || !(spriteTransform->GetAlpha() > 0.0f)) return false;
    TDrawSpec s;
    placeSpec.Compose(s, parent);
    return sprite->HitTest(point.x, point.y, s, -1, -1);
}

}  // namespace velmora
