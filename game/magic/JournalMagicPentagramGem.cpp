/*
 * Draws one gem from a frame of its sheet, then the same sprite again as an additive glow. Two
 * transforms carry the state: spriteTransform writes the sprite's own spec (place and alpha) and
 * glowTransform writes glowSpec. Activate and Deactivate start tweens on them, and Draw uses
 * whatever values they hold at that moment.
 */
#include "game/magic/JournalMagicPentagramGem.h"

#include "core/render/TAnimatedSprite.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TEffect.h"
#include "core/render/TRenderer.h"
#include "core/script/lua/TLuaTable.h"
#include "game/magic/MagicTweens.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"

namespace velmora {

using namespace VO50;
using zvlib::TruncateOrZero;

namespace {

constexpr int kBlendNormal = 0;
constexpr int kBlendAdditive = 2;

// Does nothing while there is no renderer or it has no 2D effect.
void SetBlend(int mode) {
    TRenderer* renderer = TRenderer::Peek();
    if (const auto& effect = renderer ? renderer->Get2dEffect() : nullptr) effect->SetBlendMode(mode);
}

}  // namespace

JournalMagicPentagramGem::JournalMagicPentagramGem(const TLuaTable& table, int colourIndex)
    : index(colourIndex), sprite(TAnimatedSprite::Create(0)) {
    timePulse = TruncateOrZero(table.GetNumber("timepulse", 0));
    timeActivate = TruncateOrZero(table.GetNumber("timeactivate", 0));
    alphaMin = float(table.GetNumber("alphamin", 0));
    imageName = table.GetString("image", str());
    // The transform works on this sprite's spec, so the sprite object has to stay the same for the
    // gem's life; loading and releasing swap only the texture inside it.
    spriteTransform = std::make_unique<zvlib::TM_Transform2D>(&sprite->spec);
    glowTransform = std::make_unique<zvlib::TM_Transform2D>(&glowSpec);
    spriteTransform->SetX(float(table.GetNumber("x", 0)));
    spriteTransform->SetY(float(table.GetNumber("y", 0)));
}

// The transforms leave the tween manager before the sprite goes.
JournalMagicPentagramGem::~JournalMagicPentagramGem() = default;

void JournalMagicPentagramGem::LoadTextures() {
    sprite->SetTexture(imageName.IsEmpty() ? nullptr : TAnimatedTexture::Get(imageName, true));
    sprite->SetFrame(index);
}

void JournalMagicPentagramGem::ReleaseTextures() {
    sprite->SetTexture(nullptr);
    sprite->SetFrame(index);
}

void JournalMagicPentagramGem::Activate() {
    if (zvlib::TransformManager* tweens = Tweens()) {
        // Every opening activates the owned gems again: one pulse, not one
        // more beside the last.
        tweens->RemoveTarget(glowTransform.get());
        // alphaMin is the top of the pulse, and each half takes the full timePulse: with 400 the
        // glow rises for 400 ms and falls for 400 ms, so one loop lasts 800 ms.
        auto* up = new zvlib::TM_Step();
        up->Add(new zvlib::TM_Alpha(zvlib::MsOrZero(timePulse), 0, alphaMin, 0.0f, 3));
        const int id = tweens->Add(glowTransform.get(), up);
        auto* down = new zvlib::TM_Step();
        down->Add(new zvlib::TM_Alpha(zvlib::MsOrZero(timePulse), 0, 0.0f, alphaMin, 3));
        tweens->AppendStep(id, down);
        tweens->SetLoop(id);
    }
    active = true;
    spriteTransform->SetAlpha(1.0f);
}

void JournalMagicPentagramGem::Deactivate() {
    zvlib::TransformManager* tweens = Tweens();
    if (!tweens) {
        spriteTransform->SetAlpha(0.0f);
        return;
    }
    // The pulse stops, and a fade already running gives way to one that starts from the current
    // alpha. The active flag stays set because Draw would otherwise drop the gem before the fade
    // could be seen.
    tweens->RemoveTarget(glowTransform.get());
    tweens->RemoveTarget(spriteTransform.get());
    auto* fade = new zvlib::TM_Step();
    fade->Add(new zvlib::TM_Alpha(zvlib::MsOrZero(timeActivate), 0, 0.0f, zvlib::kCurrentValue, 3));
    tweens->Add(spriteTransform.get(), fade);
}

void JournalMagicPentagramGem::Draw(const TDrawSpec& parent) {
    if (!active) return;
    sprite->Draw(parent, -1);
    TDrawSpec glow;
    glowSpec.Compose(glow, parent);
    SetBlend(kBlendAdditive);
    sprite->Draw(glow, -1);
    // Put back to normal, or whatever is drawn next would be blended additively too.
    SetBlend(kBlendNormal);
}

// With a frame from 10 to 25 and the gem at x 100, 10 + 15 / 2 gives 17 and the centre is 117.
// Without a texture the result is the gem's place alone.
TVec2 JournalMagicPentagramGem::GetCentre() const {
    TVec2 centre(spriteTransform->GetX(), spriteTransform->GetY());
    if (const auto& sheet = sprite->GetAnimatedTexture()) {
        const TRect r = sheet->GetFrameRect(sprite->GetFrame());
        centre.x += float(r.left + (r.right - r.left) / 2);
        centre.y += float(r.top + (r.bottom - r.top) / 2);
    }
    return centre;
}

}  // namespace velmora
