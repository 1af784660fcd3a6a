#include "lib/adventure/GameplayAreaTooltip.h"

#include "core/foundation/AssetNames.h"
#include "core/foundation/Log.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/audio/BitmapSound.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/WindowManager.h"
#include "lib/visuals/MaskCollisionSprite.h"

namespace zvlib {

GameplayAreaTooltip::GameplayAreaTooltip(const VO50::TLuaTable& table)
    : GameplayEntity(table, kAreaTooltipKind), mMask(MaskCollisionSprite::Create()) {
    mImage = table.GetString("image", str());
    if (table.GetBool("startactive", false)) {
        mFlags |= kActive | kEnabled;
        mDeferredPending = true;
    }
    mDepth = kDepth;
    mSpec.matrix.m[2][0] = float(table.GetNumber("x", 0.0));
    mSpec.matrix.m[2][1] = float(table.GetNumber("y", 0.0));
    mSpec.origin =
        VO50::TVec2(float(table.GetNumber("xcenter", 0.0)), float(table.GetNumber("ycenter", 0.0)));
    mSpec.flags |= VO50::kDrawOrigin;
}

GameplayAreaTooltip::~GameplayAreaTooltip() = default;

void GameplayAreaTooltip::Activate(bool, const GameplayCallback* cb) {
    // One change, one waiter, though two bits change.
    mFlags |= kActive | kEnabled;
    RememberIfSet(cb);
    mDeferredPending = true;
}

void GameplayAreaTooltip::Deactivate(bool, const GameplayCallback* cb) {
    mFlags &= uint8_t(~(kActive | kEnabled));
    RememberIfSet(cb);
    Unload();
    mDeferredPending = true;
}

void GameplayAreaTooltip::GetImageNames(std::vector<str>& out) {
    out.clear();
    if (HasFlag(kActive)) out.push_back(mImage);
}

void GameplayAreaTooltip::Load() {
    if (HasFlag(kEnabled)) mImageTexture = VO50::TTexture::Get(mImage);
}

bool GameplayAreaTooltip::CreateCollisionMask() {
    if (!HasFlag(kEnabled)) return true;
    // A build that failed left its texture on the sprite but no mask: that
    // one is built again.
    if (mMask->GetTexture() && mMask->GetMask()) return true;
    // A picture that is not there never will be: no mask, and the scene
    // shows without it.
    if (!mImageTexture) {
        // The place's check may have said it, naming its file and key.
        if (!mImageMissingReported && !VO50::IsAssetReported(mImage))
            VO50::WriteLog(str::Format("Area tooltip %s has no picture %s; it is never hit", GetName().CStr(),
                                       mImage.CStr()));
        mImageMissingReported = true;
        return true;
    }
    if (!mMask->CreateCollisionMask(mImageTexture)) {
        ReportError("CreateCollisionMask failed", "gameplayareatooltip", 82, false);
        return false;
    }
    mMask->spec.origin = mSpec.origin;
    mMask->spec.flags |= VO50::kDrawOrigin;
    return true;
}

bool GameplayAreaTooltip::CreateCollisionMaskStep() {
    return CreateCollisionMask();
}

void GameplayAreaTooltip::Reload() {
    Load();
    if (!CreateCollisionMask())
        if (WindowManager* heartbeat = WindowManager::Instance()) heartbeat->RequestTextureRefresh();
}

void GameplayAreaTooltip::Unload() {
    mImageTexture.reset();
    mMask->ReleaseCollisionMask();
    if (mEffect) mEffect->Unload();
}

}  // namespace zvlib
