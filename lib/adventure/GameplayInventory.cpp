/*
 * Runs one inventory object through its life: it is read from a script table, shown by a fade,
 * moved, held, used or put down by tweens, and drawn according to its flag bits. The tween
 * transforms write straight into the draw specs of the sprites, so the drawing code just reads
 * whatever the tweens have reached. Tweens whose end matters finish in a static function that gets
 * the object back as a void pointer, changes flags and fires the waiting callbacks. Update must
 * run each frame for pointer following, particles and the hover glow. Textures come later than the
 * object itself, and a failed load can be tried again.
 */
#include "lib/adventure/GameplayInventory.h"
#include "lib/frame/Numbers.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/AssetNames.h"
#include "core/foundation/Log.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TEffect.h"
#include "core/render/TRenderer.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/adventure/SceneState.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TransformManager.h"
#include "lib/frame/WindowManager.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/ProgressBar.h"
#include "lib/widgets/Settings.h"

namespace zvlib {

using VO50::TLuaTable;

namespace {

bool SettingsPointer(TVec2& out) {
    const Settings* settings = Settings::Instance();
    if (!settings) return false;
    out = TVec2(float(settings->mouseX), float(settings->mouseY));
    return true;
}

PointerPositionSource gPointer = &SettingsPointer;

// Turns a script number into milliseconds. Converting a negative, non-finite or too large double
// to uint32_t is undefined, so those are caught first: 250.9 gives 250, -5 gives 0, and 5e9 gives
// 4294967295.
uint32_t Ms(double v) {
    if (!std::isfinite(v) || v <= 0.0) return 0;
    return uint32_t(std::min(std::trunc(v), 4294967295.0));
}

TransformManager* Manager() {
    return TransformManager::Instance();
}

// The record carries a raw pointer to the object, so a sequence that holds one must not outlive
// it; the destructor sees to that.
TM_CallBack* End(GameplayInventory* self, void (*f)(void*, TM_Transform*, int)) {
    return new TM_CallBack{self, f};
}

// The translation sits in the third row of the matrix; scale and rotation are left out.
TVec2 Position(const TDrawSpec& s) {
    return TVec2(s.matrix.m[2][0], s.matrix.m[2][1]);
}

}  // namespace

void SetInventoryPointerSource(PointerPositionSource source) {
    gPointer = source ? source : &SettingsPointer;
}

GameplayInventory::GameplayInventory(const str& name) : mName(name) {
    Init();
}

// The table is read before Init, because Init places the transforms from the strip position and
// rollover start offset and adds its vectors to the particle effect that ReadTable creates.
GameplayInventory::GameplayInventory(const TLuaTable& table) {
    ReadTable(table);
    Init();
    if (!FitsStateString(mName))
        WriteLog(str::Format(
            "Inventory name %s is longer than 255 bytes: it cannot be saved in an area's hold slot",
            mName.CStr()));
    ReportRecordFit();
}

void GameplayInventory::ReadTable(const TLuaTable& t) {
    mCanBePlacedInHud = t.GetBool("canbeplacedinhud", true);
    mName = t.GetString("name", str());
    mActualName = t.GetString("actualname", str());
    mEvent = t.GetString("event", str());
    mImage = t.GetString("image", str());
    mImageMask = t.GetString("imagemask", str());
    mHomeScene = t.GetString("homescene", str());
    mSceneLayer = t.GetString("scenelayer", str());
    mAnimation = t.GetString("animation", str());
    mStripPosition = TVec2(float(t.GetNumber("x", 0.0)), float(t.GetNumber("y", 0.0)));
    mParticles = std::make_shared<ParticleSystem>(t.GetString("particles", str()), nullptr, false);
    const int32_t parts = t.GetInt("partcount", 0);
    // The count is kept in a byte: 300 becomes 255 and -1 becomes 0, and the mismatch is logged
    // below.
    mPartCount = uint8_t(std::clamp(parts, 0, 255));
    if (parts != int32_t(mPartCount))
        WriteLog(str::Format("Inventory %s: partcount %d does not fit 0..255; %d parts", mName.CStr(),
                             int(parts), int(mPartCount)));
    // With a count of 0 the list stays empty, which CreateTextures takes as the cue to count the
    // parts from the picture's frames.
    mPartsFound.assign(mPartCount, false);
    mMinWidth = t.GetInt("minwidth", 0);
    mTimeToUse = Ms(t.GetNumber("timetouse", 0.0));
    mScaleToScene = float(t.GetNumber("scaletoscene", 0.0));
    mTimeUnequip = Ms(t.GetNumber("timeunequip", 0.0));
    mTimeEquip = Ms(t.GetNumber("timeequip", 0.0));
    mScaleEquip = float(t.GetNumber("scaleequip", 0.0));
    mTimeVisible = Ms(t.GetNumber("timevisible", 0.0));
    mTimeFadePart = Ms(t.GetNumber("timefadepart", 0.0));
    mTimeToMove = Ms(t.GetNumber("timetomove", 0.0));
    mSilhouetteAlpha = float(t.GetNumber("silhouettealpha", 0.0));
    mTimeRolloverGlow = Ms(t.GetNumber("timerolloverglow", 0.0));
    mTimeRolloverOffset = Ms(t.GetNumber("timerolloveroffset", 0.0));
    mRolloverOffset =
        TVec2(float(t.GetNumber("offsetrolloverx", 0.0)), float(t.GetNumber("offsetrollovery", 0.0)));
    mRolloverStartOffset = TVec2(float(t.GetNumber("offsetrolloverstartx", 0.0)),
                                 float(t.GetNumber("offsetrolloverstarty", 0.0)));
    mOffsetAlpha = float(t.GetNumber("offsetalpha", 0.0));
    mHilightCount = t.GetInt("hilightcount", 0);
    mHilightTime = Ms(t.GetNumber("hilighttime", 0.0));
    mHilightAlpha = float(t.GetNumber("hilightalpha", 0.0));
    mProgressBarTooltip = t.GetString("progressbaritemtooltip", str());
}

// Each transform is bound to the address of a spec, so a sprite has to exist before its transform
// is made and must not be replaced afterwards.
void GameplayInventory::Init() {
    mPartFadeTransform = std::make_unique<TM_Transform2D>(&mPartFadeSpec);
    mGlowSprite = VO50::TSprite::Create(0);
    mGlowTransform = std::make_unique<TM_Transform2D>(&mGlowSprite->spec);
    mHiliteTransform = std::make_unique<TM_Transform2D>(&mHiliteSpec);
    mImageSprite = VO50::TAnimatedSprite::Create(0);
    mTransform = std::make_unique<TM_Transform2D>(&mImageSprite->spec);
    mMaskSprite = MaskCollisionSprite::Create();
    // An object made from a bare name has no particle effect.
    if (mParticles) {
        mParticles->AddVector("dLocus", 2);
        mParticles->AddVector("dSize", 2);
    }
    mMaskSprite->spec.flags |= VO50::kDrawOrigin;
    mGlowSprite->spec.flags |= VO50::kDrawOrigin;
    // The glow rests at the start offset, fully transparent, so the first hover tween rises from
    // there.
    mGlowTransform->SetX(mRolloverStartOffset.x);
    mGlowTransform->SetY(mRolloverStartOffset.y);
    mGlowTransform->SetAlpha(0.0f);
    mTransform->SetX(mStripPosition.x);
    mTransform->SetY(mStripPosition.y);
    mHiliteTransform->SetAlpha(0.0f);
}

GameplayInventory::~GameplayInventory() {
    // Tweens under way point at these transforms and, through their end records, at this object.
    // They are removed here, while the members still exist.
    if (TransformManager* m = Manager()) {
        m->RemoveTarget(mTransform.get());
        m->RemoveTarget(mPartFadeTransform.get());
        m->RemoveTarget(mGlowTransform.get());
        m->RemoveTarget(mHiliteTransform.get());
    }
}

// Each entry leaves the list before it is fired, and the front is read afresh every round, so a
// callback may itself call MoveTo or ForgetCallback without upsetting the loop.
void GameplayInventory::CallHandedOn() {
    while (!mHandedOn.empty()) {
        const GameplayCallback* cb = mHandedOn.front();
        mHandedOn.erase(mHandedOn.begin());
        cb->Fire(0);
    }
}

// Answers owed from replaced moves go out first, then the current one. The slot is emptied before
// the call, so a callback that starts another tween can store a new callback there and keep it.
void GameplayInventory::CallPrimary() {
    CallHandedOn();
    if (const GameplayCallback* cb = mPrimaryCallback) {
        mPrimaryCallback = nullptr;
        cb->Fire(0);
    }
}

void GameplayInventory::CallSecondary() {
    CallHandedOn();
    if (const GameplayCallback* cb = mSecondaryCallback) {
        mSecondaryCallback = nullptr;
        cb->Fire(0);
    }
}

// --- textures -------------------------------------------------------------------

void GameplayInventory::LoadImages() {
    mImagesWanted = true;
    // The texture on the sprite is the sign of a finished load, so repeated calls cost nothing.
    if (mImageSprite->GetTexture()) return;
    if (!CreateTextures())
        if (WindowManager* heartbeat = WindowManager::Instance()) heartbeat->RequestTextureRefresh();
}

bool GameplayInventory::CreateTextures() {
    // A refresh must not bring back pictures that OnFadedOut has released or that were never asked
    // for; that counts as success, so no retry follows.
    if (!mImagesWanted) return true;
    std::shared_ptr<VO50::TAnimatedTexture> image = VO50::TAnimatedTexture::Get(mImage, true);
    mImageSprite->SetTexture(image);
    std::shared_ptr<VO50::TTexture> hilite;
    // A mask without a file is not asked of the loader at every retry: this
    // object's line says it.
    const str maskName = mImage + mImageMask;
    // A mask that is already loaded is accepted without looking for its file.
    const bool maskThere =
        image && (VO50::TTexture::Find(maskName) || !VO50::ResolveImageFile(maskName, true).IsEmpty());
    const std::shared_ptr<VO50::TTexture> mask = maskThere ? VO50::TTexture::Get(maskName) : nullptr;
    if (!mask || !MaskCollisionSprite::CreateCollisionMaskWithHilite(
                     0, *mMaskSprite, hilite, VO50::TColor32(0xFFFFFFFFu), mask, image)) {
        // The picture is taken off again when the mask fails. Otherwise LoadImages would see a
        // texture, take the load for finished and never try again.
        mImageSprite->SetTexture(nullptr);
        // Said once until it is made: the play window tries again at every
        // texture refresh. A picture the place's check said is not said again.
        const str picture = !image ? mImage : maskName;
        if (!mTexturesFailureSaid && !VO50::IsAssetReported(picture)) {
            const str what = !image ? str::Format("its picture %s is missing", mImage.CStr())
                             : !mask
                                 ? str::Format("its mask %s (image .. imagemask) is missing", maskName.CStr())
                                 : str::Format("its picture %s and its mask %s make no mask", mImage.CStr(),
                                               maskName.CStr());
            ReportError(str::Format("CreateCollisionMaskAndHilite failed. Inventory %s: %s; it shows nothing "
                                    "in the strip and cannot be taken from it",
                                    mName.CStr(), what.CStr()),
                        "gameplayinventory", 645, false);
        }
        // Set even when the report was skipped, so later retries stay silent until a load succeeds
        // and clears it.
        mTexturesFailureSaid = true;
        return false;
    }
    mTexturesFailureSaid = false;
    mGlowSprite->SetTexture(hilite);
    // The glow turns and scales about its centre, floored to whole pixels: a width of 51 gives an
    // origin of 25.
    if (hilite)
        mGlowSprite->spec.origin = TVec2(std::floor(float(hilite->GetWidth()) * 0.5f),
                                         std::floor(float(hilite->GetHeight()) * 0.5f));
    int rx = 0, ry = 0;
    image->GetRegistrationPoint(&rx, &ry);
    mMaskSprite->spec.origin = TVec2(float(rx), float(ry));
    // CreateProgressBar reads this size once, so the bar is placed by the size the transform has
    // at that moment.
    mTransform->width = image->GetWidth();
    mTransform->height = image->GetHeight();
    if (mParticles) {
        mParticles->SetVectorComponent("dSize", 0, float(image->GetWidth()) * 0.5f);
        mParticles->SetVectorComponent("dSize", 1, float(image->GetHeight()) * 0.5f);
    }
    // Without a stated partcount, the frames after the first two are the parts: 6 frames give 4
    // parts. mPartCount itself stays 0, so the progress bar does not count them.
    if (mPartsFound.empty()) {
        // An image of fewer than two frames has no parts.
        const int parts = std::max(image->GetFrameCount() - 2, 0);
        mPartsFound.assign(size_t(parts), false);
        mPartsFromPicture = true;
        ReportRecordFit();
    }
    return true;
}

// --- update and drawing ---------------------------------------------------------

void GameplayInventory::FollowTo(const TVec2& point) {
    // Both bits are required; testing for either one would let an object resting in the strip jump
    // to the pointer, since kFollowsPointer is set from the start.
    if ((mFlags & (kHeld | kFollowsPointer)) != (kHeld | kFollowsPointer)) return;
    mTransform->SetX(point.x);
    mTransform->SetY(point.y);
}

void GameplayInventory::Update(uint32_t elapsedMs) {
    TVec2 p;
    if (gPointer(p)) FollowTo(p);
    if (mParticles && mParticles->GetSystem()) {
        if (mFlags & kMoving) {
            mParticles->SetVectorComponent("dLocus", 0, mTransform->GetX());
            mParticles->SetVectorComponent("dLocus", 1, mTransform->GetY());
        }
        const auto system = mParticles->GetSystem();
        // The particle system takes a signed int, so the elapsed time is capped to keep it from
        // turning negative.
        system->Update(int(std::min<uint32_t>(elapsedMs, 0x7fffffff)));
        // The system is released only when its script is inactive and the last particle is gone,
        // so an effect that was stopped dies out instead of vanishing.
        if (system->GetParticleCount() == 0 && mParticles->GetScriptNumber("gActive") == 0.0)
            mParticles->ReleaseSystem();
    }
    TransformManager* m = Manager();
    // A tween starts only when the hover state changes. Both instructions begin at the current
    // values, so a glow that is half raised when the pointer leaves sinks from there without a
    // jump.
    if (m && mHoverRequest != mGlowRaised) {
        m->RemoveTarget(mGlowTransform.get());
        const TVec2 to = mHoverRequest ? mRolloverOffset : mRolloverStartOffset;
        TM_Step* step = new TM_Step;
        step->Add(new TM_Move(mTimeRolloverOffset, true, TVec2(kCurrentValue, kCurrentValue), to, 0, 3));
        step->Add(new TM_Alpha(mTimeRolloverGlow, 0, mHoverRequest ? 1.0f : 0.0f, kCurrentValue, 3));
        m->Add(mGlowTransform.get(), step);
        mGlowRaised = mHoverRequest;
    }
    // The request lasts for one update: RequestHover has to be called again before each Update, or
    // the glow sinks.
    mHoverRequest = false;
}

void GameplayInventory::DrawFrame(int frame, const TDrawSpec& spec) {
    mImageSprite->SetFrame(frame);
    mImageSprite->Draw(spec, -1);
}

void GameplayInventory::DrawBlack(const TDrawSpec& spec, float alpha) {
    // The same sprite draws every frame of the object and its alpha is also driven by mTransform,
    // so colour and alpha are saved here and put back below.
    const VO50::TColor color = mImageSprite->spec.color;
    const float a = mImageSprite->spec.alpha;
    mImageSprite->spec.color = VO50::TColor(0.0f, 0.0f, 0.0f, 1.0f);
    mImageSprite->spec.alpha = alpha;
    DrawFrame(1, spec);
    mImageSprite->spec.color = color;
    mImageSprite->spec.alpha = a;
}

void GameplayInventory::DrawParts(const TDrawSpec& spec) {
    const float a = mImageSprite->spec.alpha;
    // Counts down so that part 1 is drawn last and lies on top. Index 0 is part 1 and uses image
    // frame 2; with three parts the frames come as 4, 3, 2.
    for (size_t i = mPartsFound.size(); i-- > 0;) {
        if (!mPartsFound[i]) continue;
        const bool fading = std::find(mFadingParts.begin(), mFadingParts.end(), int(i)) != mFadingParts.end();
        // Parts still fading in share one alpha, which replaces the picture's own for that draw.
        mImageSprite->spec.alpha = fading ? mPartFadeSpec.alpha : a;
        DrawFrame(int(i) + 2, spec);
    }
    mImageSprite->spec.alpha = a;
}

// Takes only the position of the glow, not its alpha or scale, so the picture lifts along with the
// glow on hover but keeps its own look.
TDrawSpec GameplayInventory::RaisedSpec(const TDrawSpec& parentSpec) const {
    const TDrawSpec raised(Position(mGlowSprite->spec), 1.0f, 1.0f, 0);
    TDrawSpec out;
    raised.Compose(out, parentSpec);
    return out;
}

// Drawn before the raised picture: the glow goes lowest, then the shadow at the unraised place, so
// the gap between shadow and picture grows as the object lifts.
void GameplayInventory::DrawGlowAndShadow(const TDrawSpec& parentSpec) {
    TDrawSpec glowParent;
    mImageSprite->spec.Compose(glowParent, parentSpec);
    mGlowSprite->Draw(glowParent, -1);
    DrawBlack(parentSpec, mImageSprite->spec.alpha * mOffsetAlpha);
}

void GameplayInventory::Draw(const TDrawSpec& parentSpec) {
    if (!(mFlags & kVisible)) return;
    if (mLiftedDrawing) {
        DrawGlowAndShadow(parentSpec);
        const TDrawSpec raised = RaisedSpec(parentSpec);
        DrawIcon(raised);
        DrawBlack(raised, mImageSprite->spec.alpha * mSilhouetteAlpha);
        DrawParts(raised);
        DrawProgressBar(parentSpec);
        return;
    }
    // Held or placed comes before complete, so a finished object on the pointer is drawn without
    // glow and shadow.
    if (mFlags & (kHeld | kPlacedInScene)) {
        DrawFrame(1, parentSpec);
        if (mHiliteSpec.alpha > 0.0f) {
            TDrawSpec hilite;
            mHiliteSpec.Compose(hilite, parentSpec);
            VO50::TRenderer* renderer = VO50::TRenderer::Peek();
            const auto effect = renderer ? renderer->Get2dEffect() : nullptr;
            // The blend mode belongs to the shared renderer and is set back to 0 after this draw,
            // or whatever is drawn next would inherit it.
            if (effect) effect->SetBlendMode(2);
            DrawFrame(1, hilite);
            if (effect) effect->SetBlendMode(0);
        }
    } else if (mFlags & kComplete) {
        DrawGlowAndShadow(parentSpec);
        DrawFrame(1, RaisedSpec(parentSpec));
    } else {
        // Unfinished object: the base picture, over it the silhouette of the whole, and on top the
        // parts found so far.
        DrawFrame(0, parentSpec);
        DrawBlack(parentSpec, mImageSprite->spec.alpha * mSilhouetteAlpha);
        DrawParts(parentSpec);
    }
    DrawParticles(parentSpec);
    DrawProgressBar(parentSpec);
}

void GameplayInventory::DrawIcon(const TDrawSpec& spec) {
    DrawFrame(0, spec);
}

void GameplayInventory::DrawProgressBar(const TDrawSpec& parentSpec) {
    if (!mProgressBar || (mFlags & (kHeld | kComplete | kPlacedInScene))) return;
    TDrawSpec s;
    // Composed with the picture's spec, so the bar goes where the picture goes.
    mImageSprite->spec.Compose(s, parentSpec);
    mProgressBar->Draw(s, false);
}

void GameplayInventory::DrawParticles(const TDrawSpec& parentSpec) {
    if (!mParticles || !mParticles->GetSystem()) return;
    // The emitter position reaches the script through dLocus in Update, so only the parent's
    // offset is passed on here.
    mParticles->GetSystem()->Draw(TDrawSpec(Position(parentSpec), 1.0f, 1.0f, 0));
}

void GameplayInventory::StartParticles() {
    if (!mParticles) return;
    mParticles->Build(true);
    mParticles->SetScriptNumber("gActive", 1.0);
}

void GameplayInventory::StopParticles() {
    // Only tells the script to stop; Update releases the system later.
    if (mParticles && mParticles->GetSystem()) mParticles->SetScriptNumber("gActive", 0.0);
}

void GameplayInventory::CreateProgressBar(const TLuaTable* table) {
    mProgressBar = std::make_shared<ProgressBar>(table);
    mProgressBar->parentWidth = float(mTransform->width);
    // The bar hangs below the picture: height 60, bary 4 and a gap of 2 put it at y 66. Without a
    // table bary counts as 0.
    mProgressBar->positionTransform->SetY(float(mTransform->height) +
                                          float(table ? table->GetNumber("bary", 0.0) : 0.0) +
                                          mProgressBar->barYGap);
    UpdateProgressBar();
}

void GameplayInventory::UpdateProgressBar() {
    if (!mProgressBar) return;
    // 3 of 4 parts give 0.75. An object without a stated partcount shows 0, which also avoids
    // dividing by zero.
    mProgressBar->SetPercentComplete(mPartCount ? float(mPartsCounted) / float(mPartCount) : 0.0f, 0);
}

bool GameplayInventory::HitTestProgressBar(const TVec2& point) {
    if (!mProgressBar) return false;
    TDrawSpec s;
    mImageSprite->spec.Compose(s, TDrawSpec());
    VO50::TRect r;
    mProgressBar->sprite->GetBoundingRect(r, s, -1);
    // The right and bottom edges are outside: a bar from 10 to 50 is hit at 49.5 but not at 50.
    return point.x >= float(r.left) && point.x < float(r.right) && point.y >= float(r.top) &&
           point.y < float(r.bottom);
}

// --- tweens ---------------------------------------------------------------------

void GameplayInventory::Equip() {
    mFlags |= kHeld;
    if (TransformManager* m = Manager()) {
        // Any earlier tween on the transform is dropped, since a move still running would pull the
        // object away from the pointer.
        m->RemoveTarget(mTransform.get());
        TM_Step* step = new TM_Step;
        step->Add(new TM_Scale(mTimeEquip, mScaleEquip));
        m->Add(mTransform.get(), step);
    }
}

// If the object is not held, nothing happens and cb is not called. The immediate way fires cb
// before returning; the animated way keeps the held bit until OnEquipDone.
void GameplayInventory::Unequip(const GameplayCallback* cb, bool immediate) {
    if (!(mFlags & kHeld)) return;
    TransformManager* m = Manager();
    if (immediate || !m) {
        mTransform->SetX(mStripPosition.x);
        mTransform->SetY(mStripPosition.y);
        mTransform->SetUniformScale(1.0f);
        mFlags &= uint8_t(~kHeld);
        if (cb) cb->Fire(0);
        return;
    }
    m->RemoveTarget(mTransform.get());
    mPrimaryCallback = cb;
    TM_Step* step = new TM_Step;
    step->Add(new TM_Move(mTimeUnequip, true, TVec2(kCurrentValue, kCurrentValue), mStripPosition, 0, 3));
    step->Add(new TM_Scale(mTimeUnequip, 1.0f));
    m->Add(mTransform.get(), step, End(this, &OnEquipDone));
}

void GameplayInventory::Use(const GameplayCallback* cb, const TVec2&) {
    mPrimaryCallback = cb;
    // Dropping the held bit makes FollowTo leave the object alone, so it fades where it was let
    // go.
    mFlags = uint8_t((mFlags & ~kHeld) | kUsedUp);
    if (TransformManager* m = Manager()) {
        m->RemoveTarget(mTransform.get());
        TM_Step* step = new TM_Step;
        step->Add(new TM_Alpha(mTimeToUse, 0, 0.0f));
        // The factor applies to the present scale: an object equipped at 0.5 with scaletoscene 0.8
        // shrinks to 0.4.
        step->Add(new TM_Scale(mTimeToUse, mTransform->GetScaleX() * mScaleToScene));
        m->Add(mTransform.get(), step, End(this, &OnUsed));
    }
}

void GameplayInventory::UseOnArea(const TVec2& point, float scale, uint32_t fadeMs,
                                  const GameplayCallback* cb) {
    mFlags |= kMoving;
    mPrimaryCallback = cb;
    // The target becomes the new strip position, so GetTargetPoint and Reset use it from now on.
    mStripPosition = point;
    if (TransformManager* m = Manager()) {
        TM_Step* step = new TM_Step;
        step->Add(new TM_Scale(mTimeToMove, scale));
        step->Add(new TM_Alpha(fadeMs, 0, 0.0f));
        step->Add(new TM_Move(mTimeToMove, true, TVec2(kCurrentValue, kCurrentValue), point, 0, 3));
        m->Add(mTransform.get(), step, End(this, &OnMoveDone));
    }
}

void GameplayInventory::MoveTo(const GameplayCallback* cb, const TVec2& point, uint32_t delayMs) {
    // The move under way is removed below and never ends: whoever waits on
    // its answer gets it at the end of this one instead.
    const GameplayCallback*& slot = mFadingIn ? mSecondaryCallback : mPrimaryCallback;
    // During the fade-in the primary slot belongs to ShowInHud, so moves answer through the
    // secondary one. Example outside a fade: a move with A is replaced by one with B, A goes on
    // the list, and at the end A fires, then B.
    if (cb && slot && slot != cb && std::find(mHandedOn.begin(), mHandedOn.end(), slot) == mHandedOn.end())
        mHandedOn.push_back(slot);
    if (cb) {
        slot = cb;
        // A callback that is now in the slot leaves the list, or it would be fired twice.
        mHandedOn.erase(std::remove(mHandedOn.begin(), mHandedOn.end(), cb), mHandedOn.end());
    }
    mFlags |= kMoving;
    if (TransformManager* m = Manager()) {
        TM_Step* step = new TM_Step;
        step->Add(new TM_Move(mTimeToMove, true, TVec2(kCurrentValue, kCurrentValue), point, delayMs, 3));
        // Only the previous move is removed, not every tween of the transform: a fade-in running
        // on the same transform has to go on to its end.
        m->RemoveSequence(mMoveSequence);
        mMoveSequence = m->Add(mTransform.get(), step, End(this, &OnMoveDone));
    }
}

void GameplayInventory::ShowInHud(const GameplayCallback* cb, bool animate) {
    mFlags |= kVisible | kInHud;
    LoadImages();
    // Without animation cb is neither stored nor called.
    if (!animate) return;
    mPrimaryCallback = cb;
    mFadingIn = true;
    mTransform->SetAlpha(0.0f);
    if (TransformManager* m = Manager()) {
        TM_Step* step = new TM_Step;
        step->Add(new TM_Alpha(mTimeVisible, 0, 1.0f));
        m->Add(mTransform.get(), step, End(this, &OnShown));
    }
    if (!(mFlags & kPlacedInScene)) StartParticles();
}

void GameplayInventory::FadeOut() {
    mPrimaryCallback = nullptr;
    if (TransformManager* m = Manager()) {
        TM_Step* step = new TM_Step;
        step->Add(new TM_Alpha(mTimeVisible, 0, 0.0f));
        m->Add(mTransform.get(), step, End(this, &OnFadedOut));
    }
}

void GameplayInventory::PlaceInScene(bool animate, const TVec2& point, const GameplayCallback* cb) {
    // The placed bit is set before ShowInHud is called, which then starts no particles.
    mFlags = uint8_t((mFlags & ~kHeld) | kPlacedInScene);
    if (!(mFlags & kInHud)) ShowInHud(nullptr, animate);
    // Only the exact pair means "keep"; (-9999, 5) is taken as a real point.
    if (point.x != -9999.0f || point.y != -9999.0f) mStripPosition = point;
    TransformManager* m = Manager();
    if (animate && m) {
        TM_Step* step = new TM_Step;
        step->Add(new TM_Scale(mTimeToMove, 1.0f));
        step->Add(new TM_Move(mTimeToMove, true, TVec2(kCurrentValue, kCurrentValue), mStripPosition, 0, 3));
        m->Add(mTransform.get(), step, End(this, &OnPlaced));
    } else {
        mTransform->SetX(mStripPosition.x);
        mTransform->SetY(mStripPosition.y);
        mTransform->SetUniformScale(1.0f);
    }
    // Stored last, because the ShowInHud call above may have overwritten the slot with null.
    mPrimaryCallback = cb;
}

void GameplayInventory::AddPart(int n, bool count) {
    if (n < 1 || size_t(n) > mPartsFound.size()) {
        WriteLog(str::Format("Inventory %s has no part %d", mName.CStr(), n));
        return;
    }
    // One fade serves all parts found while it runs: a part added halfway joins at the current
    // alpha and finishes with the first. The alpha is zeroed at once so no draw shows the value
    // left from the previous fade.
    if (mFadingParts.empty()) {
        mPartFadeTransform->SetAlpha(0.0f);
        if (TransformManager* m = Manager()) {
            TM_Step* step = new TM_Step;
            step->Add(new TM_Alpha(mTimeFadePart, 0, 1.0f, 0.0f));
            m->Add(mPartFadeTransform.get(), step, End(this, &OnPartsFaded));
        }
    }
    mPartsFound[size_t(n - 1)] = true;
    mFadingParts.push_back(n - 1);
    if (count) {
        // Stops at 255 instead of wrapping round to 0.
        if (mPartsCounted < 255) ++mPartsCounted;
        UpdateProgressBar();
    }
}

void GameplayInventory::Hilight() {
    TransformManager* m = Manager();
    if (!m) return;
    const int pulses = std::max(mHilightCount, 1);
    int id = 0;
    for (int i = 0; i < pulses; ++i) {
        TM_Step* step = new TM_Step;
        // One pulse per step: with a hilighttime of 200 the alpha rises from 0 to 200 ms, and the
        // second instruction waits those 200 ms and brings it back down by 400 ms. A count below 1
        // still gives one pulse.
        step->Add(new TM_Alpha(mHilightTime, 0, mHilightAlpha, 0.0f));
        step->Add(new TM_Alpha(mHilightTime, mHilightTime, 0.0f, mHilightAlpha));
        if (i == 0)
            id = m->Add(mHiliteTransform.get(), step);
        else
            m->AppendStep(id, step);
    }
}

void GameplayInventory::Reset() {
    mTransform->SetUniformScale(1.0f);
    mTransform->SetAlpha(1.0f);
    mTransform->SetRotation(0.0f, 0.0f, 0.0f);
    mTransform->SetX(mStripPosition.x);
    mTransform->SetY(mStripPosition.y);
    // Clears every other bit, kVisible included, so the object is not drawn until it is shown
    // again. The parts found are kept.
    mFlags = kFollowsPointer;
}

void GameplayInventory::Pause() {
    if (TransformManager* m = Manager()) {
        m->Pause(mTransform.get());
        m->Pause(mPartFadeTransform.get());
        m->Pause(mGlowTransform.get());
        m->Pause(mHiliteTransform.get());
        if (mProgressBar) m->Pause(mProgressBar->fillTransform.get());
    }
}

void GameplayInventory::Resume() {
    if (TransformManager* m = Manager()) {
        m->Resume(mTransform.get());
        m->Resume(mPartFadeTransform.get());
        m->Resume(mGlowTransform.get());
        m->Resume(mHiliteTransform.get());
        if (mProgressBar) m->Resume(mProgressBar->fillTransform.get());
    }
}

// --- tween ends -----------------------------------------------------------------

void GameplayInventory::OnEquipDone(void* p, TM_Transform*, int) {
    auto* self = static_cast<GameplayInventory*>(p);
    // Cleared before the callback, so a callback that equips the object again keeps its held bit.
    self->mFlags &= uint8_t(~kHeld);
    self->CallPrimary();
}

void GameplayInventory::OnUsed(void* p, TM_Transform*, int) {
    static_cast<GameplayInventory*>(p)->CallPrimary();
}

void GameplayInventory::OnPlaced(void* p, TM_Transform*, int) {
    static_cast<GameplayInventory*>(p)->CallPrimary();
}

void GameplayInventory::OnShown(void* p, TM_Transform*, int) {
    auto* self = static_cast<GameplayInventory*>(p);
    self->CallPrimary();
    self->mFadingIn = false;
    self->StopParticles();
}

void GameplayInventory::OnMoveDone(void* p, TM_Transform*, int) {
    auto* self = static_cast<GameplayInventory*>(p);
    // The move ended before the fade-in, so both answers are given now, the move's first. With a
    // move of 300 ms and a fade of 500 ms, OnShown at 500 finds the primary slot already emptied
    // and does not repeat the answer.
    if (self->mFadingIn) {
        self->CallSecondary();
        self->CallPrimary();
        self->mFadingIn = false;
        self->StopParticles();
    } else {
        self->CallPrimary();
    }
    self->mFlags &= uint8_t(~kMoving);
}

void GameplayInventory::OnPartsFaded(void* p, TM_Transform*, int) {
    auto* self = static_cast<GameplayInventory*>(p);
    // Completion waits for the end of the fade, so the last part is seen fading in before Draw
    // switches to the complete picture.
    self->mFadingParts.clear();
    if (std::all_of(self->mPartsFound.begin(), self->mPartsFound.end(), [](bool b) { return b; }))
        self->mFlags |= kComplete;
}

void GameplayInventory::OnFadedOut(void* p, TM_Transform*, int) {
    auto* self = static_cast<GameplayInventory*>(p);
    self->mFlags &= uint8_t(~kVisible);
    self->mImageSprite->SetTexture(nullptr);
    self->mMaskSprite->ReleaseCollisionMask();
    // Keeps a texture refresh from loading the picture again; the next ShowInHud asks for it anew
    // through LoadImages.
    self->mImagesWanted = false;
    self->CallPrimary();
}

}  // namespace zvlib
