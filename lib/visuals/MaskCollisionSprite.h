#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TColor.h"
#include "core/render/TSprite.h"

namespace VO50 {
class TAnimatedTexture;
}

namespace zvlib {

// A sprite with a per-pixel collision mask of its image, so that two shaped
// pictures can be tested for overlap on the screen rather than their
// rectangles; optionally with a glowing outline texture (the hilite) made
// from an animation frame. The masks live in system memory (they survive a
// device loss); only the hilite is a texture. Drawing, children and the
// point hit test are the sprite's. The builders render, so they must run
// outside a frame's drawing. Main thread only.
class MaskCollisionSprite : public VO50::TSprite {
public:
    // The hilite's margin around the frame on every side.
    static constexpr int kHiliteBorder = 8;
    // Transformed masks larger than this many bytes are not made (the sprite
    // then collides with nothing at that transform).
    static constexpr int64_t kMaxTransformedBytes = int64_t(1) << 26;

    static std::shared_ptr<MaskCollisionSprite> Create();

    MaskCollisionSprite();
    ~MaskCollisionSprite() override;

    static VO50::TTypeId TypeId();
    const char* GetClassName() const override { return "MaskCollisionSprite"; }
    bool IsClass(VO50::TTypeId id) const override { return id == TypeId() || id == VO50::TSprite::TypeId(); }
    bool IsKindOf(VO50::TTypeId id) const override { return IsClass(id); }

    // Makes the texture the sprite's and builds the mask from it: 1 where a
    // pixel is not 0 (a transparent pixel with colour counts), 0 elsewhere.
    // False, reported, when the texture is null or cannot be read.
    bool CreateCollisionMask(const std::shared_ptr<VO50::TTexture>& texture);
    // The same with the texture stretched to width x height (each pixel
    // taken from the nearest one of the texture) into a texture of its own,
    // which becomes the sprite's: a mask made at another size than the
    // picture it belongs to then covers that picture.
    bool CreateCollisionMaskScaled(const std::shared_ptr<VO50::TTexture>& texture, int width, int height);
    // Builds the sprite's mask from maskTexture, then the hilite of one
    // animation frame in the colour: the frame with an 8-pixel margin,
    // blurred into a halo and cut out where the frame is opaque. The hilite
    // is stored in the sprite and handed back through hiliteOut.
    static bool CreateCollisionMaskWithHilite(int frame, MaskCollisionSprite& sprite,
                                              std::shared_ptr<VO50::TTexture>& hiliteOut,
                                              VO50::TColor32 colour,
                                              const std::shared_ptr<VO50::TTexture>& maskTexture,
                                              const std::shared_ptr<VO50::TAnimatedTexture>& animation);
    // Clears the texture and frees both masks; the hilite stays.
    void ReleaseCollisionMask();
    // True when both masks have a covered pixel at one screen position; each
    // spec is the parent transform the sprite is drawn under.
    static bool Collides(const VO50::TDrawSpec& specA, MaskCollisionSprite& a, const VO50::TDrawSpec& specB,
                         MaskCollisionSprite& b);
    // Brings the transformed mask up to date for the parent transform.
    void UpdateTransformedMask(const VO50::TDrawSpec& parentSpec);

    // The base mask, row by row (null when none was built).
    const uint8_t* GetMask() const { return mMask.empty() ? nullptr : mMask.data(); }
    // The base mask itself at no rotation and scale 1, else a copy of its own.
    const uint8_t* GetTransformedMask() const;
    int32_t GetMaskWidth() const { return mMaskWidth; }
    int32_t GetMaskHeight() const { return mMaskHeight; }
    int32_t GetTransformedWidth() const { return mTransformedWidth; }
    int32_t GetTransformedHeight() const { return mTransformedHeight; }
    float GetCachedScale() const { return mCachedScale; }
    float GetCachedAngle() const { return mCachedAngle; }
    std::shared_ptr<VO50::TTexture> GetHilite() const { return mHilite; }

private:
    void FreeMasks();
    void UseBaseMask();

    std::vector<uint8_t> mMask;
    std::vector<uint8_t> mTransformed;  // used only when mTransformedIsBase is false
    bool mTransformedIsBase = true;
    int32_t mMaskHeight = 0;
    int32_t mMaskWidth = 0;
    int32_t mTransformedHeight = 0;
    int32_t mTransformedWidth = 0;
    float mCachedScale = 1.0f;
    float mCachedAngle = 0.0f;
    std::shared_ptr<VO50::TTexture> mHilite;
};

}  // namespace zvlib
