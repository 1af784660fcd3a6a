/*
 * Serves the frame lookups of an animation description and the two steps the XML and packed
 * readers share. A reader fills frames and frameCount first, then calls BuildDefaultTimeline when
 * the description calls for it, since that loop runs over frameCount. Fail undoes a partial read,
 * after which the lookups give zero for every index.
 */
#include "core/render/TAnimSequence.h"

#include "core/render/TKeyFramedAnimation.h"

namespace VO50 {

TMat3 TAnimFrame::GetTransform() const {
    return TMat3(xform[0], xform[1], 0.0f, xform[2], xform[3], 0.0f, xform[4], xform[5], 1.0f);
}

TAnimSequence::TAnimSequence(const str& assetName) : name(assetName) {}

TAnimSequence::~TAnimSequence() = default;

TRect TAnimSequence::GetFrameRect(int index) const {
    if (!IsValidFrame(index)) return TRect();
    const TAnimFrame& f = frames[size_t(index)];
    // A 64x32 frame registered at (10, 20) gives (-10, -20, 54, 12), so the registration point
    // falls on the origin.
    return TRect(-f.regX, -f.regY, f.w - f.regX, f.h - f.regY);
}

TRect TAnimSequence::GetFrameSourceRect(int index) const {
    if (!IsValidFrame(index)) return TRect();
    const TAnimFrame& f = frames[size_t(index)];
    return TRect(f.x, f.y, f.x + f.w, f.y + f.h);
}

void TAnimSequence::GetFrameRegistration(int index, int* x, int* y) const {
    *x = 0;
    *y = 0;
    if (!IsValidFrame(index)) return;
    *x = frames[size_t(index)].regX;
    *y = frames[size_t(index)].regY;
}

void TAnimSequence::BuildDefaultTimeline() {
    auto timeline = std::make_shared<TKeyFramedAnimation>(str("main"), 50);
    for (int i = 0; i < frameCount; ++i) {
        T2dKeyFrame k;
        k.time = kTimeDefault;
        k.frame = i;
        k.action = T2dKeyFrame::kFrame;
        timeline->GetKeyFrames().PushBack(k);
    }
    // Computed at once so that the default time line reports its length.
    timeline->RecomputeDuration();
    timelines[str("main")] = timeline;
}

// Frames and frameCount are reset together because IsValidFrame tests only the count.
void TAnimSequence::Fail() {
    frames.clear();
    frameCount = 0;
    maxFrameWidth = 0;
    maxFrameHeight = 0;
    timelines.clear();
}

}  // namespace VO50
