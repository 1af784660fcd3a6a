#pragma once

#include <memory>

#include "core/foundation/TVec.h"
#include "core/render/TDrawSpec.h"

namespace VO50 {
class TAnimatedTexture;
}

namespace zvlib {

class TM_Transform2D;

// The border of a rectangle drawn from an eight-frame image laid out as a
// 3 x 3 grid without its centre: 0 top-left, 1 top edge, 2 top-right, 3 left
// edge, 4 right edge, 5 bottom-left, 6 bottom edge, 7 bottom-right. Corners
// are drawn at the box's corners (their registration points say how they
// hang there), edges are tiled between them with a cut last piece. The
// position transform moves the box; the size transform's x and y are its
// width and height. Held through a shared pointer. Main thread only.
class RenderBox {
public:
    // The box starts at position 0, 0 with size 0 x 0; borderImage may be null
    // (nothing is drawn).
    RenderBox(bool centred, const std::shared_ptr<VO50::TAnimatedTexture>& borderImage);
    ~RenderBox();
    RenderBox(const RenderBox&) = delete;
    RenderBox& operator=(const RenderBox&) = delete;

    // The position is the box's centre instead of its top-left corner.
    bool centred;
    std::shared_ptr<VO50::TAnimatedTexture> borderImage;
    VO50::TDrawSpec positionSpec;
    std::unique_ptr<TM_Transform2D> position;
    VO50::TDrawSpec sizeSpec;
    std::unique_ptr<TM_Transform2D> size;
};

std::shared_ptr<RenderBox> CreateRenderBox(bool centred,
                                           const std::shared_ptr<VO50::TAnimatedTexture>& borderImage);

// Draws the box's border under a parent draw spec; nothing without an image.
void DrawBorderImage(const VO50::TDrawSpec& drawSpec, const std::shared_ptr<RenderBox>& box);
// Tiles one edge frame from start to end (relative to the spec's position):
// whole frames while they fit, then the rest of the way as a cut piece. A
// frame of no size along the edge draws nothing.
void DrawBorderEdge(const VO50::TVec2& start, RenderBox& box, const VO50::TDrawSpec& spec,
                    const VO50::TVec2& end, int frame);

}  // namespace zvlib
