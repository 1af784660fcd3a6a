/*
 * Draws a stone that is always visible and lays the flash, the lit image or the shell over it.
 * SetLit picks the picture and leaves the fade to the base crystal. Flash starts a looping pulse
 * that the base's Update stops, and Draw reads the alphas which these tweens move.
 */
#include "game/puzzles/HornStone.h"

#include <algorithm>

#include "core/render/TAnimatedSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "game/puzzles/PuzzleTweens.h"
#include "lib/frame/TransformManager.h"

namespace velmora {

using namespace zvlib;

HornStone::HornStone(const VO50::TLuaTable& e, const VO50::TLuaTable& info) : PuzzleCrystal(e, info) {
    mShellSprite = VO50::TSprite::Create(0);
    if (std::unique_ptr<VO50::TLuaTable> shell{e.GetTable("shell")}) {
        mShellName = shell->GetString("image", str());
        mShellSprite->spec = VO50::TDrawSpec(
            TVec2(float(shell->GetNumber("x", 0.0)), float(shell->GetNumber("y", 0.0))), 1.0f, 1.0f, 0);
    }
    // Drawn from its corner, not its centre.
    mShellSprite->spec.flags ^= VO50::kDrawOrigin;
}

HornStone::~HornStone() = default;

// The choice of shell changes only on lighting, so a stone going dark fades out with the picture
// it was lit with.
void HornStone::SetLit(bool on, bool flash, bool shell) {
    if (on) mShell = shell;
    PuzzleCrystal::SetLit(on, flash);
}

// The loop has no end of its own: the base's Update stops it after FlashLength() flash times, once
// it has been drawn. With a flash time of 200 a pulse takes 400 ms and the whole flash at least
// 1400 ms.
void HornStone::Flash(bool) {
    StopTweens(mFlash.get());
    mFlashSpec.alpha = 0.0f;
    mFlashing = true;
    mFlashStarting = true;
    mFlashDrawn = false;
    mFlashTimer = 0;
    const uint32_t t = uint32_t(std::max(mTimeFlash, 0));
    // Each pulse is drawn at its brightest, however long the frame: a pass
    // that fits in one frame would otherwise draw nothing and never let the
    // flash go out.
    const int id = StartTween(mFlash.get(), DrawnAtEnd(AlphaStep(t, 1.0f, 0.0f)));
    AppendTween(id, AlphaStep(t, 0.0f, 1.0f));
    if (id)
        if (TransformManager* manager = TransformManager::Instance()) manager->SetLoop(id);
}

bool HornStone::HitTest(const TVec2& p) {
    mSprite->SetFrame(1);
    const bool hit = mSprite->HitTest(int(p.x), int(p.y), VO50::TDrawSpec(), 127, 0);
    mSprite->SetFrame(0);
    return hit;
}

void HornStone::Draw(const VO50::TDrawSpec& spec) {
    mSprite->SetFrame(1);
    mSprite->Draw(spec, 0);
    VO50::TDrawSpec s;
    if (mFlashing) {
        mFlashSpec.Compose(s, spec);
        mSprite->SetFrame(0);
        if (s.alpha > 0.0f) mSprite->Draw(s, 0);
        return;
    }
    // Reached only when no flash runs, so a flash hides both glow and shell.
    mGlowSpec.Compose(s, spec);
    if (s.alpha <= 0.0f) return;
    if (mShell) return mShellSprite->Draw(s, 0);
    mSprite->SetFrame(0);
    mSprite->Draw(s, 0);
}

void HornStone::LoadTextures() {
    PuzzleCrystal::LoadTextures();
    mShellSprite->SetTexture(mShellName.IsEmpty() ? nullptr : VO50::TTexture::Get(mShellName));
}

void HornStone::UnloadTextures() {
    PuzzleCrystal::UnloadTextures();
    mShellSprite->SetTexture(nullptr);
}

}  // namespace velmora
