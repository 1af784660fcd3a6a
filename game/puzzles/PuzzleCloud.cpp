/*
 * Animates one cloud and its row of symbols through two transforms, one for each sprite's draw
 * spec. StartIdle sets the image breathing and swaying, SetActive fades the symbols in, and Gather
 * replaces the idle loops with a drift and fade whose callback clears the fading flag.
 * RestoreGathered jumps to the end state without a tween. Draw and the getters read the specs as
 * the tweens leave them.
 */
#include "game/puzzles/PuzzleCloud.h"

#include <memory>

#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "game/puzzles/CloudRules.h"
#include "game/puzzles/PuzzleTweens.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/Random.h"

namespace velmora {

using namespace zvlib;

namespace {

// Without a random generator the steps simply start with no delay.
uint32_t RandomDelay() {
    return Random::Instance() ? uint32_t(Random::Instance()->NextInt(0, 500)) : 0u;
}

}  // namespace

PuzzleCloud::PuzzleCloud(const VO50::TLuaTable& e) {
    mImageName = e.GetString("image", str());
    mSymbolsName = e.GetString("symbols", str());
    mImage = VO50::TSprite::Create(0);
    mSymbols = VO50::TSprite::Create(0);
    mImage->spec =
        VO50::TDrawSpec(TVec2(float(e.GetNumber("x", 0.0)), float(e.GetNumber("y", 0.0))), 1.0f, 1.0f, 0);
    const float tint = float(e.GetNumber("tint", 0.0));
    mImage->spec.color = VO50::TColor(tint, tint, tint, 1.0f);
    mSymbols->spec = VO50::TDrawSpec(
        TVec2(float(e.GetNumber("symbolsoffsetx", 0.0)), float(e.GetNumber("symbolsoffsety", 0.0))), 0.0f,
        1.0f, 0);
    // Lua entries count from 1. The solution gets its full size even when the table or an entry is
    // missing, with 0 in the gaps.
    std::unique_ptr<VO50::TLuaTable> solution(e.GetTable("solution"));
    for (int i = 1; i <= int(CloudRules::kSolutionSize); ++i)
        mSolution.push_back(solution ? TruncateFiniteToInt32(solution->GetNumberAt(i, 0.0)) : 0);
    // The transforms point into the sprites' specs. They are declared after the sprites in the
    // class and so are destroyed before them.
    mImageTransform = std::make_unique<TM_Transform2D>(&mImage->spec);
    mSymbolsTransform = std::make_unique<TM_Transform2D>(&mSymbols->spec);
}

PuzzleCloud::~PuzzleCloud() = default;

// Breathing and swaying are separate chains on one transform, so each loops at its own pace: two
// steps of 1500 ms against two of 3000 ms, plus delays. In both, the second step mirrors the
// first, so the loop closes without a jump.
void PuzzleCloud::StartIdle() {
    const int breathe = StartTween(mImageTransform.get(), AlphaStep(kPeriod, 0.75f, 1.0f, 3, RandomDelay()));
    AppendTween(breathe, AlphaStep(kPeriod, 1.0f, 0.75f, 3, RandomDelay()));
    auto* there = new TM_Step();
    there->Add(new TM_Move(2 * kPeriod, false, TVec2(3.0f, 0.0f), TVec2(-3.0f, 0.0f), RandomDelay(), 3));
    const int sway = StartTween(mImageTransform.get(), there);
    auto* back = new TM_Step();
    back->Add(new TM_Move(2 * kPeriod, false, TVec2(-3.0f, 0.0f), TVec2(3.0f, 0.0f), RandomDelay(), 3));
    AppendTween(sway, back);
    if (TransformManager* manager = TransformManager::Instance()) {
        if (breathe) manager->SetLoop(breathe);
        if (sway) manager->SetLoop(sway);
    }
}

void PuzzleCloud::SetActive(bool active) {
    // A repeated call must not start the fade again.
    if (active == mActive) return;
    mActive = active;
    if (active) StartTween(mSymbolsTransform.get(), AlphaStep(kPeriod, 1.0f));
}

void PuzzleCloud::Gather() {
    mGathered = true;
    // Set before the tween starts, because OnFaded clears it and may be called directly below.
    mFading = true;
    // The idle loops move the same alpha and position and would work against the fade.
    StopTweens(mImageTransform.get());
    auto* step = new TM_Step();
    step->Add(new TM_Alpha(kPeriod, 0, 0.0f, kCurrentValue, 3));
    step->Add(new TM_Move(kPeriod, false, TVec2(0.0f, 0.0f), TVec2(-100.0f, -100.0f), 0, 1));
    // When no tween could be started no callback will come, so the flag is cleared here; otherwise
    // the cloud would count as fading for ever.
    if (!StartTween(mImageTransform.get(), step, new TM_CallBack{this, &PuzzleCloud::OnFaded}))
        OnFaded(this, nullptr, 0);
}

void PuzzleCloud::OnFaded(void* self, TM_Transform*, int) {
    static_cast<PuzzleCloud*>(self)->mFading = false;
}

void PuzzleCloud::RestoreGathered() {
    // Stopped first, or a running loop would write over the zero alphas set below.
    StopTweens(mImageTransform.get());
    StopTweens(mSymbolsTransform.get());
    mImage->spec.alpha = 0.0f;
    mSymbols->spec.alpha = 0.0f;
    mGathered = true;
    mActive = false;
}

void PuzzleCloud::Draw() {
    if (mImage->spec.alpha > 0.0f) mImage->Draw(VO50::TDrawSpec(), 0);
    // A gathered cloud still draws its symbols, active or not, so that they drift and fade along
    // with the image.
    if (!mActive && !mGathered) return;
    // Until it is gathered the symbols keep their own alpha: the cloud's
    // breathing does not dim them.
    VO50::TDrawSpec parent = mImage->spec;
    if (!mGathered) parent.alpha = 1.0f;
    mSymbols->Draw(parent, 0);
}

void PuzzleCloud::LoadTextures() {
    mImage->SetTexture(mImageName.IsEmpty() ? nullptr : VO50::TTexture::Get(mImageName));
    mSymbols->SetTexture(mSymbolsName.IsEmpty() ? nullptr : VO50::TTexture::Get(mSymbolsName));
}

void PuzzleCloud::UnloadTextures() {
    mImage->SetTexture(nullptr);
    mSymbols->SetTexture(nullptr);
}

// Read from the matrix's translation, so it includes the sway or drift of the moment.
TVec2 PuzzleCloud::GetPosition() const {
    return TVec2(mImage->spec.matrix.m[2][0], mImage->spec.matrix.m[2][1]);
}

float PuzzleCloud::GetAlpha() const {
    return mImage->spec.alpha;
}

float PuzzleCloud::GetSymbolsAlpha() const {
    return mSymbols->spec.alpha;
}

}  // namespace velmora
