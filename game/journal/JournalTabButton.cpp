/*
 * Draws a tab button's label and its selection overlay in one extra pass, and fades the overlay
 * through the tween manager. Init takes offsets, rotation and texture names from the style, and
 * LoadActiveGraphics must run before an overlay picture can appear. SetActive changes the alpha in
 * overlayDrawState through overlayTransform, and DrawExtra composes that state with the button's
 * spec at each draw, so a running fade shows without further calls. The active flag also decides
 * whether a press reaches the library button.
 */
#include "game/journal/JournalTabButton.h"

#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/widgets/TextObject.h"

namespace velmora {

using namespace VO50;
using zvlib::TextObject;
using zvlib::TransformManager;

JournalTabButton::JournalTabButton()
    : activeSprite(TSprite::Create(0)), activeOverSprite(TSprite::Create(0)) {
    // Each transform writes into a draw state held by this object. The header declares each state
    // before its transform, so the transform is destroyed first and never points at a dead state.
    textTransform = std::make_unique<zvlib::TM_Transform2D>(&textDrawState);
    overlayTransform = std::make_unique<zvlib::TM_Transform2D>(&overlayDrawState);
}

// The transforms leave the tween manager as they go.
JournalTabButton::~JournalTabButton() = default;

TWindow* JournalTabButton::Create() {
    return new JournalTabButton();
}

void JournalTabButton::Init(TWindowStyle* style) {
    KTButton::Init(style);
    if (!style) return;
    textRotation = float(style->GetNumber("textrotation", 0));
    textTransform->SetRotationZ(textRotation);
    activeGraphicsName = style->GetString("activegraphics", str());
    activeGraphicsOverName = style->GetString("activegraphicsover", str());
    // The offset is added to the present place, not written over it: from x 0, an offset of 12
    // gives 12, and a second Init with the same style would give 24.
    textTransform->SetX(textTransform->GetX() + float(style->GetNumber("textxoffset", 0)));
    textTransform->SetY(textTransform->GetY() + float(style->GetNumber("textyoffset", 0)));
    clickDrawState.matrix.m[2][0] = float(style->GetNumber("textclickxoffset", 0));
    clickDrawState.matrix.m[2][1] = float(style->GetNumber("textclickyoffset", 0));
}

void JournalTabButton::PostChildrenInit(TWindowStyle* style) {
    KTButton::PostChildrenInit(style);
    // The label's offset is the place of textDrawState, outside its turn;
    // the button's own texts would otherwise carry it a second time.
    for (TextObject* text : {normalText.get(), rolloverText.get(), pressedText.get(), disabledText.get()})
        if (text && text->transform) {
            text->transform->SetX(0.0f);
            text->transform->SetY(0.0f);
        }
}

bool JournalTabButton::OnMouseDown(const TPoint& point) {
    // The flag changes at the start of a fade, so presses are refused from the moment SetActive
    // selects the tab, not from the end of the fade.
    if (active) return false;
    return KTButton::OnMouseDown(point);
}

void JournalTabButton::DrawExtra(const TDrawSpec& spec) {
    TextObject* label = GetShownText();
    if (label) label->SetAlpha(1.0f);
    TDrawSpec overlay;
    overlayDrawState.Compose(overlay, spec);
    // There is no fallback between the two pictures: while the pointer is over a button without an
    // "over" texture, no overlay is drawn.
    const std::shared_ptr<TSprite>& picture = IsRolledOver() ? activeOverSprite : activeSprite;
    if (picture && picture->GetTexture()) picture->Draw(overlay, -1);
    if (label) {
        TDrawSpec place;
        textDrawState.Compose(place, spec);
        if (IsPressed()) {
            TDrawSpec pressedPlace;
            // The pressed offset is composed under the label's place, so it comes on top of the
            // text offsets and does not replace them.
            clickDrawState.Compose(pressedPlace, place);
            label->Draw(pressedPlace);
        } else {
            label->Draw(place);
        }
        label->SetAlpha(0.0f);
    }
}

void JournalTabButton::SetActive(bool nowActive, bool animate) {
    TransformManager* tweens = TransformManager::Instance();
    // Fading needs all three conditions; otherwise the state is set at once below. The first call
    // must take that path even if the flag already matches, because active starts as true before
    // any alpha was set.
    if (!immediateNext && animate && tweens) {
        if (nowActive == active) return;
        active = nowActive;
        // A fade still running is dropped first, so that two tweens never drive the same alpha.
        // The new one starts from the current value: deselecting at alpha 0.5 fades from 0.5 to 0.
        tweens->RemoveTarget(overlayTransform.get());
        auto* step = new zvlib::TM_Step();
        step->Add(
            new zvlib::TM_Alpha(uint32_t(overlayFadeTime), 0, active ? 1.0f : 0.0f, zvlib::kCurrentValue, 3));
        tweens->Add(overlayTransform.get(), step);
        return;
    }
    active = nowActive;
    if (tweens) tweens->RemoveTarget(overlayTransform.get());
    overlayTransform->SetAlpha(active ? 1.0f : 0.0f);
    immediateNext = false;
}

void JournalTabButton::LoadActiveGraphics() {
    activeSprite->SetTexture(activeGraphicsName.IsEmpty() ? nullptr : TTexture::Get(activeGraphicsName));
    activeOverSprite->SetTexture(activeGraphicsOverName.IsEmpty() ? nullptr
                                                                  : TTexture::Get(activeGraphicsOverName));
}

// The names are kept, so LoadActiveGraphics can fetch the textures again.
void JournalTabButton::ReleaseActiveGraphics() {
    activeSprite->SetTexture(nullptr);
    activeOverSprite->SetTexture(nullptr);
}

float JournalTabButton::GetOverlayAlpha() const {
    return overlayTransform->GetAlpha();
}

}  // namespace velmora
