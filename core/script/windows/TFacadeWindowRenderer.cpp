/*
 * Forwards the window system's drawing calls one to one to the TRenderer singleton and keeps no
 * state of its own. The instance is fetched anew for each call, so it must exist by the time a
 * window draws.
 */
#include "core/script/windows/TFacadeWindowRenderer.h"

#include "core/render/TRenderer.h"

namespace VO50 {

bool TFacadeWindowRenderer::BeginDraw() {
    return TRenderer::Instance()->BeginDraw();
}

void TFacadeWindowRenderer::EndDraw() {
    TRenderer::Instance()->EndDraw();
}

void TFacadeWindowRenderer::ClearZBuffer(float depth) {
    TRenderer::Instance()->ClearZBuffer(depth);
}

TRect TFacadeWindowRenderer::GetClipRect() const {
    return TRenderer::Instance()->GetClipRect();
}

void TFacadeWindowRenderer::PushClipRect(const TRect& rect) {
    TRenderer::Instance()->PushClipRect(rect);
}

void TFacadeWindowRenderer::PopClipRect() {
    TRenderer::Instance()->PopClipRect();
}

TRect TFacadeWindowRenderer::GetViewport() const {
    return TRenderer::Instance()->GetViewport();
}

void TFacadeWindowRenderer::PushViewport(const TRect& rect) {
    TRenderer::Instance()->PushViewport(rect);
}

void TFacadeWindowRenderer::PopViewport() {
    TRenderer::Instance()->PopViewport();
}

void TFacadeWindowRenderer::FillRect(const TRect& rect, const TColor& color) {
    TRenderer::Instance()->FillRect(rect, color, nullptr);
}

// The renderer's answer is passed on because callers depend on it: TImage::Draw gives up on false
// and then does not call End2d.
bool TFacadeWindowRenderer::Begin2d() {
    return TRenderer::Instance()->Begin2d();
}

void TFacadeWindowRenderer::End2d() {
    TRenderer::Instance()->End2d();
}

}  // namespace VO50
