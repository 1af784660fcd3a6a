/*
 * Implements a TButton that draws its own animated graphics, fixed images and a separate text for
 * each state, and is hit by the shape of its sprite instead of its rectangle. Init loads graphics
 * and sounds and sizes the window, then PostChildrenInit enlarges it for the state offsets and
 * builds the texts, so the order matters. The mouse handlers set the pressed and rolled-over flags
 * from which Draw picks text and offsets. Tweens write to transformSpec, and Update moves the
 * window after them from its home position. Two search functions at the end find such a button
 * below a given window.
 */
#include "lib/widgets/KTButton.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/TClock.h"
#include "core/foundation/TStringTable.h"
#include "core/platform/TPlatform.h"
#include "core/render/TAnimatedSprite.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TMessage.h"
#include "core/script/text/TTextSprite.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/audio/LibraryAudio.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/TextObject.h"

namespace zvlib {

using namespace VO50;

// While set, the sprite hit test gets a threshold of -1 instead of kHitThreshold, for all buttons
// that use sprite collision.
bool gLooseButtonHit = false;

namespace {

// Marks "no anchor given"; Init compares against it exactly, so a style whose positionx has this
// value is treated as having none.
constexpr float kNoAnchor = 99999.0f;
// Half of pi, in radians; the style's "rotate" counts in these steps.
constexpr float kQuarterTurn = 1.5707963705062866f;
constexpr int kHitThreshold = 127;

// Column order of the state rows in offsets. The text rows follow the graphic rows, so kTextOffset
// is added to a state: disabled text reads row 3 + 2 = 5.
enum Offset { kPressedOffset = 0, kRolloverOffset = 1, kDisabledOffset = 2, kTextOffset = 3 };

// The text with every tag but "<br>" removed.
str StripTags(const str& text) {
    // Works left to right: "<br>" is stepped over, other tags are cut out and the scan restarts,
    // which ends because the string gets shorter with each cut. "<b>Play</b><br>now" becomes
    // "Play<br>now". A '<' with no '>' after it stops the scan and stays in the text.
    std::string s = text.CStr();
    size_t from = 0;
    for (;;) {
        const size_t open = s.find('<', from);
        if (open == std::string::npos) break;
        if (s.compare(open, 4, "<br>") == 0) {
            from = open + 4;
            continue;
        }
        const size_t close = s.find('>', open);
        if (close == std::string::npos) break;
        s.erase(open, close - open + 1);
        from = 0;
    }
    return str(s.c_str());
}

// Without a platform object the game counts as being in the foreground, so rollovers still work.
bool InForeground() {
    TPlatform* platform = TPlatform::Instance();
    return !platform || platform->IsForeground();
}

// Without a Settings instance the mouse button counts as released.
bool MouseHeld() {
    Settings* settings = Settings::Instance();
    return settings && settings->leftButtonDown;
}

}  // namespace

KTButton::KTButton() : listener(new Listener(this)) {
    // The transform works directly on transformSpec, so a tween on it shows up in drawing, hit
    // testing and the window position with no copying step.
    transform = std::make_unique<TM_Transform2D>(&transformSpec);
    if (TWindowManager* manager = TWindowManager::Instance()) {
        manager->AddMessageListener(listener);
        listenerListed = true;
    }
}

KTButton::~KTButton() {
    TWindowManager* manager = TWindowManager::Instance();
    // The listener is deleted here only if it was never listed or the manager confirms its
    // removal. In the remaining cases it is left alone, because a manager might still hold the
    // pointer.
    if (!listenerListed || (manager && manager->RemoveMessageListener(listener))) delete listener;
    listener = nullptr;
    AudioRelease(enterSound);
    AudioRelease(exitSound);
    AudioRelease(clickSound);
    transform.reset();
    extraTexts.clear();
    overlayTexts.clear();
    disabledText.reset();
    pressedText.reset();
    rolloverText.reset();
    graphics.clear();
    normalText.reset();
    images.clear();
}

TWindow* KTButton::Create() {
    return new KTButton();
}

void KTButton::Init(TWindowStyle* style) {
    TButton::Init(style);
    if (!style) return;
    int width = GetWidth(), height = GetHeight();
    const bool flipH = style->GetBool("flipimagehorz", false);
    const bool flipV = style->GetBool("flipimagevert", false);
    const bool arbitrary = style->GetBool("usearbitrarycenter", false);
    // With "usearbitrarycenter" one anchor serves twice: as the origin of still graphics and as
    // the position of the entries in "images".
    float anchorX = kNoAnchor, anchorY = kNoAnchor;
    if (arbitrary) {
        anchorX = float(style->GetNumber("positionx", 0));
        anchorY = float(style->GetNumber("positiony", 0));
    }
    const uint32_t flipFlags = (flipH ? kDrawMirrorX : 0u) | (flipV ? kDrawMirrorY : 0u);

    if (std::unique_ptr<TLuaTable> names{style->GetTable("buttongraphics")}) {
        // The list ends at the first empty name. A name's place in it becomes the graphic index
        // that ShowGraphic selects by state, so reordering the style's list changes which state
        // shows which picture.
        for (int i = 1;; ++i) {
            const str name = names->GetStringAt(i, str());
            if (name.IsEmpty()) break;
            ButtonImage image;
            image.sprite = TAnimatedSprite::Create(0);
            std::shared_ptr<TTexture> texture;
            // An animated texture is tried first and a still one second. If neither exists, the
            // sprite is still added without a texture, which keeps the later graphics at their
            // proper indices.
            if (auto animated = TAnimatedTexture::Get(name, true)) {
                image.sprite->SetTexture(animated);
                const TRect r = animated->GetFrameRect(0);
                image.width = r.right - r.left;
                image.height = r.bottom - r.top;
            } else if ((texture = TTexture::Get(name))) {
                image.sprite->SetTexture(texture);
                image.width = int32_t(texture->GetWidth());
                image.height = int32_t(texture->GetHeight());
                // A still texture is drawn around its origin, by default its centre: a 100 x 40
                // picture gets (50, 20). PostChildrenInit places the graphic by its centre to
                // match, and the rotation turns about the same point.
                image.sprite->spec.flags |= kDrawOrigin;
                image.sprite->spec.origin = anchorX != kNoAnchor
                                                ? TVec2(anchorX, anchorY)
                                                : TVec2(float(image.width / 2), float(image.height / 2));
            }
            image.sprite->spec.flags |= flipFlags;
            // The window grows to the largest graphic in each direction and never shrinks below
            // the size it had after TButton::Init.
            width = std::max(width, int(image.width));
            height = std::max(height, int(image.height));
            graphics.push_back(image);
        }
    }
    SetSize(width, height);

    currentGraphic = 0;
    // The time one frame stays up, in the units of DeltaTime's delta; 0 or less stops the
    // animation.
    animateSpeed = TruncateOrZero(style->GetNumber("animatespeed", 0));
    loopAnimation = style->GetBool("loopanimation", true);
    onAlpha = float(style->GetNumber("onalpha", 1.0));
    offAlpha = float(style->GetNumber("offalpha", 1.0));
    disabledFadeTime = TruncateOrZero(style->GetNumber("timedisabledfade", 0));
    disabledAlpha = float(style->GetNumber("alphadisabledfade", 1.0));
    spriteCollision = style->GetBool("spritecollision", true);
    frame = 0;
    on = false;

    if (std::unique_ptr<TLuaTable> list{style->GetTable("images")}) {
        for (int i = 1;; ++i) {
            std::unique_ptr<TLuaTable> entry{list->GetTableAt(i)};
            if (!entry) break;
            auto sprite = TSprite::Create(0, TTexture::Get(entry->GetString("image", str())));
            // With an arbitrary centre the entry's own x and y are ignored and the images all
            // stand at the anchor.
            const float x = arbitrary ? anchorX : float(entry->GetNumber("x", 0));
            const float y = arbitrary ? anchorY : float(entry->GetNumber("y", 0));
            sprite->spec.matrix.m[2][0] = x;
            sprite->spec.matrix.m[2][1] = y;
            images.push_back(sprite);
        }
    }
    enterSound = AudioLoad(style->GetString("soundenter", str()));
    exitSound = AudioLoad(style->GetString("soundexit", str()));
    clickSound = AudioLoad(style->GetString("soundclick", str()));
}

// Reads the font table by position: name, size, colour. An overlay copy takes overlaySize instead
// of the table's size and loses its tags except "<br>"; a shadow passes colorOverride to replace
// the font's colour.
std::shared_ptr<TextObject> KTButton::MakeStateText(TLuaTable* font, const str& text, TWindowStyle* style,
                                                    bool overlay, int overlaySize,
                                                    const TColor* colorOverride) {
    const str fontName = font ? font->GetStringAt(1, str()) : str();
    const int size = overlay ? overlaySize : (font ? TruncateOrZero(font->GetNumberAt(2, 0)) : 0);
    const TColor color = colorOverride
                             ? *colorOverride
                             : (font ? font->GetColorAt(3, TColor(0, 0, 0, 0)) : TColor(0, 0, 0, 0));
    // "textwidth" is a fraction of the button's width, so 0.5 on a window 200 wide gives a box of
    // 100. The width is the one after PostChildrenInit has grown and turned the window.
    const int boxWidth = TruncateOrZero(style->GetNumber("textwidth", 1.0) * GetWidth());
    auto object = std::make_shared<TextObject>();
    object->Init(style->GetBool("linebreak", false), fontName, boxWidth, GetHeight(), 5, size,
                 overlay ? StripTags(text) : text, 0, false, 1.0f, false, color, TColor(0, 0, 0, 0.5f));
    object->transform->SetX(float(style->GetNumber("textxoffset", 0)));
    object->transform->SetY(float(style->GetNumber("textyoffset", 0)));
    return object;
}

void KTButton::PostChildrenInit(TWindowStyle* style) {
    TButton::PostChildrenInit(style);
    if (!style) return;
    // The row order must match the Offset enum: pressed, rollover, disabled for the graphic, then
    // the same three for the text.
    static const char* const kKeys[6][2] = {{"clickxoffset", "clickyoffset"},
                                            {"rolloverxoffset", "rolloveryoffset"},
                                            {"disabledxoffset", "disabledyoffset"},
                                            {"textclickxoffset", "textclickyoffset"},
                                            {"textrolloverxoffset", "textrolloveryoffset"},
                                            {"textdisabledxoffset", "textdisabledyoffset"}};
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 2; ++k) offsets[i][k] = float(style->GetNumber(kKeys[i][k], 0));

