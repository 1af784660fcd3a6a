#pragma once

#include <memory>

#include "core/foundation/str.h"

namespace VO50 {

// The debug panel's text as the renderer sees it. Laying out and drawing
// mark-up text needs the fonts, which live above the renderer, so the
// renderer asks its services for one (TRenderServices::MakeDebugPanelText)
// and only holds what it gets.
//
// The renderer asks on the panel's first frame (an empty text, white, on a
// 512 x 512 box with no wrapping) and owns it until it is destroyed. Without
// one the panel shows its box and no text. Main thread.
class TDebugPanelText {
public:
    virtual ~TDebugPanelText() = default;

    // Lays the text out again when it differs from the last one.
    virtual void SetText(const str& text) = 0;
    // Draws at (0, 0) of the current target, inside the caller's 2D block.
    virtual void Draw() = 0;
};

}  // namespace VO50
