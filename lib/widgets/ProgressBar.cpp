/*
 * Draws a horizontal bar by stamping the frames of one sprite side by side, and tweens how much of
 * it is filled. The x of fillTransform is not a place on screen but the fill fraction.
 * SetPercentComplete and StartTimer hand moves of that x to the TransformManager, and Draw reads
 * it back through GetFill, so setting and drawing meet only in that transform.
 */
#include "lib/widgets/ProgressBar.h"

#include <algorithm>
#include <cmath>

#include "core/render/TAnimatedSprite.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TRenderer.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"

namespace zvlib {

using namespace VO50;

namespace {

float Width(const TRect& r) {
    return float(r.right - r.left);
}

// The spec moved right by dx.
TDrawSpec MovedBy(const TDrawSpec& spec, float dx) {
    TDrawSpec s = spec;
    s.matrix.m[2][0] += dx;
    return s;
}

}  // namespace

ProgressBar::ProgressBar(const TLuaTable* table) : sprite(TAnimatedSprite::Create(0)) {
    // Both transforms are given the address of a spec this object keeps. The sprite must therefore
    // not be swapped for another one later: positionTransform would go on moving the old sprite's
    // spec.
    positionTransform = std::make_unique<TM_Transform2D>(&sprite->spec);
    fillTransform = std::make_unique<TM_Transform2D>(&fillSpec);
    if (table) {
        barWidth = float(table->GetNumber("barwidth", 0.0));
        percentComplete = float(table->GetNumber("percentcomplete", 0.0));
        parentWidth = float(table->GetNumber("parentWidth", 0.0));
        barYGap = float(table->GetNumber("barygap", 0.0));
        // A negative time is raised to 0 before the cast; -5 would otherwise turn into 4294967291.
        growTime = uint32_t(std::max(TruncateWithin2e9(table->GetNumber("growtime", 0.0)), 0));
        endCapWidth = TruncateWithin2e9(table->GetNumber("endcapwidth", 0.0));
        hidden = table->GetBool("hidden", false);
        backgroundColor = TColor32::FromColor(table->GetColor("backgroundcolor", TColor(0, 0, 0, 0)));
        const str image = table->GetString("barimage", str());
        if (image.IsNotEmpty()) sprite->SetTexture(TAnimatedTexture::Get(image, true));
    }
    sprite->spec.flags &= ~kDrawSourceRect;
    for (T2dVertex& v : quad) {
        v = T2dVertex();
        v.color = backgroundColor.value;
    }
}

// Defined here because the header only forward declares TM_Transform2D, and unique_ptr needs the
// full type to delete it.
ProgressBar::~ProgressBar() = default;

float ProgressBar::GetFill() const {
    return fillTransform->GetX();
}

void ProgressBar::Draw(const TDrawSpec& drawSpec, bool drawBackground) {
    if (hidden) return;
    const std::shared_ptr<TAnimatedTexture> image = sprite->GetAnimatedTexture();
    if (!image) return;
    const float w1 = Width(image->GetFrameRect(1)), w2 = Width(image->GetFrameRect(2));
    const float fill = GetFill() * (barWidth + 2.0f * float(endCapWidth));
    // With parentWidth 400, barWidth 200 and w1 10 this is 200 - 100 - 10 = 90: the left cap goes
    // to 90, the track runs from 100 to 300 and the right cap follows at 300. The width of frame 1
    // stands for the left cap too, so the caps need equal widths to meet the track.
    const float x0 = std::floor(parentWidth / 2.0f - barWidth / 2.0f - w1);
    const TDrawSpec working = MovedBy(drawSpec, x0);

    TDrawSpec placed;
    sprite->spec.Compose(placed, working);
    background.left = TruncateWithin2e9(placed.matrix.m[2][0]);
    background.top = TruncateWithin2e9(placed.matrix.m[2][1]);
    background.right = background.left + TruncateWithin2e9(Width(image->GetFrameRect(0)) + barWidth + w1);
    const TRect cap = image->GetFrameRect(1);
    background.bottom = background.top + (cap.bottom - cap.top);

    TRenderer* renderer = TRenderer::Peek();
    if (drawBackground && renderer) {
        const float l = float(background.left), t = float(background.top);
        const float r = float(background.right), b = float(background.bottom);
        const float corners[4][2] = {{l, t}, {r, t}, {r, b}, {l, b}};
        // Faded on a copy, so that backgroundColor keeps its own alpha from frame to frame: 200
        // under a spec alpha of 0.5 is drawn as 100.
        TColor32 color = backgroundColor;
        color.SetAlpha(std::clamp(int(float(backgroundColor.GetAlpha()) * working.alpha), 0, 255));
        for (int i = 0; i < 4; ++i) {
            quad[i].x = corners[i][0];
            quad[i].y = corners[i][1];
            quad[i].z = 0.0f;
            quad[i].color = color.value;
        }
        if (const auto effect = renderer->Get2dEffect()) effect->SetTexture(nullptr);
        renderer->DrawIndexedVertices(kPrimTriangleList, TVertexSet::From2dVertices(quad, 4), indices, 6);
    }

    sprite->SetFrame(0);
    sprite->Draw(working, -1);
    sprite->SetFrame(1);
    sprite->Draw(MovedBy(working, barWidth + w1), -1);

    // A tile of no width (a missing frame) would never cover anything.
    if (w2 <= 0.0f) return;
    float x = w1, covered = 0.0f;
    sprite->SetFrame(2);
    while (covered < barWidth) {
        sprite->Draw(MovedBy(working, x), -1);
        x += w2;
        covered += w2;
    }
    // With w1 10, barWidth 200, tiles 20 wide and endCapWidth 4, the track leaves x at 210 and
    // this takes it back to 6, so the filled part begins 4 inside the left cap. Tiles are not cut:
    // a fraction of 0.5 gives a fill of 104 and draws six tiles, 120 wide.
    x -= float(endCapWidth) + barWidth;
    covered = 0.0f;
    sprite->SetFrame(3);
    while (covered < fill) {
        sprite->Draw(MovedBy(working, x), -1);
        x += w2;
        covered += w2;
    }
}

void ProgressBar::SetPercentComplete(float fraction, uint32_t delay) {
    if (GetFill() == fraction) return;
    TransformManager* manager = TransformManager::Instance();
    if (!manager) return;
    auto* step = new TM_Step();
    step->Add(
        new TM_Move(growTime, true, TVec2(kCurrentValue, kCurrentValue), TVec2(fraction, 0.0f), delay, 3));
    manager->Add(fillTransform.get(), step);
}

void ProgressBar::StartTimer(uint32_t duration, TM_CallBack* callback) {
    TransformManager* manager = TransformManager::Instance();
    // The callback belongs to this call from the start; with no manager to take it, it is deleted
    // without having run.
    if (!manager) {
        delete callback;
        return;
    }
    auto* step = new TM_Step();
    step->Add(new TM_Move(duration, true, TVec2(kCurrentValue, kCurrentValue), TVec2(1.0f, 0.0f), 0, 0));
    manager->Add(fillTransform.get(), step, callback);
}

}  // namespace zvlib