    // Finds the span of the graphic's offsets, starting at 0 so the unshifted graphic is included.
    // Text offsets do not count towards it.
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 3; ++i) {
        minX = std::min(minX, TruncateOrZero(offsets[i][0]));
        maxX = std::max(maxX, TruncateOrZero(offsets[i][0]));
        minY = std::min(minY, TruncateOrZero(offsets[i][1]));
        maxY = std::max(maxY, TruncateOrZero(offsets[i][1]));
    }
    const int w0 = GetWidth(), h0 = GetHeight();
    // Widens the window so a shifted graphic still lies inside. With width 100 and x offsets 4, -3
    // and 0, the left edge moves by -3 and the width becomes 100 + 4 + 3 = 107.
    SetPosition(GetLeft() + minX, GetTop() + minY);
    SetSize(w0 + maxX - minX, h0 + maxY - minY);
    homeSpec.matrix.m[2][0] = float(GetLeft());
    homeSpec.matrix.m[2][1] = float(GetTop());

    const int turns = TruncateOrZero(style->GetNumber("rotate", 0));
    if (turns > 0) {
        // An odd number of quarter turns swaps width and height about the window's centre. A 100 x
        // 40 window at (0, 0) has its centre at (50, 20) and becomes 40 x 100 at (30, -30). Home
        // is stored again, or Update would move the window back.
        if (turns % 2) {
            const int cx = GetLeft() + GetWidth() / 2, cy = GetTop() + GetHeight() / 2;
            const int w = GetHeight(), h = GetWidth();
            SetPosition(cx - w / 2, cy - h / 2);
            SetSize(w, h);
            homeSpec.matrix.m[2][0] = float(GetLeft());
            homeSpec.matrix.m[2][1] = float(GetTop());
        }
        graphicSpec.matrix.Rotate(float(turns) * kQuarterTurn);
    }
    // The normal graphic stays where it was before the window grew by the
    // offsets' span (moved by minX, minY).
    imageOffset = TVec2(float(-minX), float(-minY));
    // The graphic's centre within the window, from the size before growth, swapped for odd turns.
    // In the example of width 100 and minX -3, it is 50 + 3 = 53.
    graphicSpec.matrix.m[2][0] = float((turns % 2 ? h0 : w0) / 2 - minX);
    graphicSpec.matrix.m[2][1] = float((turns % 2 ? w0 : h0) / 2 - minY);

    str text = style->GetString("text", str());
    if (text.IsNotEmpty()) {
        // A leading '#' makes the rest a key into the platform's string table. Without a table the
        // text is kept as written, '#' included.
        if (text.CharAt(0) == '#') {
            TPlatform* platform = TPlatform::Instance();
            if (TStringTable* table = platform ? platform->GetStringTable() : nullptr)
                text = table->GetString(text.Substring(1));
        }
        std::unique_ptr<TLuaTable> font{style->GetTable("font")};
        if (!font) {
            ReportError("fontTable", "ktbutton", 275, true);
        } else {
            const bool overlay = style->GetBool("drawtextoverlay", false);
            const int shadowOffset = TruncateOrZero(style->GetNumber("dropshadowoffset", 0));
            const TColor shadowColor = style->GetColor("dropshadowcolor", TColor(0, 0, 0, 1));
            // Attaches the optional overlay and shadow to a state's text sprite as children, so
            // they are drawn with that state only. The objects are also kept in lists, through
            // which SetText reaches them later.
            auto decorate = [&](const std::shared_ptr<TextObject>& stateText, TLuaTable* stateFont,
                                int fitted) {
                if (!stateText->GetTextSprite()) return;
                if (overlay) {
                    auto copy = MakeStateText(stateFont, text, style, true, fitted);
                    if (copy->GetTextSprite()) stateText->GetTextSprite()->AddChild(copy->GetTextSprite());
                    overlayTexts.push_back(copy);
                }
                if (shadowOffset != 0) {
                    auto shadow = MakeStateText(stateFont, text, style, false, 0, &shadowColor);
                    if (auto sprite = shadow->GetTextSprite()) {
                        sprite->SetLayer(-1);
                        // Overwrites the text offsets that MakeStateText took from the style,
                        // leaving only the shadow's own distance on the child.
                        shadow->transform->SetX(float(shadowOffset));
                        shadow->transform->SetY(float(shadowOffset));
                        stateText->GetTextSprite()->AddChild(sprite);
                    }
                    extraTexts.push_back(shadow);
                }
            };
            normalText = MakeStateText(font.get(), text, style, false, 0);
            // The overlay is given the size the text was actually fitted to, since fitting its
            // stripped text separately could yield another size.
            decorate(normalText, font.get(), normalText->fittedFontSize);
            struct {
                const char* key;
                std::shared_ptr<TextObject>* slot;
            } const states[] = {{"fontrollover", &rolloverText},
                                {"fontclick", &pressedText},
                                {"fontdisabled", &disabledText}};
            // States without a font table of their own get no text object; GetShownText then falls
            // back to another one.
            for (const auto& s : states) {
                std::unique_ptr<TLuaTable> stateFont{style->GetTable(s.key)};
                if (!stateFont) continue;
                *s.slot = MakeStateText(stateFont.get(), text, style, false, 0);
                decorate(*s.slot, stateFont.get(), (*s.slot)->fittedFontSize);
            }
        }
    }
    // Toggles and radio buttons begin in the off state set by Init. Update changes this alpha only
    // when the state flips, so the first value has to be set here.
    if (GetKind() == kToggle || GetKind() == kRadio) graphicSpec.alpha = offAlpha;
    Update();
}

