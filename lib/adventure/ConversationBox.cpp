/*
 * Runs an info box from Show to onClosed as a chain of tweens whose end callbacks lead from one
 * stage to the next. Show lays out the conversation's lines, measures the box and calls Grow;
 * GrowEnded starts the lines, and OnLineShown measures the box again for the line on show. Confirm
 * either advances the conversation or calls Close, which goes through FadeContentsOut and
 * ContentsFadedOut to ShrinkEnded. The stages share state, rect and autoClose, and where there is
 * no TransformManager they set the end values and call the next stage directly. The conversation
 * is borrowed: Show changes its layout and position, and ShrinkEnded puts them back.
 */
#include "lib/adventure/ConversationBox.h"
#include "lib/frame/Numbers.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/Log.h"
#include "core/render/TAnimatedSprite.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TRenderer.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationDialog.h"
#include "lib/adventure/ConversationSupport.h"
#include "lib/frame/CreateShared.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/RenderBox.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/ProgressBar.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/TextObject.h"

namespace zvlib {

using namespace conversation;

namespace {

// The lines a line of the box may wrap onto.
constexpr int32_t kWrapLines = 3;

// Puts one or two instructions into a single step, which lets the frame's fade and its move share
// one tween and one end callback. With one argument, b reaches Add as null.
TM_Step* Step(TM_Instruction* a, TM_Instruction* b = nullptr) {
    auto* step = new TM_Step;
    step->Add(a);
    step->Add(b);
    return step;
}

}  // namespace

// A null description is allowed: times, gaps and offsets then stay 0, and there is no goal text,
// progress bar or border image. The contents and the frame both start at alpha 0, and Grow and
// GrowEnded bring them up.
ConversationBox::ConversationBox(const VO50::TLuaTable* d) {
    transform = std::make_unique<TM_Transform2D>(&drawSpec);
    transform->SetAlpha(0.0f);
    backgroundColour = VO50::TColor(0, 0, 0, 0);
    std::shared_ptr<VO50::TAnimatedTexture> borderImage;
    if (d) {
        imageOffsetX = -d->GetInt("imagex", 0);
        boxFadeTime = d->GetInt("boxtimeboxfade", 0);
        dialogFadeTime = d->GetInt("boxtimedialogfade", 0);
        moveTime = d->GetInt("boxtimeboxmove", 0);
        adjustTime = d->GetInt("timeconversationadjust", 0);
        minTextGap = d->GetInt("mintextgap", 0);
        backgroundBuffer = float(d->GetNumber("boxbackgroundbuffer", 0.0));
        borderGap = float(d->GetNumber("bordergap", 0.0));
        const str image = d->GetString("boximage", str());
        if (image.IsNotEmpty()) borderImage = VO50::TAnimatedTexture::Get(image, true);
        borderOffsetX = d->GetInt("borderoffsetx", 0);
        borderOffsetY = d->GetInt("borderoffsety", 0);
        buttonOffset =
            TVec2(float(d->GetNumber("buttonoffsetx", 0.0)), float(d->GetNumber("buttonoffsety", 0.0)));
        goalTextHeader = d->GetString("goaltextheader", str());
        okCaption = LookupString(d->GetString("buttontextok", str()));
        nextCaption = LookupString(d->GetString("buttontextnext", str()));
        // The table is owned here and freed at the end of the block, so it has to live until
        // CreateTextObject has read it. The same holds for the progress bar's table below.
        std::unique_ptr<VO50::TLuaTable> goal(d->GetTable("goaltextobject"));
        if (goal) goalTextObject = CreateTextObject(goal.get());
        std::unique_ptr<VO50::TLuaTable> bar(d->GetTable("progressbartable"));
        if (bar) progressBar = CreateShared<ProgressBar>(bar.get());
        backgroundColour = d->GetColor("boxbackgroundcolor", backgroundColour);
    }
    // Made with or without a description, since the rest of the class uses border without a null
    // check.
    border = CreateRenderBox(false, borderImage);
    border->position->SetAlpha(0.0f);
    for (auto& v : background) v = VO50::T2dVertex();
}

ConversationBox::~ConversationBox() {
    if (TransformManager* tweens = TransformManager::Instance()) tweens->RemoveTarget(transform.get());
}

void ConversationBox::SetButton(KTButton* window) {
    button = window;
}

// Gives 0 without a button, which lets the layout sums use it unchecked. ButtonHeight does the
// same.
float ConversationBox::ButtonWidth() const {
    return button ? float(button->GetWidth()) : 0.0f;
}

float ConversationBox::ButtonHeight() const {
    return button ? float(button->GetHeight()) : 0.0f;
}

bool ConversationBox::IsButtonDown() const {
    // The button's state bits 0x20: the pointer is on it as the click comes.
    return button && button->IsShownInTree() && button->GetButtonState() == 2;
}

bool ConversationBox::HasButton() const {
    return button && button->IsShownInTree() && !button->hidden;
}

// The border's position is the inner corner of the frame, so the outer corner lies borderOffset
// further up and left: a position of 100.7 with an offset of 8 gives a left of 92. The size comes
// from rect, so it is the full size even while the frame is still growing.
VO50::TRect ConversationBox::GetScreenRect() const {
    const int32_t left = int32_t(std::floor(border->position->GetX())) - borderOffsetX;
    const int32_t top = int32_t(std::floor(border->position->GetY())) - borderOffsetY;
    return VO50::TRect(left, top, left + rect.right, top + rect.bottom);
}

// Works from the target alone and ignores the tweens. Halving is in whole pixels: a target of 400
// and a width of 301 give a left of 250 and a right of 551.
VO50::TRect ConversationBox::GetRestingScreenRect() const {
    const int32_t left = targetX - rect.right / 2, top = targetY - rect.bottom / 2;
    return VO50::TRect(left, top, left + rect.right, top + rect.bottom);
}

// Shares out the height from top to bottom: gap g, the words, g, the goal if there is one, another
// g, then the bar's room C. The results go to contentHeight, goalPosition and progressY, and the
// conversation is moved to match. It reads the current line, so it has to run again when that line
// changes.
void ConversationBox::Layout(uint32_t T, uint32_t G) {
    const auto line = conversation ? conversation->GetCurrentLine() : nullptr;
    const bool hasGoal = G > 0;
    const int32_t units = hasGoal ? 3 : 2;
    int32_t C = 0;
    // C is the bar's frame height plus one borderGap. It stays 0 when showProgress is off or the
    // bar has no sprite or texture.
    if (param.showProgress && progressBar && progressBar->sprite && progressBar->sprite->GetAnimatedTexture())
        C = TruncateFiniteToInt32(borderGap) +
            Height(progressBar->sprite->GetAnimatedTexture()->GetFrameRect(1));
    const float textX = conversation ? conversation->GetCurrentTextPosition().x : 0.0f;
    // Where the line's text starts in the box: the text box's own place
    // plus the offset the box gives every line.
    const float textStart = float(imageOffsetX) + textX + (line ? line->textX : 0.0f);
    const VO50::TRect avatar = line ? line->GetAvatarBounds() : VO50::TRect(0, 0, 0, 0);
    const int32_t t = int32_t(T), g0 = int32_t(G);
    int32_t g = minTextGap;
    if (Height(avatar) == 0 || Width(avatar) == 0) {
        // The room under the words is the button's and, over it, the
        // words' own gap: without it the button's top would stand on the
        // words' last line.
        const int32_t B = int32_t(ButtonHeight()) - TruncateFiniteToInt32(buttonOffset.y) +
                          TruncateFiniteToInt32(borderGap) + (button ? minTextGap : 0);
        // The bar's room already counts towards the button's, so the gap grows just by what is
        // lacking. With minTextGap 6, B 40 and C 0, g becomes 40; words 20 high and a goal of 16
        // then give H = 40 + 80 + 20 + 16 = 156, with the goal at y 100.
        if (minTextGap + C < B) g = B - C;
        const int32_t H = (hasGoal ? g : 0) + 2 * g + t + g0;
        contentHeight = H + C;
        goalPosition = TVec2(textStart, float(t + 2 * g));
        progressY = float(H);
    } else {
        const int32_t A = Height(avatar);
        const int32_t need = g0 + 2 * minTextGap + t + (hasGoal ? minTextGap : 0);
        // A tall avatar sets the height, and the space left over is split evenly into the gaps,
        // three with a goal and two without. With A 120, C 20, words 40 high and no goal, g = (100
        // - 40) / 2 = 30 and the bar stands at y 100.
        if (A - C > need) {
            contentHeight = A - C;
            g = (A - C - (t + g0)) / units;
            progressY = float(A - C);
        } else {
            // The words need more room than the avatar gives, so the gaps keep their minimum.
            // Three are counted even without a goal: words 40 high, g 6 and C 20 give 78, with the
            // bar at 58.
            contentHeight = g0 + 3 * g + t + C;
            progressY = float(g0 + 3 * g + t);
        }
        goalPosition = TVec2(textStart, float(t + 2 * g));
    }
    if (conversation) {
        // The line hangs from its bottom, and its text was placed that far
        // up when it was laid out: the text's top then stands at g. (The
        // line's height grows with g, so it would push the text down twice.)
        const float textTop = conversation->GetCurrentTextPosition().y;
        // Has to be read before SetCurrentTextY, after which the line's height would already
        // include g. A text top of -48 gives a hang of 48; a text top of 0 or more falls back to
        // the line's height.
        const float hang = textTop < 0.0f ? -textTop : float(conversation->GetCurrentLineHeight());
        conversation->SetCurrentTextY(float(g));
        conversation->SetPosition(TVec2(float(imageOffsetX), hang));
    }
}

// Brings rect up to date for the current line. With first set it stops before touching the frame
// and the button, which Grow and PlaceButton then put in place; later calls resize the frame at
// once and move the button along.
void ConversationBox::Measure(bool first) {
    const auto line = conversation ? conversation->GetCurrentLine() : nullptr;
    const uint32_t T = line ? uint32_t(line->GetTextHeight()) : 0u;
    uint32_t G = 0;
    if (goalTextObject) {
        if (param.goalText.IsNotEmpty()) {
            // The goal takes the width of the line's words, and its height is read after the text
            // and the width are set, because Layout needs the final value as G.
            goalTextObject->SetText(SubstituteFirst(goalTextHeader, param.goalText));
            goalTextObject->SetSize(line ? line->GetTextWidth() : 0, Height(goalTextObject->box));
            G = uint32_t(Height(goalTextObject->box));
        } else {
            goalTextObject->SetText(str());
        }
    }
    const int32_t oldW = rect.right, oldH = rect.bottom;
    Layout(T, G);
    // The contents lie inside the frame, which stands borderOffset in.
    rect = VO50::TRect(
        0, 0, conversation ? conversation->collisionWidth : 0,
        std::max(contentHeight, int32_t(conversation ? conversation->GetCurrentLineHeight() : 0)) +
            2 * borderOffsetY);
    // Comes before the early return, so the first line gets its caption too; a conversation of one
    // line starts with okCaption.
    if (button) button->SetText(conversation && conversation->IsCurrentLineLast() ? okCaption : nextCaption);
    if (first) return;
    // rect is the outer size, while the border is sized by its inner part: a rect 320 wide with an
    // offset of 10 makes a border of 300.
    border->size->SetPosition(float(rect.right - 2 * borderOffsetX), float(rect.bottom - 2 * borderOffsetY),
                              1.0f);
    // The button keeps its distance from the bottom-right corner by moving as far as the size has
    // changed: from 120 to 150 high, it goes down 30.
    if (button)
        if (TM_Transform2D* t = button->GetTransform())
            t->SetPosition(t->GetX() + float(rect.right - oldW), t->GetY() + float(rect.bottom - oldH), 1.0f);
}

// Reads rect, so Measure has to run first. For example, a target of 400, a width of 300, a frame
// offset of 10, a button 80 wide, no button offset and a gap of 4 give x = 400 + 150 - 10 - 80 - 4
// = 456.
void ConversationBox::PlaceButton() {
    if (!button) return;
    TM_Transform2D* t = button->GetTransform();
    if (!t) return;
    // The bottom-right corner inside the frame.
    const float x = float(targetX) + float(rect.right) / 2.0f - float(borderOffsetX) - ButtonWidth() +
                    buttonOffset.x - borderGap;
    const float y = float(targetY) + float(rect.bottom) / 2.0f - float(borderOffsetY) - ButtonHeight() +
                    buttonOffset.y - borderGap;
    // The button's tween moves it from where its window rests; the window
    // goes there at once, so that it is hit where it is drawn.
    const TDrawSpec& home = button->GetHomeSpec();
    t->SetPosition(x - home.matrix.m[2][0], y - home.matrix.m[2][1], 1.0f);
    button->SetPosition(TruncateFiniteToInt32(x), TruncateFiniteToInt32(y));
}

// The order matters: the lines are laid out before Measure reads their heights, and Measure sets
// the rect that PlaceButton and Grow use. Without a conversation it returns early, with the
// parameters stored but the box's state unchanged and no callback fired.
void ConversationBox::Show(const ShowInfoParam& p) {
    param = p;
    conversation = p.conversation;
    if (!conversation) return;
    conversation->Reset(true);
    if (!p.showAvatars) conversation->SetShowAvatars(false);
    // Every line starts borderGap inside the frame (the line stands
    // imageOffsetX from it): its avatar there and its text a margin right
    // of the avatar, or its text there. The text ends borderGap before the
    // frame's right side; a long line wraps rather than shrinking its font.
    const int32_t inside = conversation->collisionWidth - 2 * borderOffsetX;
    // Counted from the line's own origin, which stands imageOffsetX from the frame. An inside of
    // 300, a gap of 4 and an offset of -12 give 308, so the text ends at -12 + 308 = 296, 4 short
    // of the frame. The floor of 1 keeps a very narrow box from passing a zero or negative width.
    const int32_t width = std::max(inside - TruncateFiniteToInt32(borderGap) - imageOffsetX, 1);
    for (size_t i = 0; i < conversation->GetLineCount(); ++i)
        if (const auto line = conversation->GetDialog(i))
            line->LayoutFrom(borderGap - float(imageOffsetX), width, ConversationDialog::kLargeAvatar,
                             kWrapLines);
    // Taken before Measure, because Layout moves the conversation; ShrinkEnded puts this position
    // back.
    savedPosition = conversation->GetPosition();
    targetX = p.targetX;
    targetY = p.targetY;
    originX = p.originX;
    originY = p.originY;
    Measure(true);
    PlaceButton();
    if (progressBar) {
        if (p.progress == -1.0f) {
            progressBar->hidden = true;
        } else {
            const auto line = conversation->GetCurrentLine();
            const float textW = line ? float(line->GetTextWidth()) : 0.0f;
            progressBar->hidden = false;
            progressBar->growTime = Ms(dialogFadeTime);
            progressBar->SetPercentComplete(p.progress, 0);
            progressBar->positionTransform->SetX(goalPosition.x);
            progressBar->positionTransform->SetY(progressY);
            // Leaves room for the button to the right of the bar. Text 300 wide, a button of 80
            // with no offset, a frame offset of 10 and a gap of 4 give 300 - 1 - 80 - 10 - 12 =
            // 197.
            progressBar->barWidth = std::floor(textW - 1.0f - ButtonWidth() + buttonOffset.x -
                                               float(borderOffsetX) - 3.0f * borderGap);
            progressBar->parentWidth = progressBar->barWidth;
        }
    }
    onClosed = p.onClosed;
    onClosing = p.onClosing;
    autoClose = false;
    // Keeps a line on show when it ends, so that Confirm decides when the next one comes. Close
    // turns this on again.
    conversation->advanceOnLineEnd = false;
    if (button) {
        // Undoes what Close did to the button at the end of the last show.
        button->Enable(true, false);
        button->SetAlpha(1.0f);
    }
    border->position->SetPosition(float(targetX), float(targetY), 1.0f);
    // The contents fade of a box closed just before would shrink this one.
    if (TransformManager* tweens = TransformManager::Instance()) tweens->RemoveTarget(transform.get());
    transform->SetAlpha(0.0f);
    Grow();
}

// State 1 makes Confirm do nothing until GrowEnded. Size and position run over the same moveTime,
// so the frame spreads from the origin point to its place: a target of 400 and an inner width of
// 300 end at x 250.
void ConversationBox::Grow() {
    state = 1;
    const float w = float(rect.right - 2 * borderOffsetX), h = float(rect.bottom - 2 * borderOffsetY);
    TransformManager* tweens = TransformManager::Instance();
    if (!tweens) {
        border->position->SetAlpha(1.0f);
        border->size->SetPosition(w, h, 1.0f);
        border->position->SetPosition(float(targetX) - w / 2.0f, float(targetY) - h / 2.0f, 1.0f);
        GrowEnded();
        return;
    }
    // Tweens left from an earlier show would drive the same two transforms as the new ones.
    tweens->RemoveTarget(border->position.get());
    tweens->RemoveTarget(border->size.get());
    tweens->Add(border->size.get(), Step(new TM_Move(Ms(moveTime), true, TVec2(0, 0), TVec2(w, h), 0, 3)));
    // The end callback hangs on the position tween alone; on the size tween as well, it would
    // start the conversation twice.
    tweens->Add(border->position.get(),
                Step(new TM_Alpha(Ms(boxFadeTime), 0, 1.0f, kCurrentValue, 3),
                     new TM_Move(Ms(moveTime), true, TVec2(float(originX), float(originY)),
                                 TVec2(float(targetX) - w / 2.0f, float(targetY) - h / 2.0f), 0, 3)),
                nullptr, Bind<ConversationBox, &ConversationBox::GrowEnded>(this));
}

// Sets the exact final size, starts the contents' fade and hands over to the conversation. State
// becomes 2 before StartInBox, so Confirm works from the first line on.
void ConversationBox::GrowEnded() {
    contentShown = true;
    border->size->SetPosition(float(rect.right - 2 * borderOffsetX), float(rect.bottom - 2 * borderOffsetY),
                              1.0f);
    if (TransformManager* tweens = TransformManager::Instance()) {
        tweens->RemoveTarget(transform.get());
        tweens->Add(transform.get(), Step(new TM_Alpha(Ms(adjustTime), 0, 1.0f, kCurrentValue, 3)));
    } else {
        transform->SetAlpha(1.0f);
    }
    state = 2;
    if (conversation)
        conversation->StartInBox(
            GameplayCallback{this, [](void* o, int) { static_cast<ConversationBox*>(o)->OnLineShown(); }},
            GameplayCallback{this, [](void* o, int) { static_cast<ConversationBox*>(o)->OnLastLineEnded(); }},
            dialogFadeTime);
}

void ConversationBox::OnLineShown() {
    Measure(false);
}

// While the box waits, autoClose is false and the end of the last line leaves it open. Once Close
// has set it, the same event leads into the fade.
void ConversationBox::OnLastLineEnded() {
    if (autoClose) FadeContentsOut();
}

// Fades from the current alpha, so contents that were still coming up do not jump. An earlier fade
// on the same transform is replaced rather than joined by a second one.
void ConversationBox::FadeContentsOut() {
    TransformManager* tweens = TransformManager::Instance();
    if (!tweens) {
        transform->SetAlpha(0.0f);
        ContentsFadedOut();
        return;
    }
    tweens->RemoveTarget(transform.get());
    tweens->Add(transform.get(), Step(new TM_Alpha(Ms(adjustTime), 0, 0.0f, kCurrentValue, 3)), nullptr,
                Bind<ConversationBox, &ConversationBox::ContentsFadedOut>(this));
}

bool ConversationBox::OnClick(const TVec2& point) {
    if (!conversation) return true;
    if (HasButton()) {
        if (IsButtonDown()) Confirm();
        return true;
    }
    const VO50::TRect r = GetScreenRect();
    // The right and bottom edges do not belong to the box: with a right of 400, x 399.5 hits and x
    // 400 misses.
    if (float(r.left) <= point.x && point.x < float(r.right) && float(r.top) <= point.y &&
        point.y < float(r.bottom))
        Confirm();
    return true;
}

// The state test drops presses while the box grows or shrinks, so a second press on the last line
// cannot start another close.
void ConversationBox::Confirm() {
    if (state != 2 || !conversation) return;
    if (conversation->IsCurrentLineLast()) {
        Close();
    } else {
        conversation->StopCurrentLine();
        conversation->AdvanceInBox(true);
    }
}

void ConversationBox::Close() {
    if (conversation) {
        conversation->StopCurrentLine();
        conversation->FadeOutCurrentLine(GameplayCallback());
    }
    // A box still growing shrinks from where it stands.
    if (TransformManager* tweens = TransformManager::Instance()) {
        tweens->RemoveTarget(border->position.get());
        tweens->RemoveTarget(border->size.get());
    }
    state = 1;
    // Copied and cleared before it is fired, so one show reports its closing once, even if the
    // handler calls back into the box.
    const GameplayCallback closing = onClosing;
    onClosing = GameplayCallback();
    autoClose = true;
    if (conversation) conversation->advanceOnLineEnd = true;
    if (button) {
        button->Enable(false, false);
        button->SetAlpha(0.0f);
    }
    // Fired ahead of the fade: without a TransformManager, FadeContentsOut runs straight through
    // to onClosed, and the owner would hear of the two in the wrong order. State and autoClose are
    // already set, so IsGoing is true for the handler.
    closing.Fire(0);
    FadeContentsOut();
}

// The mirror of Grow, starting from the current values because Close may have stopped the frame
// halfway. Clearing contentShown takes the ground out of Draw, leaving the border to shrink alone.
void ConversationBox::ContentsFadedOut() {
    contentShown = false;
    TransformManager* tweens = TransformManager::Instance();
    if (!tweens) {
        border->position->SetAlpha(0.0f);
        border->size->SetPosition(0, 0, 1.0f);
        border->position->SetPosition(float(originX), float(originY), 1.0f);
        ShrinkEnded();
        return;
    }
    tweens->RemoveTarget(border->position.get());
    tweens->RemoveTarget(border->size.get());
    tweens->Add(border->size.get(), Step(new TM_Move(Ms(moveTime), true, TVec2(kCurrentValue, kCurrentValue),
                                                     TVec2(0, 0), 0, 3)));
    tweens->Add(border->position.get(),
                Step(new TM_Alpha(Ms(boxFadeTime), 0, 0.0f, kCurrentValue, 3),
                     new TM_Move(Ms(moveTime), true, TVec2(kCurrentValue, kCurrentValue),
                                 TVec2(float(originX), float(originY)), 0, 3)),
                nullptr, Bind<ConversationBox, &ConversationBox::ShrinkEnded>(this));
}

// Hands the conversation back as the log and the floating text expect it, then tells the owner.
// The wrapped heights are cleared before LayoutLines, so that the new layout does not start from
// the box's wrapping.
void ConversationBox::ShrinkEnded() {
    if (conversation) {
        conversation->inBox = false;
        conversation->SetPosition(savedPosition);
        // Back to how the log and the floating text lay the lines out.
        conversation->SetTextX(0.0f);
        conversation->SetShowAvatars(true);
        for (size_t i = 0; i < conversation->GetLineCount(); ++i)
            if (const auto line = conversation->GetDialog(i)) line->wrappedTextHeight = 0;
        conversation->LayoutLines(true, 0);
    }
    conversation.reset();
    // Hidden before the owner hears of it: it may open the box again at once.
    state = 0;
    // Clearing comes before the call because the handler may call Show, which stores a new
    // onClosed; clearing afterwards would wipe that one.
    const GameplayCallback closed = onClosed;
    onClosed = GameplayCallback();
    closed.Fire(0);
}

void ConversationBox::Update(const TDrawSpec& parentSpec, bool inputEnabled) {
    // Without its button a box shown cannot be clicked on: it closes itself.
    if (button.TakeLost()) {
        VO50::WriteLog("Info box: its button was destroyed; a box on show closes by itself");
        if (state == 2 && !autoClose) Close();
    }
    if (conversation) {
        const DeltaTime* clock = DeltaTime::Instance();
        // Hover is off, so the pointer given is a mere filler. A negative delta is raised to 0
        // first, since as an unsigned number -1 would become 4294967295 ms.
        conversation->Update(false, parentSpec, clock ? uint32_t(std::max(clock->delta, 0)) : 0u,
                             TVec2(0, 0));
    }
    buttonFollows = inputEnabled;
    // Left alone during a close: Close has already set the button's alpha to 0, and following the
    // fading contents would bring it back into view.
    if (inputEnabled && button && state != 0 && !autoClose) button->SetAlpha(transform->GetAlpha());
}

// Paints from back to front: the ground, the border image, the conversation, then the goal and the
// bar. The ground needs a renderer and contentShown, while the border is drawn in any state but 0.
void ConversationBox::Draw(const TDrawSpec& parentSpec) {
    if (state == 0) return;
    // The contents' fade has moved on with the tweens since the update: the
    // button shows with the line it answers, in this frame.
    if (buttonFollows && button && !autoClose) button->SetAlpha(transform->GetAlpha());
    TDrawSpec placed;
    border->positionSpec.Compose(placed, parentSpec);
    // The floor puts the box on whole pixels, as in GetScreenRect: a placed x of 250.6 with an
    // offset of 10 gives 240.
    const float ox = std::floor(placed.matrix.m[2][0]) - float(borderOffsetX);
    const float oy = std::floor(placed.matrix.m[2][1]) - float(borderOffsetY);
    VO50::TRenderer* renderer = VO50::TRenderer::Peek();
    if (renderer && contentShown) {
        renderer->End2d();
        renderer->Begin2d();
        const float l = ox - backgroundBuffer, t = oy - backgroundBuffer;
        const float r = ox + float(rect.right) + backgroundBuffer,
                    b = oy + float(rect.bottom) + backgroundBuffer;
        // Top left, top right, bottom left, bottom right: backgroundIndices relies on this order
        // for its triangles 0-1-2 and 1-2-3.
        const float corners[4][2] = {{l, t}, {r, t}, {l, b}, {r, b}};
        VO50::TColor c = backgroundColour;
        // The ground fades with the contents: a colour alpha of 0.8 at half fade is drawn at 0.4.
        c.a *= transform->GetAlpha();
        const uint32_t packed = VO50::TColor32::FromColor(c).value;
        for (int i = 0; i < 4; ++i) {
            background[i] = VO50::T2dVertex();
            background[i].x = corners[i][0];
            background[i].y = corners[i][1];
            background[i].color = packed;
        }
        if (const auto effect = renderer->Get2dEffect()) effect->SetTexture(nullptr);
        renderer->DrawIndexedVertices(VO50::kPrimTriangleList,
                                      VO50::TVertexSet::From2dVertices(background, 4), backgroundIndices, 6);
    }
    DrawBorderImage(parentSpec, border);
    // The contents inside the frame.
    TDrawSpec origin = parentSpec;
    // Moves the origin back to the frame's inner corner, from which Layout measured its positions.
    origin.matrix.m[2][0] = ox + float(borderOffsetX);
    origin.matrix.m[2][1] = oy + float(borderOffsetY);
    if (conversation) conversation->Draw(origin);
    TDrawSpec contents;
    drawSpec.Compose(contents, origin);
    if (goalTextObject) {
        const auto line = conversation ? conversation->GetCurrentLine() : nullptr;
        // The goal sentence fades with the line it accompanies and is invisible when there is no
        // current line.
        goalTextObject->SetAlpha(line ? line->GetAlpha() * transform->GetAlpha() : 0.0f);
        goalTextObject->transform->SetPosition(goalPosition.x, goalPosition.y, 1.0f);
        goalTextObject->Draw(contents);
    }
    if (progressBar) progressBar->Draw(contents, false);
}

// Stops the three transforms this class tweens, along with the conversation's own timing. A
// further tweened transform would have to be added both here and in Resume, or it would run on
// during a pause.
void ConversationBox::Pause() {
    if (TransformManager* tweens = TransformManager::Instance()) {
        tweens->Pause(border->position.get());
        tweens->Pause(border->size.get());
        tweens->Pause(transform.get());
    }
    if (conversation) conversation->Pause();
}

void ConversationBox::Resume() {
    if (TransformManager* tweens = TransformManager::Instance()) {
        tweens->Resume(border->position.get());
        tweens->Resume(border->size.get());
        tweens->Resume(transform.get());
    }
    if (conversation) conversation->Resume();
}

}  // namespace zvlib
