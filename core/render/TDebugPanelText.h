#pragma once

#include <memory>

#include "core/foundation/str.h"

namespace VO50 {

// The debug panel's text as the renderer sees it. Laying out and drawing
// mark-up text needs the fonts, which live above the renderer, so that layer
// installs a factory (SetFactory) and the renderer only holds what it makes.
//
// The renderer makes one on the panel's first frame (an empty text, white,
// on a 512 x 512 box with no wrapping) and owns it until it is destroyed.
// Without a factory the panel shows its box and no text. Main thread.
class TDebugPanelText {
public:
    virtual ~TDebugPanelText() = default;

    // Lays the text out again when it differs from the last one.
    virtual void SetText(const str& text) = 0;
    // Draws at (0, 0) of the current target, inside the caller's 2D block.
    virtual void Draw() = 0;

    using Factory = std::unique_ptr<TDebugPanelText> (*)();
    // Null removes the factory; texts made before stay as they are.
    static void SetFactory(Factory factory);
    // Null without a factory, or when the factory makes nothing.
    static std::unique_ptr<TDebugPanelText> Make();
};

}  // namespace VO50