// A toggle that is on keeps its "on" graphic through press and rollover, provided the style lists
// enough graphics for one.
int KTButton::Pick(int index) const {
    if (GetKind() == kToggle && on && graphics.size() > kDisabledOrOn) return kDisabledOrOn;
    return index;
}

void KTButton::ShowGraphic(int index) {
    // A state without its own graphic falls back to the first, so a button with a single picture
    // works in all states. This also keeps currentGraphic a valid index whenever graphics is not
    // empty.
    if (index < 0 || size_t(index) >= graphics.size()) index = 0;
    currentGraphic = index;
}

TextObject* KTButton::GetShownText() const {
    // Disabled or not answering outranks pressed, which outranks rolled over. A state whose text
    // is missing falls through to the next test; the result is null when the button has no text at
    // all.
    if ((disabled || !answers) && disabledText) return disabledText.get();
    if (pressed && pressedText) return pressedText.get();
    if (rolledOver && rolloverText) return rolloverText.get();
    return normalText.get();
}

TDrawSpec KTButton::MovedSpec() const {
    // The window stands where the tween moved the button (Update), so what
    // is drawn and hit inside it keeps only the rest of the move.
    TDrawSpec moved = transformSpec;
    // Takes off the whole pixels the window has already moved. With home 100 and a tween at 12.5,
    // the window stands at 112, so 12 is subtracted and 0.5 remains; without this the move would
    // count twice.
    moved.matrix.m[2][0] -= float(GetLeft() - TruncateOrZero(homeSpec.matrix.m[2][0]));
    moved.matrix.m[2][1] -= float(GetTop() - TruncateOrZero(homeSpec.matrix.m[2][1]));
    return moved;
}

