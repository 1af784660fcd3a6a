#pragma once

#include <memory>

#include "lib/adventure/GameplayEntity.h"

namespace VO50 {
class TTexture;
}

namespace zvlib {

class BitmapSound;
class MaskCollisionSprite;

// An invisible hover region of a scene, shaped by the opaque pixels of an
// image, over which the play window shows a tooltip text. It draws nothing:
// it holds the image, its placement and its pixel mask. Always at depth
// 100, whatever its table says. Kind 70. Main thread only.
class GameplayAreaTooltip : public GameplayEntity {
public:
    explicit GameplayAreaTooltip(const VO50::TLuaTable& table);
    ~GameplayAreaTooltip() override;

    static constexpr uint32_t kDepth = 100;

    void Draw(const TDrawSpec&) override {}
    void Pause() override {}
    void Resume() override {}
    TRect GetBounds(const TDrawSpec&) override { return TRect(0, 0, 0, 0); }
    // Shown or hidden at once; the callback fires at the next update.
    void Activate(bool fade, const GameplayCallback* callback) override;
    void Deactivate(bool fade, const GameplayCallback* callback) override;
    void GetImageNames(std::vector<str>& out) override;
    void Load() override;
    bool CreateCollisionMask() override;
    bool CreateCollisionMaskStep() override;
    void Reload() override;
    void Unload() override;

    const str& GetImage() const { return mImage; }
    const std::shared_ptr<VO50::TTexture>& GetImageTexture() const { return mImageTexture; }
    MaskCollisionSprite& GetMask() { return *mMask; }
    // The placement the play window hit-tests the mask under.
    const TDrawSpec& GetSpec() const { return mSpec; }
    // A sound a game class may give the tooltip; released by Unload.
    void SetEffect(std::shared_ptr<BitmapSound> effect) { mEffect = std::move(effect); }

private:
    str mImage;
    std::shared_ptr<VO50::TTexture> mImageTexture;
    bool mImageMissingReported = false;
    std::shared_ptr<MaskCollisionSprite> mMask;
    TDrawSpec mSpec;
    std::shared_ptr<BitmapSound> mEffect;
};

}  // namespace zvlib
