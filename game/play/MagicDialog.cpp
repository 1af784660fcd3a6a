/*
 * Plays the dialog as a chain of tweens in which the end of each stage starts the next. Show opens
 * the box, OnOpened fades the content in and starts the line, and the chain then rests until
 * OnButtonPressed. From there the magic delay, the content's fade and the shrinking of the box
 * follow by themselves, up to OnClosed. Each stage goes through Run, which calls the next one
 * before it returns when the duration is 0, so members that a later stage reads must be set before
 * Run is called.
 */
#include "game/play/MagicDialog.h"

#include <algorithm>

#include "core/render/TAnimatedTexture.h"
#include "core/render/TEffect.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "game/base/FullScreenScrim.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationDialog.h"
#include "lib/adventure/ConversationSupport.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/RenderBox.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/TextObject.h"

namespace velmora {

using namespace VO50;
using zvlib::TM_Alpha;
using zvlib::TM_Move;
using zvlib::TM_Step;
using zvlib::TM_Transform2D;
using zvlib::TransformManager;
using zvlib::conversation::Bind;
using zvlib::conversation::Ms;

namespace {

// Every tween of the dialog eases in and out.
constexpr int kEasing = 3;

// A null table reads as 0 here and in Num, which lets the constructor run without a description.
int32_t Int(const TLuaTable* d, const char* key) {
    return d ? zvlib::TruncateFiniteToInt32(d->GetNumber(key, 0.0)) : 0;
}

float Num(const TLuaTable* d, const char* key) {
    return d ? float(d->GetNumber(key, 0.0)) : 0.0f;
}

TColor32 Colour(const TLuaTable* d, const char* key) {
    return TColor32::FromColor(d ? d->GetColor(key, TColor(0, 0, 0, 0)) : TColor(0, 0, 0, 0));
}

// Starts from the alpha the target has at that moment, so a fade that cuts into another one does
// not jump. The step is a bare pointer that must go to Run, which takes it over.
TM_Step* AlphaStep(uint32_t ms, float to) {
    auto* step = new TM_Step;
    step->Add(new TM_Alpha(ms, 0, to, zvlib::kCurrentValue, kEasing));
    return step;
}

}  // namespace

MagicDialog::MagicDialog(const TLuaTable* d) {
    // Opening and closing share one key, and so do the content's and the button's fades.
    openTime = closeTime = Int(d, "boxtimeboxfade");
    contentFadeTime = buttonFadeTime = Int(d, "timeconversationadjust");
    magicStartDelay = Int(d, "magicstartmagicdelay");
    borderOffsetX = Int(d, "borderoffsetx");
    borderOffsetY = Int(d, "borderoffsety");
    buttonX = Int(d, "magicbuttonx");
    buttonY = Int(d, "magicbuttony");
    backgroundBuffer = Num(d, "boxbackgroundbuffer");
    imagePath = d ? d->GetString("imagepath", str()) : str();
    // Only the size of this rectangle counts; StartOpen takes the border offsets off both sides of
    // it.
    area = TRect(0, 0, Int(d, "magicwidth"), Int(d, "magicheight"));

    // Each transform writes into the spec it is given. The specs and the avatar are declared
    // before their transforms in the class, so they are destroyed after them. The content begins
    // at alpha 0 because the box opens without portrait or text; later showings find it at 0 from
    // the last closing fade.
    contentTransform = std::make_unique<TM_Transform2D>(&contentSpec);
    contentTransform->SetAlpha(0.0f);
    buttonTransform = std::make_unique<TM_Transform2D>(&buttonSpec);
    delayTransform = std::make_unique<TM_Transform2D>(&delaySpec);

    avatar = TSprite::Create(0);
    avatarTransform = std::make_unique<TM_Transform2D>(&avatar->spec);
    avatarTransform->SetX(Num(d, "magicavatarx"));
    avatarTransform->SetY(Num(d, "magicavatary"));

    std::unique_ptr<TLuaTable> textTable(d ? d->GetTable("magictext") : nullptr);
    text = zvlib::CreateTextObject(textTable.get());

    const str boxImage = d ? d->GetString("boximage", str()) : str();
    box = zvlib::CreateRenderBox(false,
                                 boxImage.IsNotEmpty() ? TAnimatedTexture::Get(boxImage, true) : nullptr);
    box->position->SetX(Num(d, "magicx"));
    box->position->SetY(Num(d, "magicy"));

    backgroundColour = Colour(d, "boxbackgroundcolor");
    scrimColour = Colour(d, "magicscrimcolor");
    // Draw writes the corners and the faded colour anew each time.
    for (T2dVertex& v : backgroundVertices) {
        v = T2dVertex();
        v.color = backgroundColour.value;
    }
    scrim = std::make_unique<FullScreenScrim>(scrimColour);
}

// The transforms leave the tween manager as they go, the box's with it.
MagicDialog::~MagicDialog() = default;

void MagicDialog::SetButton(zvlib::KTButton* window) {
    button = window;
}

float MagicDialog::GetContentAlpha() const {
    return contentTransform->GetAlpha();
}

float MagicDialog::GetButtonAlpha() const {
    return buttonTransform->GetAlpha();
}

void MagicDialog::Pause() {
    PauseOrResume(true);
}

void MagicDialog::Resume() {
    PauseOrResume(false);
}

void MagicDialog::PauseOrResume(bool pause) {
    if (TransformManager* tweens = TransformManager::Instance())
        for (zvlib::TM_Transform* t : {static_cast<zvlib::TM_Transform*>(box->position.get()),
                                       static_cast<zvlib::TM_Transform*>(box->size.get()),
                                       static_cast<zvlib::TM_Transform*>(contentTransform.get()),
                                       static_cast<zvlib::TM_Transform*>(buttonTransform.get()),
                                       static_cast<zvlib::TM_Transform*>(delayTransform.get()),
                                       static_cast<zvlib::TM_Transform*>(avatarTransform.get())})
            if (t) pause ? tweens->Pause(t) : tweens->Resume(t);
    // The conversation is kept after the dialog has closed, so the state decides whether its line
    // is held or restarted.
    if (conversation && state != kHidden) pause ? conversation->Pause() : conversation->Resume();
}

// The duration only chooses between the manager and the immediate path; it is not measured from
// the step, so callers pass the length they built the step with. Step and callback change hands
// here: the manager receives both, or they are deleted below.
void MagicDialog::Run(TM_Transform2D* target, TM_Step* step, uint32_t duration, zvlib::TM_CallBack* done) {
    TransformManager* tweens = TransformManager::Instance();
    if (tweens) tweens->RemoveTarget(target);
    if (tweens && duration > 0) {
        tweens->Add(target, step, done);
        return;
    }
    std::unique_ptr<TM_Step> now(step);
    now->Start(target);
    // Each instruction is updated to one past its end, so that it lands on its final value: a
    // delay of 0 and a duration of 250 give Update(251).
    for (const auto& instruction : now->instructions)
        instruction->Update(instruction->delay + instruction->duration + 1);
    if (done) {
        std::unique_ptr<zvlib::TM_CallBack> callback(done);
        // The callback may call Run again for the next stage. With all durations 0 the calls nest,
        // so Show returns with the dialog already open, and OnButtonPressed returns with it
        // hidden.
        callback->function(callback->owner, target, 0);
    }
}

void MagicDialog::Show(const zvlib::GameplayCallback& closed, const zvlib::GameplayCallback& pressed,
                       const zvlib::GameplayCallback& magicStart,
                       const std::shared_ptr<zvlib::Conversation>& shown) {
    conversation = shown;
    onClosed = closed;
    onButton = pressed;
    onMagicStart = magicStart;
    const auto first = conversation ? conversation->GetDialog(0) : nullptr;
    // A portrait that does not exist leaves the sprite without a picture.
    // A speaker the place said has no portraits is not looked for again.
    const str portrait = first ? imagePath + first->speaker + "_300x300" : str();
    // The file is looked up only when the line lists missing portraits. With the image path "img/"
    // and the speaker "anna" the name is "img/anna_300x300".
    const bool said =
        first && first->missingPortraits.IsNotEmpty() && ResolveImageFile(portrait, true).IsEmpty();
    avatar->SetTexture(first && !said ? TTexture::Get(portrait) : nullptr);
    state = kAnimating;
    if (zvlib::KTButton* b = button.Get()) {
        // The window lands at the dialog's place whatever its own description says.
        const TDrawSpec& home = b->GetHomeSpec();
        // The home offset is taken off because it is added again when the window is placed: for a
        // buttonX of 500 and a home of 120 the transform gets 380.
        b->GetTransform()->SetPosition(float(buttonX) - home.matrix.m[2][0],
                                       float(buttonY) - home.matrix.m[2][1], 1.0f);
        b->SetPosition(buttonX, buttonY);
        // Enabled while the box is still opening, yet the controller's OnMouseDown passes no press
        // on before the state is kOpen.
        b->Enable(true, false);
    }
    StartOpen();
}

void MagicDialog::StartOpen() {
    // For a width of 600 and an offset of 20 the box grows to 560. Close needs this same value, so
    // it is kept in a member.
    openSize = TVec2(float(area.right - area.left - 2 * borderOffsetX),
                     float(area.bottom - area.top - 2 * borderOffsetY));
    box->position->SetAlpha(0.0f);
    // The top-left moves by half the growth: the box stays centred.
    auto* grow = new TM_Step;
    grow->Add(new TM_Alpha(Ms(openTime), 0, 1.0f, 0.0f, kEasing));
    // The move is relative to where the box stands: for a size of 560 by 360 it goes by -280 and
    // -180. The size tween below uses absolute values instead.
    grow->Add(
        new TM_Move(Ms(openTime), false, TVec2(0, 0), TVec2(-openSize.x / 2, -openSize.y / 2), 0, kEasing));
    // Started before the size tween, which carries the callback. With an opening time of 0 the
    // position is then already final when OnOpened runs.
    Run(box->position.get(), grow, Ms(openTime), nullptr);
    auto* size = new TM_Step;
    size->Add(new TM_Move(Ms(openTime), true, TVec2(0, 0), openSize, 0, kEasing));
    Run(box->size.get(), size, Ms(openTime), Bind<MagicDialog, &MagicDialog::OnOpened>(this));
}

void MagicDialog::OnOpened() {
    FadeInContent();
    StartLine();
}

void MagicDialog::FadeInContent() {
    auto* fade = new TM_Step;
    fade->Add(new TM_Alpha(Ms(contentFadeTime), 0, 1.0f, 0.0f, kEasing));
    Run(contentTransform.get(), fade, Ms(contentFadeTime), nullptr);
    // Set at once, since the button's visible alpha is multiplied by the content's and so still
    // fades in with it. The last press left this at 0.
    buttonTransform->SetAlpha(1.0f);
}

void MagicDialog::StartLine() {
    // Open even without a conversation, so that the button can still end the dialog. A press
    // counts from here on, while the content is still fading in.
    state = kOpen;
    if (!conversation) return;
    // The line that Start plays: the first again once the chain has ended.
    const size_t index =
        conversation->GetCurrentIndex() < conversation->GetLineCount() ? conversation->GetCurrentIndex() : 0;
    const auto line = conversation->GetDialog(index);
    // The empty callback means that the end of the line starts nothing: the dialog waits for the
    // button.
    conversation->Start(zvlib::GameplayCallback());
    if (line) text->SetText(line->GetText());
}

// Does not test the state itself; the controller calls it only in kOpen. Leaving that state first
// is what turns a second press away.
void MagicDialog::OnButtonPressed() {
    state = kAnimating;
    if (conversation) conversation->StopCurrentLine();
    // Its one press is spent: faded out, it shows no hand and takes none.
    if (zvlib::KTButton* b = button.Get()) b->Enable(false, false);
    FadeOutButton();
    // onButton goes first even when the delay is 0 and ends at once.
    const zvlib::GameplayCallback pressed = onButton;
    onButton = zvlib::GameplayCallback();
    pressed.Fire(0);
    StartMagicDelay();
}

void MagicDialog::FadeOutButton() {
    Run(buttonTransform.get(), AlphaStep(Ms(buttonFadeTime), 0.0f), Ms(buttonFadeTime), nullptr);
}

void MagicDialog::StartMagicDelay() {
    // Drawn nowhere: only its duration counts.
    Run(delayTransform.get(), AlphaStep(Ms(magicStartDelay), 0.0f), Ms(magicStartDelay),
        Bind<MagicDialog, &MagicDialog::OnMagicDelayDone>(this));
}

// onMagicStart fires before the fade begins, because a fade of no duration would run straight
// through Close and fire onClosed first.
void MagicDialog::OnMagicDelayDone() {
    const zvlib::GameplayCallback start = onMagicStart;
    onMagicStart = zvlib::GameplayCallback();
    start.Fire(0);
    Run(contentTransform.get(), AlphaStep(Ms(contentFadeTime), 0.0f), Ms(contentFadeTime),
        Bind<MagicDialog, &MagicDialog::OnContentFaded>(this));
}

void MagicDialog::OnContentFaded() {
    Close();
}

void MagicDialog::Close() {
    // Back by the half of the opening's size: it ends where it started.
    auto* shrink = new TM_Step;
    shrink->Add(new TM_Alpha(Ms(closeTime), 0, 0.0f, zvlib::kCurrentValue, kEasing));
    // Undoes the opening's relative move, +280 and +180 for a size of 560 by 360. Any other amount
    // would shift the box a little further with each showing.
    shrink->Add(
        new TM_Move(Ms(closeTime), false, TVec2(0, 0), TVec2(openSize.x / 2, openSize.y / 2), 0, kEasing));
    Run(box->position.get(), shrink, Ms(closeTime), nullptr);
    auto* size = new TM_Step;
    size->Add(new TM_Move(Ms(closeTime), true, TVec2(zvlib::kCurrentValue, zvlib::kCurrentValue), TVec2(0, 0),
                          0, kEasing));
    // The callback hangs on the size tween, started last, so that the position and alpha are done
    // too when the times are 0.
    Run(box->size.get(), size, Ms(closeTime), Bind<MagicDialog, &MagicDialog::OnClosed>(this));
}

void MagicDialog::OnClosed() {
    // The button goes back to how the play screen keeps it between
    // showings: unseen and disabled, so that it takes no hover or press.
    if (zvlib::KTButton* b = button.Get()) {
        b->Enable(false, false);
        b->SetAlpha(0.0f);
    }
    const zvlib::GameplayCallback closed = onClosed;
    onClosed = zvlib::GameplayCallback();
    closed.Fire(0);
    state = kHidden;
}

// The product lets either fade hide the button: halfway through both, 0.5 times 0.5 gives 0.25.
void MagicDialog::UpdateButtonAlpha() {
    if (zvlib::KTButton* b = button.Get())
        b->SetAlpha(buttonTransform->GetAlpha() * contentTransform->GetAlpha());
}

void MagicDialog::Draw(const TDrawSpec& parentSpec) {
    if (state == kHidden) return;
    TDrawSpec boxSpec;
    box->positionSpec.Compose(boxSpec, parentSpec);

    // The scrim's alpha byte is the colour's, scaled and truncated; the
    // half step keeps the scrim's own truncation on the same byte.
    const int scrimByte = std::clamp(int(float(scrimColour.GetAlpha()) * boxSpec.alpha), 0, 255);
    // A scrim alpha of 180 at a box alpha of 0.5 gives byte 90; 90.5 / 255 scales back to 90.5 and
    // truncates to 90, where 90 / 255 could round down to 89.
    scrim->GetTransform()->SetAlpha((float(scrimByte) + 0.5f) / 255.0f);
    scrim->Draw();

    const float x = box->position->GetX(), y = box->position->GetY();
    const float w = box->size->GetX(), h = box->size->GetY(), b = backgroundBuffer;
    // The corners run top left, top right, bottom left, bottom right, the order backgroundIndices
    // needs for its two triangles. The buffer widens the fill on every side: x 100, width 200 and
    // buffer 5 span 95 to 305.
    const float xs[4] = {x - b, x + w + b, x - b, x + w + b};
    const float ys[4] = {y - b, y - b, y + h + b, y + h + b};
    TColor32 colour = backgroundColour;
    colour.SetAlpha(std::clamp(int(float(backgroundColour.GetAlpha()) * box->position->GetAlpha()), 0, 255));
    for (int i = 0; i < 4; ++i) {
        backgroundVertices[i].x = xs[i];
        backgroundVertices[i].y = ys[i];
        backgroundVertices[i].color = colour.value;
    }
    if (TRenderer* renderer = TRenderer::Peek(); renderer && colour.GetAlpha() > 0) {
        // 2D mode is ended below only if it was begun here; a caller already in 2D keeps it.
        const bool entered = !renderer->IsIn2d() && renderer->Begin2d();
        // Without a texture the quad is drawn in its plain vertex colour.
        if (const auto& effect = renderer->Get2dEffect()) effect->SetTexture(nullptr);
        renderer->DrawIndexedVertices(kPrimTriangleList, TVertexSet::From2dVertices(backgroundVertices, 4),
                                      backgroundIndices, 6);
        if (entered) renderer->End2d();
    }

    zvlib::DrawBorderImage(parentSpec, box);

    TDrawSpec content;
    // Portrait and text take the content's alpha, not the box's, so they can fade while the box
    // stands.
    contentSpec.Compose(content, parentSpec);
    if (avatar->GetTexture()) avatar->Draw(content, -1);
    if (text) text->Draw(content);
}

}  // namespace velmora
