/*
 * Turns one stone and lights its glow by tweening the draw specs of two sprites, each through a
 * transform of its own, so that a turn and a fade can run together. The counted rotation is
 * separate from the angle on screen: Turn starts the tween, OnTurned counts up at its end, and
 * mBusy blocks further turns in between. SetMatched and Flash share the glow's transform, so each
 * first stops what is running there.
 */
#include "game/puzzles/CloudStone.h"

#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "game/puzzles/PuzzleTweens.h"

namespace velmora {

using namespace zvlib;

CloudStone::CloudStone(const VO50::TLuaTable& e) {
    mImageName = e.GetString("image", str());
    mGlowName = e.GetString("glow", str());
    mImage = VO50::TSprite::Create(0);
    mGlow = VO50::TSprite::Create(0);
    mImage->spec =
        VO50::TDrawSpec(TVec2(float(e.GetNumber("x", 0.0)), float(e.GetNumber("y", 0.0))), 1.0f, 1.0f, 0);
    mGlow->spec = VO50::TDrawSpec(
        TVec2(float(e.GetNumber("glowoffsetx", 0.0)), float(e.GetNumber("glowoffsety", 0.0))), 0.0f, 1.0f, 0);
    // The transforms point into the sprites' specs, so the sprites must outlive them. The members'
    // order sees to that: the transforms are declared later and so destroyed first.
    mGlowTransform = std::make_unique<TM_Transform2D>(&mGlow->spec);
    mImageTransform = std::make_unique<TM_Transform2D>(&mImage->spec);
}

CloudStone::~CloudStone() = default;

void CloudStone::Turn() {
    if (mBusy) return;
    auto* step = new TM_Step();
    step->Add(new TM_Rotate(kTurnTime, false, -0.25f, 0.0f, 0, 3));
    // Set before the tween starts: if none starts, OnTurned is called directly and must be the
    // last to write the flag, or the stone would stay busy.
    mBusy = true;
    if (!StartTween(mImageTransform.get(), step, new TM_CallBack{this, &CloudStone::OnTurned}))
        OnTurned(this, nullptr, 0);
}

void CloudStone::OnTurned(void* self, TM_Transform*, int) {
    auto* stone = static_cast<CloudStone*>(self);
    stone->mRotation = (stone->mRotation + 1) % kRotations;
    stone->mBusy = false;
}

// Refused during a turn, whose end would count the restored rotation up once more. The angle moves
// by the difference only: from 1 to 3 it drops by 0.5 of a full turn.
void CloudStone::RestoreRotation(int rotation) {
    if (mBusy || rotation < 0 || rotation >= kRotations) return;
    // A turn is a quarter turn back on the image's rotation (clockwise on
    // screen): the turns made add up.
    mImageTransform->SetRotationZ(mImageTransform->GetRotationZ() - 0.25f * float(rotation - mRotation));
    mRotation = rotation;
}

void CloudStone::SetMatched(bool matched) {
    if (matched == mMatched) return;
    StopTweens(mGlowTransform.get());
    StartTween(mGlowTransform.get(), AlphaStep(500, matched ? 1.0f : 0.0f));
    mMatched = matched;
}

void CloudStone::Flash(TM_CallBack* done) {
    StopTweens(mGlowTransform.get());
    const int id = StartTween(mGlowTransform.get(), AlphaStep(250, 1.0f, 0.0f), done);
    // With no tween to run done, it is run and freed here, so that a caller waiting for the
    // flashes still gets their end.
    if (!id) {
        if (done) done->function(done->owner, mGlowTransform.get(), 0);
        delete done;
        return;
    }
    // Five steps follow the first, in alternating directions: 6 x 250 ms make the 1500 ms.
    for (int i = 1; i < 6; ++i)
        AppendTween(id, i % 2 ? AlphaStep(250, 0.0f, 1.0f) : AlphaStep(250, 1.0f, 0.0f));
}

bool CloudStone::HitTest(const TVec2& p) const {
    return mImage->HitTest(int(p.x), int(p.y), VO50::TDrawSpec(), -1, 0);
}

void CloudStone::Draw() {
    // The glow lies behind the stone: a halo while it matches.
    if (mGlow->spec.alpha > 0.0f) mGlow->Draw(VO50::TDrawSpec(), 0);
    mImage->Draw(VO50::TDrawSpec(), 0);
}

void CloudStone::LoadTextures() {
    mImage->SetTexture(mImageName.IsEmpty() ? nullptr : VO50::TTexture::Get(mImageName));
    mGlow->SetTexture(mGlowName.IsEmpty() ? nullptr : VO50::TTexture::Get(mGlowName));
}

void CloudStone::UnloadTextures() {
    mImage->SetTexture(nullptr);
    mGlow->SetTexture(nullptr);
}

void CloudStone::Pause() {
    PauseTweens(mGlowTransform.get());
    PauseTweens(mImageTransform.get());
}

void CloudStone::Resume() {
    ResumeTweens(mGlowTransform.get());
    ResumeTweens(mImageTransform.get());
}

float CloudStone::GetGlowAlpha() const {
    return mGlow->spec.alpha;
}

}  // namespace velmora