TDrawSpec KTButton::StateSpec(bool text) const {
    TDrawSpec spec;
    graphicSpec.Compose(spec, MovedSpec());
    const int base = text ? kTextOffset : 0;
    int state = -1;
    // Same precedence as in GetShownText, but just one state's offset applies, even if that state
    // has no text or graphic of its own.
    if (disabled || !answers)
        state = kDisabledOffset;
    else if (pressed)
        state = kPressedOffset;
    else if (rolledOver)
        state = kRolloverOffset;
    if (state >= 0) {
        spec.matrix.m[2][0] += offsets[base + state][0];
        spec.matrix.m[2][1] += offsets[base + state][1];
    }
    return spec;
}

void KTButton::Draw() {
    if (hidden) return;
    TRenderer* renderer = TRenderer::Peek();
    // Starts 2D drawing only if a renderer exists and is not in 2D already, so the button can be
    // drawn inside a caller's 2D pass.
    Begin2dGuard guard(renderer && !renderer->IsIn2d() && renderer->Begin2d());
    const TDrawSpec spec = StateSpec(false);
    if (size_t(currentGraphic) < graphics.size() && graphics[currentGraphic].sprite) {
        graphics[currentGraphic].sprite->SetFrame(frame);
        graphics[currentGraphic].sprite->Draw(spec, -1);
    }
    // Drawing order is graphic, images, DrawExtra, then text, which ends up on top.
    for (const auto& image : images) image->Draw(spec, -1);
    DrawExtra(spec);
    if (TextObject* text = GetShownText()) text->Draw(StateSpec(true));
}

