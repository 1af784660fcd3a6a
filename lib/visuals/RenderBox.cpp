/*
 * Draws a rectangular frame from the pieces of one image. DrawBorderImage combines the box's
 * position with the parent spec, finds the top-left corner on whole pixels, places the four corner
 * frames and then has DrawBorderEdge tile the four sides. Both select frames on the shared image
 * before drawing, so its current frame changes with each piece.
 */
#include "lib/visuals/RenderBox.h"

#include <cmath>

#include "core/foundation/TRect.h"
#include "core/render/TAnimatedTexture.h"
#include "lib/frame/TM_Transform.h"

namespace zvlib {

using namespace VO50;

namespace {

// The spec with its translation set to (x, y).
TDrawSpec At(const TDrawSpec& spec, float x, float y) {
    TDrawSpec s = spec;
    s.matrix.m[2][0] = x;
    s.matrix.m[2][1] = y;
    return s;
}

// A frame the image lacks is skipped (selecting it would keep the last one).
void DrawFrame(TAnimatedTexture& image, int frame, const TDrawSpec& spec) {
    if (frame >= image.GetFrameCount()) return;
    image.SetFrame(frame);
    image.Draw(spec);
}

}  // namespace

// The transforms are given the addresses of this object's own specs, so the box must not be copied
// or moved in memory.
RenderBox::RenderBox(bool centredBox, const std::shared_ptr<TAnimatedTexture>& image)
    : centred(centredBox),
      borderImage(image),
      position(std::make_unique<TM_Transform2D>(&positionSpec)),
      size(std::make_unique<TM_Transform2D>(&sizeSpec)) {}

// Defined here, where TM_Transform2D is a complete type, as its unique_ptr members need for
// deletion.
RenderBox::~RenderBox() = default;

std::shared_ptr<RenderBox> CreateRenderBox(bool centred,
                                           const std::shared_ptr<TAnimatedTexture>& borderImage) {
    return std::make_shared<RenderBox>(centred, borderImage);
}

void DrawBorderImage(const TDrawSpec& drawSpec, const std::shared_ptr<RenderBox>& box) {
    if (!box || !box->borderImage) return;
    TAnimatedTexture& image = *box->borderImage;
    TDrawSpec spec;
    box->positionSpec.Compose(spec, drawSpec);
    float x = std::floor(spec.matrix.m[2][0]), y = std::floor(spec.matrix.m[2][1]);
    const float w = std::floor(box->size->GetX()), h = std::floor(box->size->GetY());
    if (box->centred) {
        // Half the size is cut to a whole number so the corner stays on a pixel: a width of 101
        // moves x left by 50.
        x -= std::trunc(w / 2.0f);
        y -= std::trunc(h / 2.0f);
    }
    const TDrawSpec origin = At(spec, x, y);
    DrawFrame(image, 0, At(spec, x, y));
    DrawFrame(image, 2, At(spec, x + w, y));
    DrawFrame(image, 7, At(spec, x + w, y + h));
    DrawFrame(image, 5, At(spec, x, y + h));
    DrawBorderEdge(TVec2(0, 0), *box, origin, TVec2(w, 0), 1);
    DrawBorderEdge(TVec2(0, 0), *box, origin, TVec2(0, h), 3);
    DrawBorderEdge(TVec2(w, 0), *box, origin, TVec2(w, h), 4);
    DrawBorderEdge(TVec2(0, h), *box, origin, TVec2(w, h), 6);
}

void DrawBorderEdge(const TVec2& start, RenderBox& box, const TDrawSpec& spec, const TVec2& end, int frame) {
    if (!box.borderImage) return;
    TAnimatedTexture& image = *box.borderImage;
    if (frame >= image.GetFrameCount()) return;
    image.SetFrame(frame);
    const TRect r = image.GetFrameRect(frame);
    const float fw = float(r.right - r.left), fh = float(r.bottom - r.top);
    const TVec2 d(end.x - start.x, end.y - start.y);
    if (d.x == 0.0f && d.y == 0.0f) return;
    // An axis the edge does not run along gets a step of 0, so its half of the loop condition
    // stays true and its offset stays put.
    const TVec2 step(d.x != 0.0f ? fw : 0.0f, d.y != 0.0f ? fh : 0.0f);
    // A frame of no size (a missing image) would never get anywhere.
    if ((d.x != 0.0f && step.x <= 0.0f) || (d.y != 0.0f && step.y <= 0.0f)) return;
    const float baseX = spec.matrix.m[2][0] + start.x, baseY = spec.matrix.m[2][1] + start.y;
    TVec2 offset(0, 0);
    // For a 100 wide edge and a 32 wide frame, whole frames go at 0, 32 and 64; the loop ends with
    // the offset at 96 and leaves a piece 4 wide.
    while (offset.x <= d.x - step.x && offset.y <= d.y - step.y) {
        image.Draw(At(spec, baseX + offset.x, baseY + offset.y));
        offset = TVec2(offset.x + step.x, offset.y + step.y);
    }
    TDrawSpec last = At(spec, baseX + offset.x, baseY + offset.y);
    // Along the edge the piece takes what is left, less any fraction of a pixel; across it, the
    // frame's full size. An edge that runs backwards comes out negative here and draws nothing.
    const int32_t right = d.x != 0.0f ? int32_t(d.x - offset.x) : int32_t(fw);
    const int32_t bottom = d.y != 0.0f ? int32_t(d.y - offset.y) : int32_t(fh);
    if (right <= 0 || bottom <= 0) return;  // the edge ended on a whole frame
    last.flags |= kDrawSourceRect;
    last.sourceRect[0] = 0;
    last.sourceRect[1] = 0;
    last.sourceRect[2] = right;
    last.sourceRect[3] = bottom;
    image.Draw(last);
}

}  // namespace zvlib
