#pragma once

#include <memory>

#include "core/render/TSprite.h"

namespace VO50 {

class TAnimatedTexture;

// A sprite that remembers which frame of an animated texture it shows. The
// texture's current frame is shared by all its users, so the sprite selects
// its own frame right before the texture is drawn, measured or hit-tested
// for it. Timing is the caller's business (SetFrame). Main thread only.
class TAnimatedSprite : public TSprite {
public:
    static std::shared_ptr<TAnimatedSprite> Create(int layer);

    explicit TAnimatedSprite(int layer);
    ~TAnimatedSprite() override;

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TAnimatedSprite"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TSprite::IsClass(id); }
    bool IsKindOf(TTypeId id) const override { return IsClass(id); }

    void Draw(const TDrawSpec& parentSpec, int depth) override;
    void GetBoundingRect(TRect& out, const TDrawSpec& parentSpec, int depth) override;
    bool HitTest(int x, int y, const TDrawSpec& parentSpec, int alphaThreshold, int depth) override;
    // An animated texture resets the frame to 0; any other texture draws as
    // a plain sprite.
    void SetTexture(const std::shared_ptr<TTexture>& texture) override;
    // Below -1: nothing. Stored even beyond the frames; the texture follows
    // only for a frame it has. -1 shows nothing of the sprite's own.
    virtual void SetFrame(int index);
    virtual int GetFrame() const { return mFrame; }
    // 1 without an animated texture.
    virtual int GetFrameCount() const;

    std::shared_ptr<TAnimatedTexture> GetAnimatedTexture() const { return mAnimTexture; }

private:
    int mFrame = 0;
    std::shared_ptr<TAnimatedTexture> mAnimTexture;
};

}  // namespace VO50
