#include "lib/adventure/GameplayLayer.h"

#include <algorithm>
#include <cmath>

#include "core/render/TAnimatedSprite.h"
#include "core/render/TAnimatedTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/AnimatedBitmap.h"

namespace zvlib {

namespace {

// Milliseconds from a Lua number: truncated toward zero, negative as 0.
uint32_t LayerMs(double v) {
    if (!std::isfinite(v) || v <= 0.0) return 0;
    return uint32_t(std::min(std::trunc(v), 4294967295.0));
}

TM_Step* AlphaStep(uint32_t duration, float end, float start, int easing) {
    TM_Step* step = new TM_Step;
    step->Add(new TM_Alpha(duration, 0, end, start, easing));
    return step;
}

}  // namespace

GameplayLayer::GameplayLayer(const VO50::TLuaTable& ownTable, const VO50::TLuaTable& kindTable, int32_t kind)
    : GameplayEntity(ownTable, kind), mTransform(&mSpec) {
    mParentLayerName = ownTable.GetString("parentlayer", str());
    mParentPosition = ownTable.GetBool("parentposition", false);
    mParentRotationScale = ownTable.GetBool("parentrotationscale", false);
    mParentAlpha = ownTable.GetBool("parentalpha", false);
    mFadeTime = LayerMs(kindTable.GetNumber("fadetime", 0.0));
    mTransform.SetAlpha(0.0f);
    // A picture without a file is said by the place as it is built, naming the layer.
    mBitmap = CreateAnimatedBitmap(ownTable, false);
    if (ownTable.GetBool("startactive", false)) GameplayLayer::Show(false, nullptr, false, -1);
}

const str& GameplayLayer::GetMissingPicture() const {
    return mBitmap->GetMissingPicture();
}

GameplayLayer::~GameplayLayer() {
    if (TransformManager* manager = TransformManager::Instance()) manager->RemoveTarget(&mTransform);
}

void GameplayLayer::Update(uint32_t dtMs) {
    if (HasFlag(kActive)) mBitmap->Update();
    RunDeferred();
}

void GameplayLayer::Draw(const TDrawSpec& parentSpec) {
    if (!HasFlag(kEnabled)) return;
    TDrawSpec s;
    mSpec.Compose(s, parentSpec);
    if (!mParent) {
        mBitmap->Draw(s);
        return;
    }
    const TDrawSpec w = mParent->GetWorldTransform();
    TDrawSpec a;
    if (mParentRotationScale) {
        a.matrix = w.matrix;
    } else if (mParentPosition) {
        const TVec2 p = mParent->mBitmap->GetPosition();
        a.matrix.m[2][0] = p.x;
        a.matrix.m[2][1] = p.y;
        a.matrix.m[2][2] = 1.0f;
    }
    if (mParentAlpha) a.alpha = w.alpha;
    TDrawSpec placed;
    s.Compose(placed, a);
    mBitmap->Draw(placed);
}

void GameplayLayer::Pause() {
    mBitmap->Pause();
    if (TransformManager* manager = TransformManager::Instance()) manager->Pause(&mTransform);
}

void GameplayLayer::Resume() {
    mBitmap->Resume();
    if (TransformManager* manager = TransformManager::Instance()) manager->Resume(&mTransform);
}

TRect GameplayLayer::GetBounds(const TDrawSpec& parentSpec) {
    return mBitmap->GetScreenRect(parentSpec);
}

void GameplayLayer::LoadState(const uint8_t* bytes) {
    mFlags = bytes[0];
    if (HasFlag(kActive))
        Show(false, nullptr, false, -1);
    else
        Deactivate(false, nullptr);
}

void GameplayLayer::Show(bool fade, const GameplayCallback* cb, bool pulse, int32_t durationMs) {
    mFlags |= kActive;
    RememberIfSet(cb);
    mFlags |= kEnabled;
    TransformManager* manager = TransformManager::Instance();
    // The last change holds: a fade still running (a hide would clear the
    // flags at its end) is dropped, and whoever waited for it waits for
    // this change instead.
    if (manager) manager->RemoveTarget(&mTransform);
    if (!fade || !manager) {
        mTransform.SetAlpha(1.0f);
        mDeferredPending = true;
    } else if (!pulse) {
        // The callbacks now wait for the fade, not for an earlier change's
        // deferred answer.
        mDeferredPending = false;
        const uint32_t d = durationMs == -1 ? mFadeTime : uint32_t(std::max(durationMs, 0));
        manager->Add(&mTransform, AlphaStep(d, 1.0f, kCurrentValue, 3), NewOwnTweenCallback());
    } else {
        mDeferredPending = false;
        // A flicker into view: five steps of a fifth of the fade time each.
        const uint32_t p = uint32_t(double(mFadeTime) / 5.0);
        const int id = manager->Add(&mTransform, AlphaStep(p, 0.5f, 0.0f, 0));
        manager->AppendStep(id, AlphaStep(p, 0.25f, 0.5f, 0));
        manager->AppendStep(id, AlphaStep(p, 0.6f, 0.25f, 0));
        manager->AppendStep(id, AlphaStep(p, 0.5f, 0.6f, 0));
        manager->AppendStep(id, AlphaStep(p, 1.0f, 0.5f, 2), NewOwnTweenCallback());
    }
    mBitmap->Load();
}

void GameplayLayer::Deactivate(bool fade, const GameplayCallback* cb) {
    // A null callback adds no waiter and drops none: a change that is not
    // waited for still lets the earlier ones hear the end.
    Remember(cb);
    TransformManager* manager = TransformManager::Instance();
    if (manager) manager->RemoveTarget(&mTransform);
    if (!fade || !manager) {
        mTransform.SetAlpha(0.0f);
        mFlags &= uint8_t(~(kActive | kEnabled));
        Unload();
        mDeferredPending = true;
        mBitmap->CutWaits();
        return;
    }
    // The callbacks now wait for the fade, not for an earlier change's
    // deferred answer.
    mDeferredPending = false;
    manager->Add(&mTransform, AlphaStep(mFadeTime, 0.0f, kCurrentValue, 3),
                 new TM_CallBack{this, &GameplayLayer::OnHideFinished});
}

void GameplayLayer::OnHideFinished(void* owner, TM_Transform*, int) {
    GameplayLayer* self = static_cast<GameplayLayer*>(owner);
    self->mFlags &= uint8_t(~(kActive | kEnabled));
    self->Unload();
    self->mDeferredPending = true;
    self->mBitmap->CutWaits();
}

void GameplayLayer::GetImageNames(std::vector<str>& out) {
    out.clear();
    mBitmap->GetImageNames(out);
}

void GameplayLayer::GetAnimationNames(std::vector<str>& out) {
    out.clear();
    mBitmap->GetAnimationNames(out);
}

void GameplayLayer::Load() {
    mBitmap->Load();
}

void GameplayLayer::Reload() {
    mBitmap->Load();
}

void GameplayLayer::Unload() {
    mBitmap->Unload();
}

std::shared_ptr<VO50::TTexture> GameplayLayer::GetTexture() {
    return mBitmap->GetSprite().GetAnimatedTexture();
}

std::shared_ptr<VO50::TTexture> GameplayLayer::GetTexture2() {
    return mBitmap->GetSprite().GetAnimatedTexture();
}

TDrawSpec GameplayLayer::GetWorldTransform() const {
    TDrawSpec r = mSpec;
    if (mParent) {
        TDrawSpec under;
        r.Compose(under, mParent->GetWorldTransform());
        r = under;
    }
    const TDrawSpec& sprite = mBitmap->GetSprite().spec;
    TDrawSpec over;
    r.Compose(over, sprite);
    over.origin = sprite.origin;
    over.flags = sprite.flags;
    return over;
}

}  // namespace zvlib
