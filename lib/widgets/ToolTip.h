#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TColor.h"
#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/TVertexSet.h"

namespace VO50 {
class TLuaTable;
class TSprite;
class TTextSprite;
}  // namespace VO50

namespace zvlib {

using VO50::str;

class RenderBox;
class TM_Transform;
class TM_Transform2D;

// A text box that its owner feeds every frame with the text to show and the
// point it belongs to. After an initial wait it fades in beside the point
// (the side and alignment by the position flags, kept inside the limits),
// stays for the visible time, fades out when the text changes or the time is
// up, and stays away until the owner re-arms it with Hide(false). Held
// through a shared pointer. Main thread only.
class ToolTip {
public:
    enum State { kVisible = 0, kFadingIn = 1, kFadingOut = 2, kHidden = 3 };
    // Position flags: 1 centred on the point horizontally, 2 right of it
    // (neither: left of it); 4 centred vertically, 8 below (neither: above).
    enum Position { kCentreX = 1, kRight = 2, kCentreY = 4, kBelow = 8 };

    // Reads the description; a missing "font" is reported as "fontTable".
    explicit ToolTip(const VO50::TLuaTable* table);
    virtual ~ToolTip();
    ToolTip(const ToolTip&) = delete;
    ToolTip& operator=(const ToolTip&) = delete;

    // Each frame while the owner has something to show; colour is the
    // background's.
    virtual void Update(const str& text, const VO50::TVec2& point, const VO50::TColor& colour,
                        bool immediate);
    // Returns the state before the call. On a hidden box only re-arms it.
    virtual int Hide(bool immediate);
    virtual void Hook() {}
    virtual void Draw();
    virtual void OnShown();
    virtual void OnHidden();
    virtual void Show(const str& text, const VO50::TVec2& point);

    bool dismissed = false;
    int32_t position = 0;
    str currentText;
    int32_t state = kHidden;
    std::shared_ptr<VO50::TTextSprite> textSprite;
    std::shared_ptr<VO50::TTextSprite> shadowSprite;
    std::shared_ptr<VO50::TSprite> container;
    // Over the container's spec: the box centre and its alpha.
    std::unique_ptr<TM_Transform2D> transform;
    // Left-top, right-top, right-bottom, left-bottom.
    VO50::T2dVertex quad[4];
    int32_t borderWidth = 0, borderHeight = 0;
    int32_t initialWait = 0, visibleTime = 0, timer = 0, fadeTime = 0;
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    std::shared_ptr<RenderBox> borderBox;
    int32_t borderOffsetX = 0, borderOffsetY = 0;

private:
    static void ShownCallback(void* owner, TM_Transform* target, int id);
    static void HiddenCallback(void* owner, TM_Transform* target, int id);
    void Fade(float to, void (*done)(void*, TM_Transform*, int));
};

}  // namespace zvlib
