/*
 * Runs a tooltip through four states: hidden, fading in, visible and fading out. Repeated calls to
 * Update count frame time in one timer, first for the initial wait and then for the visible time,
 * and start Show or Hide. Both leave the alpha change to Fade, whose callback completes the change
 * of state. Draw paints the background quad, placed in absolute coordinates, then the container
 * with shadow and text, and the border image last.
 */
#include "lib/widgets/ToolTip.h"

#include <algorithm>
#include <cmath>

#include "core/render/TAnimatedTexture.h"
#include "core/render/TDrawSpec.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/text/TTextSprite.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/RenderBox.h"

namespace zvlib {

using namespace VO50;

namespace {

constexpr uint32_t kCentred = 5;  // centred both ways

int32_t Number(const TLuaTable* table, const char* key) {
    return table ? TruncateWithin2e9(table->GetNumber(key, 0.0)) : 0;
}

// A text sprite from a font array {name, size, colour}.
std::shared_ptr<TTextSprite> MakeText(const TLuaTable* font, int32_t w, int32_t h) {
    str name;
    int32_t size = 0;
    TColor color(0, 0, 0, 0);
    if (font) {
        name = font->GetStringAt(1, str());
        size = TruncateWithin2e9(font->GetNumberAt(2, 0.0));
        color = font->GetColorAt(3, color);
    }
    return TTextSprite::Create(w, h, kCentred, name, size, color, 0);
}

// Without a clock no time passes, so a wait above 0 does not end.
int32_t FrameTime() {
    const DeltaTime* clock = DeltaTime::Instance();
    return clock ? clock->delta : 0;
}

}  // namespace

ToolTip::ToolTip(const TLuaTable* table) : container(TSprite::Create(0)) {
    // Bound to the container, so it moves and fades shadow and text together; the quad lies
    // outside it and needs its own handling in Show and Draw.
    transform = std::make_unique<TM_Transform2D>(&container->spec);
    position = Number(table, "position");
    borderWidth = Number(table, "borderwidth");
    borderHeight = Number(table, "borderheight");
    initialWait = Number(table, "timeinitialwait");
    visibleTime = Number(table, "timevisible");
    fadeTime = Number(table, "timefade");
    minX = Number(table, "minx");
    minY = Number(table, "miny");
    maxX = Number(table, "maxx");
    maxY = Number(table, "maxy");
    const TColor background =
        table ? table->GetColor("backgroundcolor", TColor(0, 0, 0, 0)) : TColor(0, 0, 0, 0);
    for (T2dVertex& v : quad) v.color = TColor32::FromColor(background).value;
    const str image = table ? table->GetString("borderimage", str()) : str();
    if (image.IsNotEmpty()) borderBox = CreateRenderBox(true, TAnimatedTexture::Get(image, true));
    borderOffsetX = Number(table, "borderoffsetx");
    borderOffsetY = Number(table, "borderoffsety");

    std::unique_ptr<TLuaTable> font(table ? table->GetTable("font") : nullptr);
    if (!font) ReportError("fontTable", "tooltip", 66, true);
    std::unique_ptr<TLuaTable> shadowFont(table ? table->GetTable("fontdropshadow") : nullptr);
    const int32_t w = Number(table, "w"), h = Number(table, "h");
    textSprite = MakeText(font.get(), w, h);
    if (shadowFont) {
        shadowSprite = MakeText(shadowFont.get(), w, h);
        const float thickness = float(Number(table, "dropshadowthickness"));
        shadowSprite->spec.matrix.m[2][0] = thickness;
        shadowSprite->spec.matrix.m[2][1] = thickness;
        container->AddChild(shadowSprite);  // first: drawn under the text
    }
    container->AddChild(textSprite);
}

ToolTip::~ToolTip() = default;

void ToolTip::Update(const str& text, const TVec2& point, const TColor& colour, bool immediate) {
    for (T2dVertex& v : quad) v.color = TColor32::FromColor(colour).value;
    if (immediate) {
        // Skips the initial wait and ignores dismissed. A changed text is not swapped in: the box
        // fades out first, and a later call shows the new one.
        if (state == kHidden)
            Show(text, point);
        else if (text != currentText)
            Hide(false);
        return;
    }
    if (state == kHidden) {
        // Keeps a tip whose time ran out from coming back until Hide clears the flag.
        if (dismissed) return;
        // With a wait of 500 and frames of 16, the 32nd call reaches 512 and shows the box in that
        // same call; a wait of 0 shows it on the first.
        if (timer < initialWait) timer += FrameTime();
        if (timer >= initialWait) Show(text, point);
        return;
    }
    if (text != currentText) {
        // May repeat on each call, since Hide starts no second fade while one is fading out.
        Hide(false);
        return;
    }
    if (state != kVisible) return;
    // A visibleTime of 0 means no time limit.
    if (visibleTime != 0 && timer >= visibleTime) {
        Hide(false);
        // Has to follow Hide, which resets the flag.
        dismissed = true;
    } else {
        timer += FrameTime();
    }
}

void ToolTip::Fade(float to, void (*done)(void*, TM_Transform*, int)) {
    TransformManager* manager = TransformManager::Instance();
    if (!manager) {
        // Without tweens the box jumps to its end state.
        transform->SetAlpha(to);
        done(this, transform.get(), 0);
        return;
    }
    // Drops a fade still under way, so its callback cannot set a state that no longer applies.
    manager->RemoveTarget(transform.get());
    auto* step = new TM_Step();
    // A negative fadeTime is raised to 0 before the cast, which would turn -1 into 4294967295.
    step->Add(new TM_Alpha(uint32_t(std::max(fadeTime, 0)), 0, to, kCurrentValue, 3));
    manager->Add(transform.get(), step, new TM_CallBack{this, done});
}

void ToolTip::ShownCallback(void* owner, TM_Transform*, int) {
    static_cast<ToolTip*>(owner)->OnShown();
}

void ToolTip::HiddenCallback(void* owner, TM_Transform*, int) {
    static_cast<ToolTip*>(owner)->OnHidden();
}

// Returns the state from before the call. On a box that is hidden or already fading out it only
// clears dismissed, which lets Update show the tip again.
int ToolTip::Hide(bool immediate) {
    const int previous = state;
    dismissed = false;
    if (state == kFadingIn || state == kVisible) {
        if (immediate) {
            state = kHidden;
            dismissed = true;
            // A fade-in still under way would report the box shown again.
            if (TransformManager* manager = TransformManager::Instance())
                manager->RemoveTarget(transform.get());
        } else {
            // Set before Fade, which without a manager calls OnHidden before returning; set
            // afterwards, it would overwrite kHidden and the box would stay in the fade.
            state = kFadingOut;
            Fade(0.0f, &HiddenCallback);
        }
        timer = 0;
    }
    return previous;
}

void ToolTip::OnShown() {
    state = kVisible;
    timer = 0;
}

void ToolTip::OnHidden() {
    state = kHidden;
    timer = 0;
}

void ToolTip::Show(const str& text, const TVec2& point) {
    textSprite->SetText(text);
    const TRect bounds = textSprite->GetGraphic().GetBounds(1.0f);
    const int32_t tw = bounds.right - bounds.left, th = bounds.bottom - bounds.top;
    const int32_t hw = tw / 2, hh = th / 2;
    const float bw = float(borderWidth), bh = float(borderHeight);

    float x;
    if (position & kRight) {
        // The box starts at the point but is pushed back to maxX: with point.x 780, a text of 100,
        // a border of 5 and maxX 800, the right edge is 800 instead of 890 and the centre x is
        // 745.
        const float right = std::min(point.x + float(tw) + 2.0f * bw, float(maxX));
        x = right - float(hw) - bw;
    } else if (position & kCentreX) {
        x = point.x;
        // The lower limit is tested first, so a box too wide for the range lines up with minX.
        if (point.x - float(hw) - bw < float(minX))
            x = float(minX) + float(hw) + bw;
        else if (point.x + float(hw) + bw > float(maxX))
            x = float(maxX) - float(hw) - bw;
    } else {
        // Here the box ends at the point, and only minX can push it.
        const float left = std::max(point.x - float(tw) - 2.0f * bw, float(minX));
        x = left + bw + float(hw);
    }
    float y;
    if (position & kBelow) {
        const float bottom = std::min(point.y + float(th) + 2.0f * bh, float(maxY));
        y = bottom - float(hh) - bh;
    } else if (position & kCentreY) {
        y = point.y;
        if (point.y - float(hh) - bh < float(minY))
            y = float(minY) + float(hh) + bh;
        else if (point.y + float(hh) + bh > float(maxY))
            y = float(maxY) - float(hh) - bh;
    } else {
        const float top = std::max(point.y - float(th) - 2.0f * bh, float(minY));
        y = top + bh + float(hh);
    }
    transform->SetX(x);
    transform->SetY(y);

    const float l = std::trunc(x - bw - float(hw)), t = std::trunc(y - bh - float(hh));
    const float r = std::trunc(x + bw + float(hw)), b = std::trunc(y + bh + float(hh));
    // Clockwise from the top left; the indices in Draw rely on this order to form two triangles.
    const float corners[4][2] = {{l, t}, {r, t}, {r, b}, {l, b}};
    for (int i = 0; i < 4; ++i) {
        quad[i].x = corners[i][0];
        quad[i].y = corners[i][1];
        quad[i].z = 0.0f;
    }

    if (shadowSprite) shadowSprite->SetText(text);
    currentText = text;
    state = kFadingIn;
    if (borderBox) {
        // The offset comes off both sides: a quad 110 wide with an offset of 5 gives a border 100
        // wide, and a negative offset makes it wider than the quad.
        borderBox->size->SetX(r - l - 2.0f * float(borderOffsetX));
        borderBox->size->SetY(b - t - 2.0f * float(borderOffsetY));
    }
    // Comes last because it may call OnShown at once, and a later kFadingIn would overwrite
    // kVisible.
    Fade(1.0f, &ShownCallback);
}

void ToolTip::Draw() {
    if (state == kHidden) return;
    TRenderer* renderer = TRenderer::Peek();
    if (renderer) {
        T2dVertex v[4];
        const float alpha = transform->GetAlpha();
        for (int i = 0; i < 4; ++i) {
            // Fades a copy, since scaling quad itself would multiply its alpha again on each
            // frame. A background alpha of 128 at half fade is drawn as 64.
            v[i] = quad[i];
            TColor32 c(quad[i].color);
            c.SetAlpha(std::clamp(int(float(c.GetAlpha()) * alpha), 0, 255));
            v[i].color = c.value;
        }
        static const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
        // With no texture set, the quad shows its plain vertex colours.
        if (const auto effect = renderer->Get2dEffect()) effect->SetTexture(nullptr);
        renderer->DrawIndexedVertices(kPrimTriangleList, TVertexSet::From2dVertices(v, 4), kIndices, 6);
    }
    container->Draw(TDrawSpec(), -1);
    if (borderBox) DrawBorderImage(container->spec, borderBox);
}

}  // namespace zvlib
