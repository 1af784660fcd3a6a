/*
 * Draws, measures and hit-tests one frame of a texture whose current frame is shared by its users.
 * The overrides first push mFrame into the texture and then hand over to TSprite, which works with
 * the frame the texture has at that moment. SetTexture decides by class id whether there is an
 * animated texture to push to; with none, the calls come down to plain sprite behaviour.
 */
#include "core/render/TAnimatedSprite.h"

#include "core/render/TAnimatedTexture.h"

namespace VO50 {

std::shared_ptr<TAnimatedSprite> TAnimatedSprite::Create(int layer) { return std::make_shared<TAnimatedSprite>(layer); }

TAnimatedSprite::TAnimatedSprite(int layer) : TSprite(layer) {}

TAnimatedSprite::~TAnimatedSprite() = default;

TTypeId TAnimatedSprite::TypeId() { return reinterpret_cast<TTypeId>(&TAnimatedSprite::TypeId); }

void TAnimatedSprite::Draw(const TDrawSpec& parentSpec, int depth) {
    if (mAnimTexture) mAnimTexture->SetFrame(mFrame);
    TSprite::Draw(parentSpec, depth);
}

bool TAnimatedSprite::HitTest(int x, int y, const TDrawSpec& parentSpec, int alphaThreshold, int depth) {
    if (mAnimTexture) mAnimTexture->SetFrame(mFrame);
    return TSprite::HitTest(x, y, parentSpec, alphaThreshold, depth);
}

void TAnimatedSprite::SetTexture(const std::shared_ptr<TTexture>& texture) {
    TSprite::SetTexture(texture);
    // Without a texture mFrame stays as it was; with one of either kind SetFrame below puts it
    // back to 0.
    if (!texture) {
        mAnimTexture.reset();
        return;
    }
    mAnimTexture = texture->IsClass(TAnimatedTexture::TypeId()) ? std::static_pointer_cast<TAnimatedTexture>(texture)
                                                                : nullptr;
    SetFrame(0);
}

void TAnimatedSprite::SetFrame(int index) {
    if (index < -1) return;
    mFrame = index;
    if (mAnimTexture && index < mAnimTexture->GetFrameCount()) mAnimTexture->SetFrame(index);
}

int TAnimatedSprite::GetFrameCount() const { return mAnimTexture ? mAnimTexture->GetFrameCount() : 1; }

void TAnimatedSprite::GetBoundingRect(TRect& out, const TDrawSpec& parentSpec, int depth) {
    // The transform and registration point of this sprite's own frame, not
    // of the frame that the shared texture showed last.
    TDrawSpec p = parentSpec;
    const TAnimFrame* frame = mAnimTexture ? mAnimTexture->GetFrameInfo(mFrame) : nullptr;
    if (frame && frame->HasTransform()) {
        TMat3 m;
        // Frame transform first, parent matrix second, as in TAnimatedTexture::Draw, so the box
        // matches the drawn picture.
        TMat3::Multiply(m, frame->GetTransform(), p.matrix);
        p.matrix = m;
    }
    // An origin the sprite already has wins. Otherwise the frame's registration point is lent to
    // spec for the base call, and the flag is cleared afterwards so that the next frame can supply
    // its own.
    const bool setOrigin = frame && !(spec.flags & kDrawOrigin);
    if (setOrigin) {
        spec.flags |= kDrawOrigin;
        spec.origin = TVec2(float(frame->regX), float(frame->regY));
    }
    if (mAnimTexture) mAnimTexture->SetFrame(mFrame);
    TSprite::GetBoundingRect(out, p, depth);
    if (setOrigin) spec.flags &= ~uint32_t(kDrawOrigin);
}

}  // namespace VO50