bool KTButton::Update() {
    // Completes a disable made by Enable. TButton's handler is called directly because this
    // class's OnMouseLeave returns at once while disabled. The pointer is notified only if it had
    // been told of a rollover.
    if (resetRequest) {
        resetRequest = false;
        pressed = false;
        if (rolledOver) NotifyMousePointer(false);
        rolledOver = false;
        TButton::OnMouseLeave();
    }
    // The window follows the tween's move from home: the button is drawn,
    // clipped and hit where it is seen.
    const int homeX = TruncateOrZero(homeSpec.matrix.m[2][0]),
              homeY = TruncateOrZero(homeSpec.matrix.m[2][1]);
    const int x = TruncateOrZero(double(homeX) + double(transformSpec.matrix.m[2][0])),
              y = TruncateOrZero(double(homeY) + double(transformSpec.matrix.m[2][1]));
    if (GetLeft() != x || GetTop() != y) SetPosition(x, y);
    if (graphics.empty()) return true;

    // The engine button owns the toggle state and "on" mirrors it; the look is refreshed only when
    // the two differ. Toggles also change graphic, radio buttons just their alpha.
    if ((GetKind() == kToggle || GetKind() == kRadio) && !disabled && GetToggleState() != on) {
        on = !on;
        const float alpha = on ? onAlpha : offAlpha;
        graphicSpec.alpha = alpha;
        if (normalText) normalText->SetAlpha(alpha);
        if (GetKind() == kToggle)
            ShowGraphic(on && graphics.size() > kDisabledOrOn ? kDisabledOrOn : kNormal);
    }

    auto& sprite = graphics[currentGraphic].sprite;
    const int frames = sprite ? sprite->GetFrameCount() : 1;
    if (frames < 2) {
        frame = 0;
        return true;
    }
    // A speed of 0 means no animation (it would never catch up).
    if (animateSpeed <= 0) return true;
    DeltaTime* clock = DeltaTime::Instance();
    animationTime += clock ? std::max(clock->delta, 0) : 0;
    // Catches up on long frames and carries the rest over. With a speed of 40 and 100 accumulated,
    // two frames pass and 20 remains; exactly 40 does not advance yet.
    while (animationTime > animateSpeed) {
        animationTime -= animateSpeed;
        if (frame + 1 >= frames) {
            if (!loopAnimation) {
                // A finished one-shot animation stays on its last frame, and the time is dropped
                // so that it does not pile up.
                animationTime = 0;
                break;
            }
            frame = 0;
        } else {
            ++frame;
        }
        sprite->SetFrame(frame);
    }
    return true;
}

