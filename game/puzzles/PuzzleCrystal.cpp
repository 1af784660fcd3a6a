#include "game/puzzles/PuzzleCrystal.h"

#include <algorithm>

#include "core/render/TAnimatedSprite.h"
#include "core/render/TAnimatedTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "game/puzzles/PuzzleParts.h"
#include "game/puzzles/PuzzleTweens.h"
#include "lib/audio/SoundEffect.h"
#include "lib/frame/KeptPress.h"
#include "lib/frame/Numbers.h"

namespace velmora {

using namespace zvlib;

PuzzleCrystal::PuzzleCrystal(const VO50::TLuaTable& e, const VO50::TLuaTable& info) {
    mX = TruncateFiniteToInt32(e.GetNumber("x", 0.0));
    mY = TruncateFiniteToInt32(e.GetNumber("y", 0.0));
    mTimeOnFade = TruncateFiniteToInt32(info.GetNumber("timeonfade", 0.0));
    mTimeOffFade = TruncateFiniteToInt32(info.GetNumber("timeofffade", 0.0));
    mTimeFlash = TruncateFiniteToInt32(info.GetNumber("timeflash", 0.0));
    mImageName = e.GetString("image", str());
    mSound = MakeSoundEffect(e, "sound");
    mSprite = VO50::TAnimatedSprite::Create(0);
    mSprite->spec = VO50::TDrawSpec(TVec2(float(mX), float(mY)), 1.0f, 1.0f, 0);
    mGlowSpec.alpha = 0.0f;
    mGlow = std::make_unique<TM_Transform2D>(&mGlowSpec);
    mFlashSpec.alpha = 0.0f;
    mFlash = std::make_unique<TM_Transform2D>(&mFlashSpec);
}

PuzzleCrystal::~PuzzleCrystal() = default;

void PuzzleCrystal::SetLit(bool on, bool flash) {
    if (on == mLit) return;
    StopTweens(mGlow.get());
    if (!on || !flash) {
        StartTween(mGlow.get(), on ? AlphaStep(zvlib::MsOrZero(mTimeOnFade), 1.0f)
                                   : AlphaStep(zvlib::MsOrZero(mTimeOffFade), 0.0f));
        if (on) TriggerSound(mSound);
    } else {
        // A click: its glow answers in the next frame drawn, not one frame
        // later, which a slow machine makes seconds. Each turn of the glow
        // is drawn: a long frame would run it up and out unseen.
        const int id = StartTween(
            mGlow.get(),
            DrawnAtEnd(zvlib::FromTheFrameShown(AlphaStep(zvlib::MsOrZero(mTimeOnFade), 1.0f, 0.0f))),
            new TM_CallBack{this, &PuzzleCrystal::OnClickFlashDone});
        AppendTween(id, DrawnAtEnd(AlphaStep(zvlib::MsOrZero(mTimeFlash), 0.5f, 1.0f)));
        AppendTween(id, DrawnAtEnd(AlphaStep(zvlib::MsOrZero(mTimeFlash), 1.0f, 0.5f)));
        AppendTween(id, AlphaStep(zvlib::MsOrZero(mTimeOffFade), 0.0f, 1.0f));
        TriggerSound(mSound);
    }
    mLit = on;
}

bool PuzzleCrystal::IsDark() const {
    if (mLit || mFlashing) return false;
    return mGlowSpec.alpha <= 0.0f || !HasTweens(mGlow.get());
}

bool PuzzleCrystal::IsGlowUp() const {
    if (!mLit) return false;
    return mGlowSpec.alpha >= 1.0f || !HasTweens(mGlow.get());
}

bool PuzzleCrystal::IsGlowRisen() const {
    if (!mLit) return false;
    return mGlowSpec.alpha >= 0.5f || !HasTweens(mGlow.get());
}

uint32_t PuzzleCrystal::GetRiseTime() const {
    return zvlib::MsOrZero(mTimeOnFade);
}

void PuzzleCrystal::OnClickFlashDone(void* self, TM_Transform*, int) {
    static_cast<PuzzleCrystal*>(self)->mLit = false;
}

void PuzzleCrystal::Flash(bool withSound) {
    StopTweens(mFlash.get());
    mFlashSpec.alpha = 0.0f;
    mFlashing = true;
    mFlashStarting = true;
    mFlashDrawn = false;
    mFlashTimer = 0;
    // Drawn at its brightest before it falls, however long the frame.
    const int id = StartTween(mFlash.get(), DrawnAtEnd(AlphaStep(zvlib::MsOrZero(mTimeFlash), 1.0f, 0.0f)));
    AppendTween(id, AlphaStep(zvlib::MsOrZero(mTimeFlash), 0.0f, 1.0f));
    if (withSound) TriggerSound(mSound);
}

void PuzzleCrystal::Update(uint32_t ms) {
    mFlashEnded = false;
    if (mFlashing) {
        // The time of the update that began the flash went by before it was
        // drawn: counted, a long frame would end it unseen.
        if (!mFlashStarting) mFlashTimer += ms;
        mFlashStarting = false;
        // What the frame before this update drew: a frame longer than the
        // flash would take all of its time with the flash still dark.
        if (mFlashSpec.alpha >= 0.5f || !HasTweens(mFlash.get())) mFlashDrawn = true;
        if (mFlashTimer >= FlashLength() * zvlib::MsOrZero(mTimeFlash) && mFlashDrawn) {
            mFlashing = false;
            mFlashEnded = true;
            mFlashTimer = 0;
            StopTweens(mFlash.get());
        }
    }
    UpdateSound(mSound, ms);
}

bool PuzzleCrystal::HitTest(const TVec2& p) {
    mSprite->SetFrame(1);
    const bool hit = mSprite->HitTest(int(p.x), int(p.y), VO50::TDrawSpec(), -1, 0);
    mSprite->SetFrame(0);
    return hit;
}

void PuzzleCrystal::Draw(const VO50::TDrawSpec& spec) {
    VO50::TDrawSpec s;
    (mFlashing ? mFlashSpec : mGlowSpec).Compose(s, spec);
    if (s.alpha <= 0.0f) return;
    mSprite->SetFrame(0);
    mSprite->Draw(s, 0);
}

void PuzzleCrystal::LoadTextures() {
    mSprite->SetTexture(mImageName.IsEmpty() ? nullptr : VO50::TAnimatedTexture::Get(mImageName, false));
}

void PuzzleCrystal::UnloadTextures() {
    mSprite->SetTexture(nullptr);
}

void PuzzleCrystal::Pause() {
    PauseTweens(mGlow.get());
    PauseTweens(mFlash.get());
    PauseSound(mSound);
}

void PuzzleCrystal::Resume() {
    ResumeTweens(mGlow.get());
    ResumeTweens(mFlash.get());
    ResumeSound(mSound);
}

}  // namespace velmora
