/*
 * Carries a hidden item from its place in the scene to its inventory object as a chain of tweens
 * on one transform, built over the sprite's own draw spec. Found starts the turn, OnFoundDone the
 * flight, and FadeAway reports the arrival and starts the last fade, after which OnFadedAway
 * switches the item off and drops its texture. The flags choose what is drawn at each stage:
 * kPlaced lets the scene frame show, kCollecting the flying copy. One sprite serves drawing,
 * bounds and hit tests, so each of them sets the frame it needs.
 */
#include "lib/adventure/GameplayItem.h"
#include "lib/frame/Numbers.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/AssetNames.h"
#include "core/foundation/Log.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TAnimatedSprite.h"
#include "core/render/TAnimatedTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/adventure/AdventureTables.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ParticleSystem.h"

namespace zvlib {

namespace {

// Drops the fraction and clamps before the cast, since converting a double outside the range of
// uint32_t is undefined. 250.9 gives 250 and 5e9 gives 4294967295; negative numbers, NaN and
// infinity give 0.
uint32_t ItemMs(double v) {
    if (!std::isfinite(v) || v <= 0.0) return 0;
    return uint32_t(std::min(std::trunc(v), 4294967295.0));
}

TransformManager* ItemTransforms() {
    return TransformManager::Instance();
}

}  // namespace

// The transform takes the address of the sprite's spec, so mSprite has to stay declared before
// mTransform: members are initialised in declaration order.
GameplayItem::GameplayItem(const VO50::TLuaTable& own, const VO50::TLuaTable& kind, int32_t kindValue)
    : GameplayEntity(own, kindValue),
      mSprite(VO50::TAnimatedSprite::Create(0)),
      mTransform(std::make_unique<TM_Transform2D>(&mSprite->spec)) {
    mInventory = own.GetString("inventory", str());
    mImage = own.GetString("image", str());
    mRotateFound = float(kind.GetNumber("rotatefound", 0.0));
    mDistanceArc = float(kind.GetNumber("distancearc", 0.0));
    mPeakArc = float(kind.GetNumber("peakarc", 0.0));
    mFoundScale = float(kind.GetNumber("foundscale", 0.0));
    mFoundAlpha = float(kind.GetNumber("foundalpha", 0.0));
    mTimeFound = ItemMs(kind.GetNumber("timefound", 0.0));
    mTimeVisible = ItemMs(kind.GetNumber("timevisible", 0.0));
    mTimeToInventory = ItemMs(kind.GetNumber("timetoinventory", 0.0));
    mTimeFadeAway = ItemMs(kind.GetNumber("timefadeaway", 0.0));
    mParticles = std::make_shared<ParticleSystem>(kind.GetString("particles", str()), nullptr, false);
    mParticleSplash =
        std::make_shared<ParticleSystem>(kind.GetString("particlesplash", str()), nullptr, false);
    // The two components are x and y; Update refills them from the transform so that both effects
    // follow the item.
    mParticles->AddVector("dLocus", 2);
    mParticleSplash->AddVector("dLocus", 2);
    std::unique_ptr<VO50::TLuaTable> parts(own.GetTable("inventoryparts"));
    if (!parts) {
        // Returning here leaves the item without its position and without kPlaced, so Draw skips
        // it.
        ReportError(str::Format("No inventoryparts table for item %s.", mName.CStr()), "gameplayitem", 43,
                    true);
        return;
    }
    // Lua sequences count from 1, hence the inclusive upper bound.
    for (int i = 1; i <= parts->Length(); ++i) mInventoryParts.push_back(parts->GetIntAt(i, 0));
    mTransform->SetX(float(own.GetNumber("x", 0.0)));
    mTransform->SetY(float(own.GetNumber("y", 0.0)));
    mFlags |= kPlaced;
}

// Tweens are registered under the raw transform pointer and their callbacks carry this item, so
// they must go while both still exist; members are destroyed only after this body.
GameplayItem::~GameplayItem() {
    if (TransformManager* m = ItemTransforms()) m->RemoveTarget(mTransform.get());
}

void GameplayItem::Update(uint32_t dtMs) {
    for (ParticleSystem* p : {mParticles.get(), mParticleSplash.get()}) {
        p->SetVectorComponent("dLocus", 0, mTransform->GetX());
        p->SetVectorComponent("dLocus", 1, mTransform->GetY());
        const auto system = p->GetSystem();
        if (!system) continue;
        // Capped because the particle system takes a signed int: a larger unsigned step could turn
        // negative.
        system->Update(int(std::min<uint32_t>(dtMs, 0x7fffffff)));
        // Died out: it stops for good.
        if (system->GetParticleCount() == 0 && p->GetScriptNumber("gActive") == 0.0) p->ReleaseSystem();
    }
    RunDeferred();
}

// Draws with an alpha of the caller's choosing and then puts the transform's value back, because
// the spec belongs to the tween too. Without that, a doubled highlight alpha would leak into the
// running fade.
void GameplayItem::DrawFrameAt(int frame, const TDrawSpec& parentSpec, float alpha) {
    const float a = mTransform->GetAlpha();
    mSprite->spec.alpha = alpha;
    mSprite->SetFrame(frame);
    mSprite->Draw(parentSpec, -1);
    mSprite->spec.alpha = a;
}

// While highlighted the scene frame stays opaque for the first half of the fade and goes in the
// second: alpha 0.75 draws at 1, alpha 0.25 at 0.5. PostDraw does the reverse with the copy.
void GameplayItem::Draw(const TDrawSpec& parentSpec) {
    if (!HasFlag(kEnabled) || !HasFlag(kPlaced)) return;
    const float a = mTransform->GetAlpha();
    DrawFrameAt(0, parentSpec, HasFlag(kHighlighted) ? std::min(1.0f, 2.0f * a) : a);
}

void GameplayItem::PostDraw(const TDrawSpec& parentSpec) {
    // Drawn before the flag test and with a default spec: the effects take their place from
    // dLocus, and leftover particles may outlive the item's enabled state.
    for (const auto& p : {mParticles, mParticleSplash})
        if (const auto system = p->GetSystem()) system->Draw(TDrawSpec());
    if (!HasFlag(kEnabled) || !HasFlag(kCollecting)) return;
    const float a = mTransform->GetAlpha();
    // The copy comes in while alpha falls from 1 to 0.5, then stays opaque: 0.75 draws it at 0.5,
    // 0.25 at 1. Together with Draw, one of the two frames is fully opaque throughout the turn.
    DrawFrameAt(1, parentSpec, HasFlag(kHighlighted) ? (a < 0.5f ? 1.0f : 2.0f * (1.0f - a)) : a);
}

// Needs neither kPlaced nor kCollecting, and uses the plain alpha without the highlight curve.
void GameplayItem::DrawCollected(const TDrawSpec& parentSpec) {
    if (HasFlag(kEnabled)) DrawFrameAt(1, parentSpec, mTransform->GetAlpha());
}

void GameplayItem::Pause() {
    if (TransformManager* m = ItemTransforms()) m->Pause(mTransform.get());
}

void GameplayItem::Resume() {
    if (TransformManager* m = ItemTransforms()) m->Resume(mTransform.get());
}

TRect GameplayItem::GetBounds(const TDrawSpec& parentSpec) {
    if (mPictureFailed) return GetStandInBox(parentSpec);
    // Where the scene's frame is drawn: round its registration point, as
    // the sprite places it, not from its place down and right.
    if (mSprite->GetAnimatedTexture()) {
        // The frame is switched just for the measurement and restored, so asking for bounds has no
        // effect on what the sprite shows.
        const int shown = mSprite->GetFrame();
        mSprite->SetFrame(0);
        TRect r;
        mSprite->GetBoundingRect(r, parentSpec, -1);
        mSprite->SetFrame(shown);
        return r;
    }
    // With no texture there is no size to report: the result is an empty rectangle at the item's
    // place.
    TDrawSpec s;
    mSprite->spec.Compose(s, parentSpec);
    const int left = int(s.matrix.m[2][0] - s.origin.x);
    const int top = int(s.matrix.m[2][1] - s.origin.y);
    return TRect(left, top, left, top);
}

// Reads one byte, which replaces all flags. kComplete is tested first, so a record with both
// kComplete and kEnabled comes back switched off.
void GameplayItem::LoadState(const uint8_t* bytes) {
    mFlags = bytes[0];
    if (HasFlag(kComplete)) {
        Disable(false, nullptr);
        Deactivate(false, nullptr);
    } else if (HasFlag(kEnabled)) {
        Activate(false, nullptr);
    }
}

void GameplayItem::Activate(bool fade, const GameplayCallback* cb) {
    // Set before Reload, because Load returns at once for an item that is not enabled.
    mFlags |= kActive | kEnabled;
    RememberIfSet(cb);
    Reload();
    TransformManager* m = ItemTransforms();
    if (!fade || !m) return;
    // The tween starts from the current value, so alpha has to be 0 before it is added; otherwise
    // there would be nothing to fade in.
    mTransform->SetAlpha(0.0f);
    TM_Step* step = new TM_Step;
    step->Add(new TM_Alpha(mTimeVisible, 0, 1.0f, kCurrentValue, 3));
    m->Add(mTransform.get(), step, NewOwnTweenCallback());
}

void GameplayItem::Load() {
    if (!HasFlag(kEnabled)) return;
    std::shared_ptr<VO50::TAnimatedTexture> texture = VO50::TAnimatedTexture::Get(mImage, true);
    mSprite->SetTexture(texture);
    // Without its picture the item cannot be seen; it is still found by a
    // click on its place (a hint shows where), so the player is not stuck.
    // The failed picture is remembered by its texture, not loaded again.
    mPictureFailed = mImage.IsNotEmpty() && (!texture || texture->GetState() == VO50::TAsset::kFailed);
    // The place's check may have said it, naming its file and key.
    if (mPictureFailed && !mMissingImageSaid && !VO50::IsAssetReported(mImage)) {
        mMissingImageSaid = true;
        const TRect box = GetStandInBox(TDrawSpec());
        VO50::WriteLog(
            str::Format("Item %s: its picture %s %s; it is not drawn, and a click in %d x %d at (%d, "
                        "%d) finds it",
                        mName.CStr(), mImage.CStr(), texture ? "cannot be loaded" : "is missing",
                        box.right - box.left, box.bottom - box.top, box.left, box.top));
    }
}

// Works even when the picture failed, since a texture object may still supply frame 2's rectangle.
// Floor, unlike a cast, rounds negative places down, -0.5 to -1, matching the rounding of the
// pointer in HitTest.
TRect GameplayItem::GetStandInBox(const TDrawSpec& parentSpec) const {
    TDrawSpec s;
    mSprite->spec.Compose(s, parentSpec);
    const int x = int(std::floor(s.matrix.m[2][0])), y = int(std::floor(s.matrix.m[2][1]));
    const auto texture = mSprite->GetAnimatedTexture();
    return FrameBoxAt(texture ? texture->GetFrameRect(2) : TRect(0, 0, 0, 0), x, y);
}

// Uses the item's own position with no parent transform, unlike GetStandInBox.
TRect GameplayItem::GetHitBox(const TRect& frame) const {
    return FrameBoxAt(frame, int(std::floor(mTransform->GetX())), int(std::floor(mTransform->GetY())));
}

// Moves a rectangle given relative to the registration point to (x, y). At (100, 50), the frame
// (-10, -20, 30, 40) becomes (90, 30, 130, 90), and an empty one becomes the 64-pixel square (68,
// 18, 132, 82).
TRect GameplayItem::FrameBoxAt(TRect frame, int x, int y) {
    if (frame.right <= frame.left || frame.bottom <= frame.top)
        frame = TRect(-kStandInSize / 2, -kStandInSize / 2, kStandInSize / 2, kStandInSize / 2);
    return TRect(x + frame.left, y + frame.top, x + frame.right, y + frame.bottom);
}

void GameplayItem::Reload() {
    Load();
}

void GameplayItem::Unload() {
    if (HasFlag(kComplete)) mSprite->SetTexture(nullptr);
}

// Right and bottom edges are outside the box, so touching boxes never both claim a point. The
// sprite is left on frame 2, which is harmless to drawing because DrawFrameAt sets its own frame.
bool GameplayItem::HitTest(const TDrawSpec& parentSpec, const TVec2& point) {
    if (mPictureFailed) {
        const TRect box = GetStandInBox(parentSpec);
        const int x = int(std::floor(point.x)), y = int(std::floor(point.y));
        return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
    }
    mSprite->SetFrame(2);
    TRect r;
    mSprite->GetBoundingRect(r, parentSpec, -1);
    const int x = int(std::floor(point.x)), y = int(std::floor(point.y));
    // The rectangle rejects most misses before the pixel test is asked.
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return false;
    return mSprite->HitTest(x, y, parentSpec, 1, -1);
}

std::shared_ptr<VO50::TAnimatedTexture> GameplayItem::GetAnimatedTexture() const {
    return mSprite->GetAnimatedTexture();
}

void GameplayItem::StartParticles() {
    for (const auto& p : {mParticles, mParticleSplash}) {
        p->Build(true);
        p->SetScriptNumber("gActive", 1.0);
    }
}

// Only tells the scripts to stop emitting; particles already in flight live on until Update finds
// none left and releases the system.
void GameplayItem::StopParticles() {
    for (const auto& p : {mParticles, mParticleSplash})
        if (p->GetSystem()) p->SetScriptNumber("gActive", 0.0);
}

// The destination is borrowed and read again when the turn ends, so it must live until then. It
// may be null.
void GameplayItem::Found(const GameplayCallback* cb, GameplayInventory* destination) {
    mFlags |= kHighlighted | kCollecting;
    Remember(cb);
    mDestination = destination;
    if (TransformManager* m = ItemTransforms()) {
        // Removes a fade-in that may still be running, which would otherwise work on the same
        // alpha as the new tween.
        m->RemoveTarget(mTransform.get());
        TM_Step* step = new TM_Step;
        step->Add(new TM_Rotate(mTimeFound, true, mRotateFound, kCurrentValue, 0, 3));
        step->Add(new TM_Alpha(mTimeFound, 0, 0.0f, 1.0f, 3));
        m->Add(mTransform.get(), step, nullptr, new TM_CallBack{this, &GameplayItem::OnFoundDone});
    }
    StartParticles();
}

void GameplayItem::OnFoundDone(void* p, TM_Transform*, int) {
    auto* self = static_cast<GameplayItem*>(p);
    // Asked for only now, after the turn, so the flight aims at where the inventory object is at
    // take-off. Without a destination the item rises by the arc and returns to its place.
    const TVec2 target = self->mDestination ? self->mDestination->GetTargetPoint()
                                            : TVec2(self->mTransform->GetX(), self->mTransform->GetY());
    const TVec2 delta(target.x - self->mSprite->spec.matrix.m[2][0],
                      target.y - self->mSprite->spec.matrix.m[2][1]);
    // Clearing kPlaced ends the scene frame. The turn left alpha at 0, which the highlight curve
    // drew as opaque; with kHighlighted gone, alpha must be 1 for the copy to look the same.
    self->mFlags &= uint8_t(~(kHighlighted | kPlaced));
    self->mTransform->SetAlpha(1.0f);
    const uint32_t t = self->mTimeToInventory;
    // The shrinking and fading wait d and then run for h, ending with the flight even for odd
    // times: t = 1001 gives h = 500 and d = 501.
    const uint32_t h = t / 2, d = t - h;
    TM_Step* step = new TM_Step;
    // The two moves run together and add up to delta: for delta (200, 300) and an arc of 50 they
    // are (200, -50) and (0, 350). Their differing last argument bends the path; with equal
    // progress it would be a straight line.
    step->Add(new TM_Move(t, false, TVec2(0.0f, 0.0f), TVec2(delta.x, -self->mDistanceArc), 0, 0));
    step->Add(new TM_Move(t, false, TVec2(0.0f, 0.0f), TVec2(0.0f, delta.y + self->mDistanceArc), 0, 1));
    step->Add(new TM_Alpha(h, d, self->mFoundAlpha, kCurrentValue, 0));
    step->Add(new TM_Scale(h, self->mFoundScale, kCurrentValue, d, 0));
    if (TransformManager* m = ItemTransforms())
        m->Add(self->mTransform.get(), step, nullptr, new TM_CallBack{self, &GameplayItem::OnFlightDone});
    else
        delete step;
}

void GameplayItem::OnFlightDone(void* p, TM_Transform*, int) {
    static_cast<GameplayItem*>(p)->FadeAway();
}

void GameplayItem::FadeAway() {
    // Set before the callbacks fire, so that whatever they trigger, a save included, already sees
    // the item as found. The callbacks report arrival and do not wait for the fade below.
    mFlags |= kComplete;
    mDeferredPending = false;
    FireCallbacks();
    StopParticles();
    if (TransformManager* m = ItemTransforms()) {
        TM_Step* step = new TM_Step;
        step->Add(new TM_Alpha(mTimeFadeAway, 0, 0.0f, kCurrentValue, 3));
        m->Add(mTransform.get(), step, nullptr, new TM_CallBack{this, &GameplayItem::OnFadedAway});
    }
}

void GameplayItem::OnFadedAway(void* p, TM_Transform*, int) {
    auto* self = static_cast<GameplayItem*>(p);
    // Clearing kEnabled ends the drawing of the copy, as kCollecting is still set. kComplete has
    // to be set when Unload runs, or the texture would stay.
    self->mFlags &= uint8_t(~(kActive | kEnabled));
    self->mFlags |= kComplete;
    self->Unload();
}

}  // namespace zvlib