// Use this to move the button for good: Update recomputes the window position from home, so a bare
// SetPosition lasts only until then.
void KTButton::SetHomePosition(int x, int y) {
    homeSpec.matrix.m[2][0] = float(x);
    homeSpec.matrix.m[2][1] = float(y);
    SetPosition(x, y);
}

bool KTButton::HitTestSprite(const TPoint& point) {
    // Without sprite collision any point passed in counts as a hit. With it, a button that has no
    // graphics is never hit here, which is why the mouse handlers deal with that case first.
    if (!spriteCollision) return true;
    if (graphics.empty()) return false;
    const auto& sprite = graphics[size_t(currentGraphic) < graphics.size() ? currentGraphic : 0].sprite;
    if (!sprite) return false;
    TDrawSpec spec;
    // State offsets are left out on purpose of the hit area: it stays put when a press or rollover
    // shifts the picture, so the shift itself cannot move the button from under the pointer.
    graphicSpec.Compose(spec, MovedSpec());
    return sprite->HitTest(point.x, point.y, spec, gLooseButtonHit ? -1 : kHitThreshold, 0);
}

bool KTButton::OnMouseDown(const TPoint& point) {
    if (!answers) return false;
    if (graphics.empty()) return disabled ? false : TButton::OnMouseDown(point);
    if (disabled || !HitTestSprite(point)) return false;
    ShowGraphic(Pick(kPressed));
    const auto& sprite = graphics.empty() ? nullptr : graphics[currentGraphic].sprite;
    // A still graphic resets the frame; an animated one goes on from its current frame.
    if (!sprite || sprite->GetFrameCount() < 2) frame = 0;
    AudioPlay(clickSound);
    pressed = true;
    TButton::OnMouseDown(point);
    return true;
}

bool KTButton::OnMouseUp(const TPoint& point) {
    if (disabled || !answers) return false;
    if (graphics.empty()) return TButton::OnMouseUp(point);
    // The press ends wherever the pointer is released, and the graphic depends on whether it is
    // still over the sprite. Our own state is settled before TButton handles the release.
    pressed = false;
    ShowGraphic(Pick(HitTestSprite(point) ? kRollover : kNormal));
    frame = 0;
    return TButton::OnMouseUp(point);
}

