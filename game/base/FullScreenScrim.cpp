/*
 * Darkens the screen with one coloured quad whose opacity comes from a tween target. The
 * constructor lays out the corners clockwise from the top left, and SetSize moves just the right
 * and bottom edges. The owner tweens the transform's alpha, and Draw copies it into the vertices
 * through UpdateVertices before drawing.
 */
#include "game/base/FullScreenScrim.h"

#include <algorithm>

#include "core/render/TEffect.h"
#include "core/render/TRenderer.h"

namespace velmora {

using namespace VO50;

FullScreenScrim::FullScreenScrim(TColor32 colour) {
    mTransform = std::make_unique<zvlib::TM_Transform2D>(&mSpec);
    mTransform->SetAlpha(0.0f);
    const float xs[4] = {0.0f, kScreenWidth, kScreenWidth, 0.0f};
    const float ys[4] = {0.0f, 0.0f, kScreenHeight, kScreenHeight};
    for (int i = 0; i < 4; ++i) {
        mQuad[i] = T2dVertex();
        mQuad[i].x = xs[i];
        mQuad[i].y = ys[i];
    }
    SetColor(colour);
}

// The transform's own destructor takes its tweens out of the manager.
FullScreenScrim::~FullScreenScrim() = default;

void FullScreenScrim::SetSize(float width, float height) {
    mQuad[1].x = width;
    mQuad[2].x = width;
    mQuad[2].y = height;
    mQuad[3].y = height;
}

void FullScreenScrim::SetColor(TColor32 colour) {
    for (T2dVertex& v : mQuad) v.color = colour.value;
    UpdateVertices();
}

void FullScreenScrim::UpdateVertices() {
    // The clamp keeps an overshooting tween inside a byte; alpha 0.5 gives int(127.5) = 127.
    const float alpha = std::clamp(mTransform->GetAlpha(), 0.0f, 1.0f);
    for (T2dVertex& v : mQuad) {
        TColor32 c(v.color);
        c.SetAlpha(int(alpha * 255.0f));
        v.color = c.value;
    }
}

void FullScreenScrim::Draw() {
    UpdateVertices();
    if (TColor32(mQuad[0].color).GetAlpha() == 0) return;
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer) return;
    // End2d is called just when this call opened the pass, so a caller's own pass stays open.
    const bool entered = !renderer->IsIn2d() && renderer->Begin2d();
    if (!renderer->IsIn2d()) return;
    if (const auto& effect = renderer->Get2dEffect()) effect->SetTexture(nullptr);
    renderer->DrawIndexedVertices(kPrimTriangleList, TVertexSet::From2dVertices(mQuad, 4), kIndices, 6);
    if (entered) renderer->End2d();
}

}  // namespace velmora
