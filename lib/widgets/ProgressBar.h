#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TColor.h"
#include "core/foundation/TRect.h"
#include "core/render/TDrawSpec.h"
#include "core/render/TVertexSet.h"

namespace VO50 {
class TAnimatedSprite;
class TLuaTable;
}  // namespace VO50

namespace zvlib {

class TM_Transform2D;
struct TM_CallBack;

// A horizontal bar from a four-frame image (0 left cap, 1 right cap, 2 empty
// track tile, 3 filled track tile) centred in a parent width, with a filled
// part that follows a tweened fraction and an optional flat background. Made
// with CreateShared<ProgressBar>(table). Held through a shared pointer.
// Main thread only.
class ProgressBar {
public:
    // Reads the description; a null table gives every default (no image:
    // nothing is drawn).
    explicit ProgressBar(const VO50::TLuaTable* table);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Nothing while hidden. The bar is centred in the parent width under the
    // spec; the background rectangle first when asked for.
    void Draw(const VO50::TDrawSpec& drawSpec, bool drawBackground);
    // Tweens the fill to the fraction over the grow time, after the delay;
    // nothing when the fill already stands there.
    void SetPercentComplete(float fraction, uint32_t delay);
    // Fills from the current fraction to 1 over duration ms, linearly; the
    // callback (taken by the transform manager) runs when the fill's tweens
    // have ended.
    void StartTimer(uint32_t duration, TM_CallBack* callback);
    // The fill fraction as it stands.
    float GetFill() const;

    std::shared_ptr<VO50::TAnimatedSprite> sprite;
    VO50::TDrawSpec fillSpec;
    // Moves the bar (over the sprite's spec).
    std::unique_ptr<TM_Transform2D> positionTransform;
    // Its x is the fill fraction.
    std::unique_ptr<TM_Transform2D> fillTransform;
    VO50::T2dVertex quad[4];
    uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    VO50::TRect background;
    float barWidth = 0.0f;
    float percentComplete = 0.0f;
    float parentWidth = 0.0f;
    float barYGap = 0.0f;
    uint32_t growTime = 0;
    int32_t endCapWidth = 0;
    bool hidden = false;
    VO50::TColor32 backgroundColor;
};

}  // namespace zvlib
