#pragma once

#include "core/script/windows/TWindowRenderer.h"

namespace VO50 {

// The window system's drawing through the renderer facade
// (TRenderer::Instance); what the window manager uses unless it is given
// another renderer. Fills go to the current target without a texture.
class TFacadeWindowRenderer : public TWindowRenderer {
public:
    bool BeginDraw() override;
    void EndDraw() override;
    void ClearZBuffer(float depth) override;
    TRect GetClipRect() const override;
    void PushClipRect(const TRect& rect) override;
    void PopClipRect() override;
    TRect GetViewport() const override;
    void PushViewport(const TRect& rect) override;
    void PopViewport() override;
    void FillRect(const TRect& rect, const TColor& color) override;
    bool Begin2d() override;
    void End2d() override;
};

}  // namespace VO50
