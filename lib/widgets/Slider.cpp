/*
 * A window with a thumb that the mouse drags along a rail, giving a value from 0 to 1. The value
 * has no field of its own: it is worked out from the thumb's place in thumbSpec, which
 * SetThumbPosition writes and GetValue reads back. PostChildrenInit must run first, as it loads
 * the pictures and sounds, picks the direction and resizes the window. After that the mouse
 * handlers switch the states dragging and rolledOver and choose currentGraphic, Update advances
 * the shared frame counter, and Draw puts it all on screen.
 */
#include "lib/widgets/Slider.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/render/TAnimatedSprite.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TMessage.h"
#include "core/script/text/TTextSprite.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/audio/LibraryAudio.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/frame/Numbers.h"
#include "lib/widgets/Settings.h"

namespace zvlib {

using namespace VO50;

namespace {

// Ninety degrees in radians, as a float.
constexpr float kQuarterTurn = 1.5707963705062866f;

// Gives 0 for a rail piece without a picture, so that a missing piece takes no room in the layout
// sums.
int TextureWidth(const std::shared_ptr<TSprite>& s) {
    return s && s->GetTexture() ? int(s->GetTexture()->GetWidth()) : 0;
}
int TextureHeight(const std::shared_ptr<TSprite>& s) {
    return s && s->GetTexture() ? int(s->GetTexture()->GetHeight()) : 0;
}

// Puts the point (ox, oy) of the picture at (x, y). Only the translation row of the matrix is
// written, so a turn or a stretch already in the other rows stays.
void Place(const std::shared_ptr<TSprite>& s, float x, float y, float ox, float oy) {
    s->spec.matrix.m[2][0] = x;
    s->spec.matrix.m[2][1] = y;
    s->spec.origin = TVec2(ox, oy);
    s->spec.flags |= kDrawOrigin;
}

}  // namespace

// The rail sprites exist from here on, even without textures, so that the layout and Draw can use
// them without null checks.
Slider::Slider() {
    vertical = true;
    railTop = TSprite::Create(0);
    railMiddle = TSprite::Create(0);
    railBottom = TSprite::Create(0);
}

Slider::~Slider() {
    AudioRelease(tickSound);
    AudioRelease(enterSound);
    AudioRelease(exitSound);
    AudioRelease(clickSound);
    valueText.reset();
    valueShadow.reset();
    shadow.reset();
    railTop.reset();
    railMiddle.reset();
    railBottom.reset();
    graphics.clear();
}

TWindow* Slider::Create() {
    return new Slider();
}

// Reads the style, loads the thumb pictures, then lays out the window. A missing "graphics" table
// ends it before the sounds and the layout; a missing "font" table ends it with the layout done
// but no value text.
void Slider::PostChildrenInit(TWindowStyle* style) {
    TWindow::PostChildrenInit(style);
    if (!style) return;
    showValue = style->GetBool("showvalue", false);
    loopAnimation = style->GetBool("loopanimation", true);
    margin = TruncateOrZero(style->GetNumber("xoffset", 0));
    animateSpeed = TruncateOrZero(style->GetNumber("animatespeed", 0));
    // An empty name is no rail piece, not a picture to look for.
    for (const auto& [rail, key] : {std::pair{&railTop, "railtop"}, std::pair{&railMiddle, "railmiddle"},
                                    std::pair{&railBottom, "railbottom"}}) {
        const str name = style->GetString(key, str());
        if (name.IsNotEmpty()) (*rail)->SetTexture(TTexture::Get(name));
    }
    dragTextOffset[0] = float(style->GetNumber("textclickxoffset", 0));
    dragTextOffset[1] = float(style->GetNumber("textclickyoffset", 0));
    rolloverTextOffset[0] = float(style->GetNumber("textrolloverxoffset", 0));
    rolloverTextOffset[1] = float(style->GetNumber("textrolloveryoffset", 0));
    const str shadowName = style->GetString("dropshadow", str());
    if (shadowName.IsNotEmpty()) {
        shadow = TSprite::Create(0, TTexture::Get(shadowName));
        shadow->spec.matrix.m[2][0] = float(style->GetNumber("shadowxoffset", 0));
        shadow->spec.matrix.m[2][1] = float(style->GetNumber("shadowyoffset", 0));
        shadow->spec.alpha = 0.5f;
    }

    std::unique_ptr<TLuaTable> names{style->GetTable("graphics")};
    if (!names) {
        ReportError("graphicsTable", "slider", 74, true);
        return;
    }
    enterSound = AudioLoad(style->GetString("soundenter", str()));
    exitSound = AudioLoad(style->GetString("soundexit", str()));
    clickSound = AudioLoad(style->GetString("soundclick", str()));
    tickSound = AudioLoad(style->GetString("soundtick", str()));
    int w0 = 0, h0 = 0;
    // The table counts from 1 and the first empty name ends the list. The order matters to the
    // mouse handlers: the first picture is the thumb at rest, the second the pressed one, the
    // third the one under the pointer.
    for (int i = 1;; ++i) {
        const str name = names->GetStringAt(i, str());
        if (name.IsEmpty()) break;
        auto sprite = TAnimatedSprite::Create(0);
        int w = 0, h = 0;
        if (auto animated = TAnimatedTexture::Get(name, true)) {
            sprite->SetTexture(animated);
            const TRect r = animated->GetFrameRect(0);
            w = r.right - r.left;
            h = r.bottom - r.top;
        } else if (auto texture = TTexture::Get(name)) {
            sprite->SetTexture(texture);
            w = int(texture->GetWidth());
            h = int(texture->GetHeight());
            // A still picture is drawn around its middle, which is where thumbSpec places the
            // thumb.
            sprite->spec.origin = TVec2(float(w / 2), float(h / 2));
            sprite->spec.flags |= kDrawOrigin;
        }
        // Only the first picture sets the size that the layout, the hit test and the value text
        // use. A name that loads nothing still gets an entry, so that the later pictures keep
        // their index.
        if (graphics.empty()) w0 = w, h0 = h;
        graphics.push_back(sprite);
    }
    currentGraphic = 0;
    halfWidth = w0 / 2;
    halfHeight = h0 / 2;

    // Layout: the rails fill the window's length; the window takes the
    // rail's thickness and whatever of the thumb sticks out on either side.
    const int thickness =
        std::max({TextureWidth(railTop), TextureWidth(railMiddle), TextureWidth(railBottom)});
    const int yOffset = TruncateOrZero(style->GetNumber("yoffset", 0));
    // The longer side sets the direction; a square window is vertical. This has to be settled
    // before SetSize below changes the sides.
    vertical = GetHeight() >= GetWidth();
    const int length = vertical ? GetHeight() : GetWidth();
    const int halfAcross = vertical ? halfWidth : halfHeight;
    const int topLength = TextureHeight(railTop), bottomLength = TextureHeight(railBottom);
    const int middleLength = TextureHeight(railMiddle);
    // The thumb's centre across the rail. With thickness 10, yoffset 0 and a thumb 32 wide, across
    // starts at 5 and the thumb sticks out by 16 - 5 = 11. The centre then moves to 16, the window
    // becomes max(21, 32) = 32 wide, and the rail's middle lies at 5 + 11 = 16.
    int across = thickness / 2 + yOffset;
    const int overhang = std::max(halfAcross - across, 0);
    across += overhang;
    const int size = std::max(thickness + overhang, across + halfAcross);
    // The middle piece is stretched over what the two ends leave free: a length of 200 with ends
    // of 20 each and a middle of 40 gives 160 / 40 = 4.
    const float railAt = float(thickness / 2 + overhang);
    const float middleScale =
        middleLength > 0 ? float(length - topLength - bottomLength) / float(middleLength) : 1.0f;
    if (vertical) {
        // The window moves back by the overhang, so that the rail stays where the style put it
        // while the window grows around it.
        SetPosition(GetLeft() - overhang, GetTop());
        SetSize(size, GetHeight());
        thumbSpec.matrix.m[2][0] = float(across);
        thumbSpec.matrix.m[2][1] = float(length / 2);
        Place(railTop, railAt, 0.0f, float(thickness / 2), 0.0f);
        Place(railMiddle, railAt, float(topLength), float(thickness / 2), 0.0f);
        railMiddle->spec.matrix.m[1][1] *= middleScale;
        // The origin is the lower edge of the picture, so the piece ends exactly at the window's
        // length.
        Place(railBottom, railAt, float(length), float(thickness / 2), float(bottomLength));
    } else {
        SetPosition(GetLeft(), GetTop() - overhang);
        SetSize(GetWidth(), size);
        // The thumb starts in the middle, a value of about 0.5, without a message and with no
        // number in the value text until SetValue is called.
        thumbSpec.matrix.m[2][0] = float(length / 2);
        thumbSpec.matrix.m[2][1] = float(across);
        // The rail images stand upright; a quarter turn lays them along x.
        for (auto* rail : {&railTop, &railMiddle, &railBottom}) (*rail)->spec.matrix.Rotate(-kQuarterTurn);
        Place(railTop, 0.0f, railAt, float(thickness / 2), 0.0f);
        Place(railMiddle, float(topLength), railAt, float(thickness / 2), 0.0f);
        // The image's own y runs along the slider once turned: stretch that.
        railMiddle->spec.matrix.m[1][0] *= middleScale;
        railMiddle->spec.matrix.m[1][1] *= middleScale;
        Place(railBottom, float(length), railAt, float(thickness / 2), float(bottomLength));
    }

    if (showValue) {
        std::unique_ptr<TLuaTable> font{style->GetTable("font")};
        if (!font) {
            ReportError("font", "slider", 209, true);
            return;
        }
        const uint32_t flags = uint32_t(TruncateOrZero(style->GetNumber("flags", 0)));
        const str fontName = font->GetStringAt(1, str());
        const int fontSize = TruncateOrZero(font->GetNumberAt(2, 0));
        const float tx = float(style->GetNumber("textxoffset", 0)),
                    ty = float(style->GetNumber("textyoffset", 0));
        valueText = TTextSprite::Create(w0, h0, flags, fontName, fontSize,
                                        font->GetColorAt(3, TColor(0, 0, 0, 0)), 0);
        if (valueText) {
            valueText->spec.matrix.m[2][0] += tx;
            valueText->spec.matrix.m[2][1] += ty;
        }
        const int shadowOffset = TruncateOrZero(style->GetNumber("dropshadowoffset", 0));
        // An offset of 0 means no text shadow. Otherwise the shadow is a second text sprite, moved
        // by the same amount right and down, and SetValue has to keep both texts alike.
        if (shadowOffset != 0) {
            valueShadow = TTextSprite::Create(w0, h0, flags, fontName, fontSize,
                                              style->GetColor("dropshadowcolor", TColor(0, 0, 0, 1)), 0);
            if (valueShadow) {
                valueShadow->spec.matrix.m[2][0] += tx + float(shadowOffset);
                valueShadow->spec.matrix.m[2][1] += ty + float(shadowOffset);
            }
        }
    }
}

// Measured from the window's rectangle at each call, so a later resize changes the value that the
// same thumb position stands for.
float Slider::Length() const {
    const TRect r = ScreenRect();
    return float(vertical ? r.bottom - r.top : r.right - r.left);
}

// The inverse of SetThumbPosition. With length 200 and margin 10 the thumb has 180 to travel, so a
// place of 55 gives (55 - 10) / 180 = 0.25. A window too short for its two margins gives 0 instead
// of dividing by zero or less.
float Slider::GetValue() const {
    const float range = Length() - 2.0f * float(margin);
    if (range <= 0.0f) return 0.0f;
    const float at = vertical ? thumbSpec.matrix.m[2][1] : thumbSpec.matrix.m[2][0];
    return std::clamp((at - float(margin)) / range, 0.0f, 1.0f);
}

str Slider::GetShownValue() const {
    return valueText ? valueText->GetText() : str();
}

// Sets the text and the thumb, then posts the change to the parent. The message comes last, so
// that whoever handles it reads the new value, and it is posted even when the value is the same as
// before.
void Slider::SetValue(float value) {
    // NaN needs its own test: clamp compares, each comparison with NaN is false, and it would pass
    // through into the thumb's position.
    value = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    if (showValue) {
        // The number shown runs from 0 to 99 and is cut, not rounded: 0.5 gives 49, and only a
        // full 1 gives 99.
        const str text = str::Format("%d", int(value * 99.0f));
        if (valueText) valueText->SetText(text);
        if (valueShadow) valueShadow->SetText(text);
    }
    SetThumbPosition(value);
    if (TWindowManager* manager = TWindowManager::Instance())
        manager->PostMessage(new TMessage(kSliderValChanged, GetName(), GetParent()));
}

void Slider::SetThumbPosition(float value) {
    const float at = value * (Length() - 2.0f * float(margin)) + float(margin);
    (vertical ? thumbSpec.matrix.m[2][1] : thumbSpec.matrix.m[2][0]) = at;
}

// Tests the box of the picture now shown, with the right and bottom edges left out. Its corner is
// set by half the first picture's size: a thumb at 55 whose first picture is 32 wide starts at 39,
// and with that picture shown x from 39 to 70 hits.
bool Slider::InThumb(const TPoint& point) const {
    if (graphics.empty()) return false;
    const auto& sprite = graphics[size_t(currentGraphic)];
    const auto texture = sprite->GetAnimatedTexture();
    int w = halfWidth * 2, h = halfHeight * 2;
    if (texture) {
        const TRect r = texture->GetFrameRect(0);
        w = r.right - r.left;
        h = r.bottom - r.top;
    } else if (sprite->GetTexture()) {
        w = int(sprite->GetTexture()->GetWidth());
        h = int(sprite->GetTexture()->GetHeight());
    }
    const int left = int(thumbSpec.matrix.m[2][0]) - halfWidth,
              top = int(thumbSpec.matrix.m[2][1]) - halfHeight;
    return point.x >= left && point.x < left + w && point.y >= top && point.y < top + h;
}

bool Slider::OnMouseDown(const TPoint& point) {
    if (disabled || !InThumb(point)) return false;
    dragging = true;
    currentGraphic = graphics.size() > 1 ? 1 : 0;
    // The distance from the pointer to the thumb's centre is kept for the whole drag, so that the
    // thumb does not jump to the pointer when it is grabbed off centre.
    grabX = int(thumbSpec.matrix.m[2][0]) - point.x;
    grabY = int(thumbSpec.matrix.m[2][1]) - point.y;
    AudioPlay(clickSound);
    return true;
}

// Without a drag this only tracks whether the pointer is over the thumb; during one it moves the
// thumb, even with the pointer outside it.
bool Slider::OnMouseMove(const TPoint& point) {
    if (disabled) return false;
    Settings* settings = Settings::Instance();
    // A button pressed elsewhere and held while passing over the thumb causes no rollover.
    if (settings && settings->leftButtonDown && !dragging) return false;
    if (!dragging) {
        if (InThumb(point)) {
            // The flag lets the sound and the leave tracking start once per visit, not at each
            // move inside the thumb.
            if (!rolledOver) {
                AudioPlay(enterSound);
                currentGraphic = graphics.size() > 2 ? 2 : 0;
                TrackMouseLeave(true);
                NotifyMousePointer(true);
                rolledOver = true;
            }
            return true;
        }
        if (rolledOver) OnMouseLeave();
        return false;
    }
    // Taken before SetValue so that the tick below sounds only when the 0 to 99 step changes, not
    // at each pixel. Both sides go through GetValue and so are rounded alike.
    const int shown = int(GetValue() * 99.0f);
    const float pointer = float(vertical ? point.y : point.x);
    // The thumb's wanted distance from the start of its travel. Grabbed at 60 with its centre at
    // 55, the offset is -5; a pointer at 105 with margin 10 gives 90, and over a range of 180 that
    // is a value of 0.5.
    const float c = pointer + float(vertical ? grabY : grabX) - float(margin);
    const float range = Length() - 2.0f * float(margin);
    const float at = vertical ? thumbSpec.matrix.m[2][1] : thumbSpec.matrix.m[2][0];
    if (range > 0.0f && at != pointer)
        SetValue((at > pointer ? std::max(c, 0.0f) : std::min(c, range)) / range);
    if (tickSound && int(GetValue() * 99.0f) != shown) AudioPlay(tickSound);
    return true;
}

bool Slider::OnMouseUp(const TPoint&) {
    if (disabled || !dragging) return false;
    dragging = false;
    currentGraphic = 0;
    return true;
}

bool Slider::OnMouseLeave() {
    // A drag goes on when the pointer leaves, so the rollover state is kept until a leave or a
    // move off the thumb after the button is up.
    if (!rolledOver || dragging || disabled) return false;
    TrackMouseLeave(false);
    rolledOver = false;
    NotifyMousePointer(false);
    currentGraphic = 0;
    AudioPlay(exitSound);
    return true;
}

// Advances the frame counter by the time passed. Draw applies the same counter to whichever
// picture is current.
bool Slider::Update() {
    if (graphics.empty()) return true;
    auto& sprite = graphics[size_t(currentGraphic)];
    const int frames = sprite->GetFrameCount();
    if (frames <= 1) {
        frame = 0;
        return true;
    }
    // A speed of 0 means no animation.
    if (animateSpeed <= 0) return true;
    DeltaTime* clock = DeltaTime::Instance();
    animationTime += clock ? std::max(clock->delta, 0) : 0;
    // Time left over is kept for the next call: at a speed of 40, a total of 100 steps two frames
    // and leaves 20. A long gap therefore catches up in one call.
    while (animationTime > animateSpeed) {
        animationTime -= animateSpeed;
        ++frame;
        // Without looping the animation stops on its last frame.
        if (frame >= frames) frame = loopAnimation ? 0 : frames - 1;
        sprite->SetFrame(frame);
    }
    return true;
}

void Slider::Draw() {
    TRenderer* renderer = TRenderer::Peek();
    // Begin2d is called only when the renderer is not in 2d already, so a draw nested in another's
    // 2d pass does not begin a second one.
    Begin2dGuard guard(renderer && !renderer->IsIn2d() && renderer->Begin2d());
    TDrawSpec rail = railSpec;
    rail.alpha *= alpha;
    TDrawSpec thumb;
    // The thumb is placed relative to the rail's spec, so moving railSpec moves both.
    thumbSpec.Compose(thumb, rail);
    if (shadow) {
        TDrawSpec s = thumb;
        if (rolledOver) {
            s.matrix.m[2][0] += 1.0f;
            s.matrix.m[2][1] += 1.0f;
        }
        shadow->Draw(s, -1);
    }
    // The stretched middle goes first, so that the two ends cover its seams.
    railMiddle->Draw(rail, -1);
    railTop->Draw(rail, -1);
    railBottom->Draw(rail, -1);
    if (!graphics.empty()) {
        graphics[size_t(currentGraphic)]->SetFrame(frame);
        graphics[size_t(currentGraphic)]->Draw(thumb, -1);
    }
    if (valueText) {
        TDrawSpec t = thumb;
        // A drag outranks a rollover, as both flags can be set at once; at rest the text gets no
        // extra offset.
        const float* offset = dragging ? dragTextOffset : (rolledOver ? rolloverTextOffset : nullptr);
        if (offset) {
            t.matrix.m[2][0] += offset[0];
            t.matrix.m[2][1] += offset[1];
        }
        if (valueShadow) valueShadow->Draw(t, -1);
        valueText->Draw(t, -1);
    }
}

}  // namespace zvlib