bool KTButton::OnMouseMove(const TPoint& point) {
    if (!answers) return false;
    if (graphics.empty() && !disabled) {
        // Drawn with the engine button's own faces: the pointer is over it
        // when that button rolls over, and says so as every button does.
        const bool handled = TButton::OnMouseMove(point);
        if (!rolledOver && GetButtonState() == TButton::kRollover && !MouseHeld() && InForeground()) {
            rolledOver = true;
            NotifyMousePointer(true);
        }
        return handled;
    }
    if (disabled) {
        if (rolledOver) OnMouseLeave();
        return false;
    }
    // The pointer can be inside the window but off the sprite's shape, so leaving the shape is
    // treated like leaving the window.
    if (!HitTestSprite(point)) {
        if (rolledOver) OnMouseLeave();
        return false;
    }
    // While the mouse button is held or the game is in the background, the move is taken but no
    // rollover begins.
    if (MouseHeld() || !InForeground()) return true;
    ShowGraphic(Pick(pressed ? kPressed : kRollover));
    // Sound, frame reset and pointer notice belong to the moment of entry; rolledOver stops them
    // from repeating on later moves.
    if (!rolledOver) {
        if (!pressed) AudioPlay(enterSound);
        rolledOver = true;
        frame = 0;
        NotifyMousePointer(true);
        if (!graphics.empty() && graphics[currentGraphic].sprite)
            graphics[currentGraphic].sprite->SetFrame(0);
    }
    TButton::OnMouseMove(point);
    return true;
}

bool KTButton::OnMouseLeave() {
    if (disabled) return false;
    if (graphics.empty()) {
        if (rolledOver) {
            rolledOver = false;
            NotifyMousePointer(false);
        }
        return TButton::OnMouseLeave();
    }
    // A pressed button keeps its pressed look when the pointer leaves; OnMouseUp picks the next
    // graphic.
    if (pressed) return true;
    if (rolledOver) {
        AudioPlay(exitSound);
        rolledOver = false;
        NotifyMousePointer(false);
    }
    ShowGraphic(Pick(kNormal));
    frame = 0;
    return TButton::OnMouseLeave();
}

void KTButton::Pause() {
    paused = true;
    // Holds only the tweens on this button's transform. The graphic's frame animation runs in
    // Update and is not affected.
    if (TransformManager* tweens = TransformManager::Instance()) tweens->Pause(transform.get());
}

void KTButton::Resume() {
    paused = false;
    if (TransformManager* tweens = TransformManager::Instance()) tweens->Resume(transform.get());
}

void KTButton::SetText(const str& text) {
    // A button built without style text has no text objects, so the engine button's label is used
    // instead.
    if (!normalText) {
        SetLabel(text);
        return;
    }
    for (auto* t : {&normalText, &rolloverText, &pressedText, &disabledText})
        if (*t) (*t)->SetText(text);
    for (auto& t : extraTexts) t->SetText(text);
    for (auto& t : overlayTexts) t->SetText(StripTags(text));
}

void KTButton::SetAlpha(float alpha) {
    // The given alpha is scaled by the toggle's current look: 0.5 on a switched-off button with an
    // offAlpha of 0.6 gives 0.3.
    if (GetKind() == kToggle || GetKind() == kRadio) alpha *= on ? onAlpha : offAlpha;
    graphicSpec.alpha = alpha;
}

void KTButton::SetImageAlpha(float alpha) {
    for (auto& image : images) image->spec.alpha = alpha;
}

// Switches between the lit and the off look without touching the flags. For a toggle the last
// graphic means "on", so it is never used to show it disabled; its off look comes from the alpha
// alone.
void KTButton::ShowOff(bool off, bool fade) {
    if (!off) {
        ShowGraphic(GetKind() == kToggle && on && graphics.size() > kDisabledOrOn ? kDisabledOrOn : kNormal);
    } else if (graphics.size() > kDisabledOrOn) {
        ShowGraphic(GetKind() == kToggle ? (on ? kDisabledOrOn : kNormal) : kDisabledOrOn);
    }
    // A disabledAlpha of 1 means the style wants no dimming, so the transform's alpha and its
    // tweens are left untouched.
    if (disabledAlpha != 1.0f) {
        const float target = off ? disabledAlpha : 1.0f;
        TransformManager* tweens = TransformManager::Instance();
        if (fade && tweens) {
            // Clears the transform's running tweens first, so that an earlier fade cannot work
            // against the new one.
            tweens->RemoveTarget(transform.get());
            auto* step = new TM_Step();
            step->Add(new TM_Alpha(uint32_t(std::max(disabledFadeTime, 0)), 0, target, kCurrentValue, 3));
            tweens->Add(transform.get(), step);
        } else {
            transform->SetAlpha(target);
        }
    }
}

