#pragma once

#include "core/foundation/TColor.h"
#include "core/foundation/TRect.h"

namespace VO50 {

// The drawing calls the window system makes, named as the renderer facade
// names them: frame, depth clear, clip and viewport stacks, fills and 2D
// blocks. The window manager draws through the one it is given
// (TWindowManager::SetRenderer), so the tree can be drawn by the facade or
// recorded by a test. Rectangles are in screen pixels, right and bottom
// exclusive. Main thread only.
class TWindowRenderer {
public:
    virtual ~TWindowRenderer() = default;

    // False when no frame could be started; EndDraw only after a true.
    virtual bool BeginDraw() = 0;
    virtual void EndDraw() = 0;
    virtual void ClearZBuffer(float depth) = 0;

    // Top of the clip stack; (0, 0, 0, 0) when it is empty. A pushed
    // rectangle replaces the one below; a pop leaves the last entry.
    virtual TRect GetClipRect() const = 0;
    virtual void PushClipRect(const TRect& rect) = 0;
    virtual void PopClipRect() = 0;

    // The current viewport; the same stack rules as the clip rectangles.
    virtual TRect GetViewport() const = 0;
    virtual void PushViewport(const TRect& rect) = 0;
    virtual void PopViewport() = 0;

    // Replaces the pixels of the rectangle (moved by the viewport's corner).
    virtual void FillRect(const TRect& rect, const TColor& color) = 0;

    // A 2D block inside a frame; false when it cannot open.
    virtual bool Begin2d() = 0;
    virtual void End2d() = 0;
};

}  // namespace VO50