void KTButton::Enable(bool enable, bool fade) {
    if (disabled == !enable) return;
    // Not answering, it is drawn off already.
    if (answers) ShowOff(!enable, fade);
    disabled = !enable;
    // The press and rollover are dropped in the next Update, not here. Enabling again before that
    // cancels the request.
    resetRequest = !enable;
}

// Works alongside Enable: the button looks lit only when it is both enabled and answering.
// Whichever flag changes second while the other still holds it off leaves the look alone.
void KTButton::SetAnswers(bool answering) {
    if (answers == answering) return;
    answers = answering;
    // Drawn as a disabled button while it does not answer: a face drawn
    // lit would promise a press.
    if (!disabled) {
        ShowOff(!answering, true);
        frame = 0;
    }
    if (answering) return;
    // Let go at once: a press begun would promise a click.
    pressed = false;
    if (rolledOver) NotifyMousePointer(false);
    rolledOver = false;
    TButton::OnMouseLeave();
}

// Brings the button's tweens in line with its modal window's clock when modal windows change. The
// paused flag makes Pause and Resume run once per change, and false is returned so the message is
// not claimed.
bool KTButton::OnListenedMessage(TMessage* message) {
    if (!message) return false;
    const int type = message->GetType();
    if (type != kUserMessageBase && type != kModalClosed) return false;
    TModalWindow* modal = GetParentModal();
    const bool modalPaused = modal && modal->GetClock() && modal->GetClock()->IsPaused();
    if (modalPaused && !paused) Pause();
    if (!modalPaused && paused) Resume();
    return false;
}

// Searches from the modal window, not from root, so a different window found at that point gives
// null. The parent walk then accepts the button only if it is root or lies below it.
KTButton* ButtonAt(TWindow* root, const TPoint& screen, bool answering) {
    TModalWindow* modal = root ? root->GetParentModal() : nullptr;
    if (!modal) return nullptr;
    TPoint p = screen;
    modal->FromScreen(p);
    auto* button = WindowCast<KTButton>(modal->FindWindowAt(p, -1));
    if (!button || (answering && button->IsDisabled()) || button->hidden || !button->IsShownInTree())
        return nullptr;
    bool inRoot = false;
    for (TWindow* w = button; w && !inRoot; w = w->GetParent()) inRoot = w == root;
    if (!inRoot) return nullptr;
    // FromScreen converts its argument in place, so the untouched screen point is copied again for
    // the button's own coordinates.
    TPoint local = screen;
    button->FromScreen(local);
    return button->HitTestSprite(local) ? button : nullptr;
}

// Relies on the rollover and press flags left by the mouse handlers, not on a position. Searches
// depth first, testing a window before its children, and skips the whole branch below an invisible
// one.
KTButton* FindButtonUnderPointer(TWindow* root) {
    if (!root || !root->HasFlags(VO50::kWindowVisible)) return nullptr;
    if (auto* button = dynamic_cast<KTButton*>(root))
        if (!button->hidden && !button->IsDisabled() && button->Answers() &&
            (button->IsRolledOver() || button->IsPressed()) && button->IsShownInTree())
            return button;
    KTButton* found = nullptr;
    WindowListWalk(root->GetChildren(), false, [&](TWindow* child) {
        found = FindButtonUnderPointer(child);
        // Returning false ends the walk, so the first match is kept and not overwritten by a later
        // sibling.
        return found == nullptr;
    });
    return found;
}

}  // namespace zvlib
