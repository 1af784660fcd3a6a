/*
 * Runs the play window's HUD: the strip of inventory objects with its two scroll arrows, the
 * progress bar, the conversation overlay and the switch into and out of hint choice. The range
 * mFirst..mLast says which strip entries are in view; a layout pass updates it and stores target
 * positions, and a separate step moves the objects there. Hint choice swaps mStrip for the choices
 * and back in two slides, where a slide's end merely records an action that Update carries out.
 * Answers owed to the play window are kept in mScrollAnswer and mHintAnswer, and the scroll's
 * waits while the hint's is pending. PostChildrenInit has to read the style before the layout has
 * real bounds.
 */
#include "lib/adventure/GameplayHud.h"
#include "lib/frame/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/foundation/Log.h"
#include "core/render/TEffect.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/HudState.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/widgets/KTButton.h"

namespace zvlib {

using VO50::TLuaTable;
using VO50::TRect;
using VO50::TRenderer;
using VO50::TSprite;
using VO50::TTexture;
using VO50::TWindowStyle;

namespace {

// Gives null when no child has that name, when the lookup returns the root itself, or when the
// child is not a KTButton, so the static cast runs on a checked type and callers need just a null
// test.
KTButton* FindButton(VO50::TWindow* root, const char* name) {
    VO50::TWindow* w = root->FindChild(name, -1);
    return w && w != root && w->IsKindOf(KTButton::Identity()) ? static_cast<KTButton*>(w) : nullptr;
}

}  // namespace

// --- the layout -------------------------------------------------------------------

void LayoutStrip(const std::vector<int32_t>& widths, size_t& first, size_t& last, int steps,
                 const StripGeometry& g, std::vector<TVec2>& targets) {
    // Steps of zero or less push the right end of the range by that many entries and refit the
    // left end; positive steps pull the left end back and refit the right. With four entries 100
    // wide, bounds 0..350, gap 10, no minimum slot, range 0..0 and steps -4, last becomes 3,
    // entries 3, 2 and 1 bring used to 340, entry 0 would make 450, so the range ends as 1..3.
    const size_t n = widths.size();
    targets.assign(n, TVec2(0.0f, 0.0f));
    if (n == 0) return;
    // Reversed bounds count as zero width. The sums are 64-bit so that wide pictures or large gaps
    // cannot overflow them.
    const int64_t W = std::max<int64_t>(int64_t(g.right) - g.left, 0);
    auto slot = [&](size_t i) { return std::max<int64_t>(widths[i], g.minSlot); };
    auto cost = [&](size_t i) { return slot(i) + g.gap; };
    // The caller's range may be stale after the list has changed, so it is first forced into
    // 0..n-1 with first not above last.
    first = std::min(first, n - 1);
    last = std::min(std::max(last, first), n - 1);
    // One gap is counted up front and one more with each entry, so the visible entries have a gap
    // on both outer sides as well as between them.
    int64_t used = g.gap;
    if (n == 1) {
        first = last = 0;
        used += cost(0);
    } else {
        if (steps <= 0) {
            last = size_t(std::min<int64_t>(int64_t(last) - int64_t(steps), int64_t(n - 1)));
            const size_t oldFirst = first;
            for (size_t i = last + 1; i-- > 0;) {
                used += cost(i);
                if (used > W) {
                    used -= cost(i);
                    // The last entry always shows, even when it alone is too wide.
                    first = std::min(i + 1, last);
                    // This holds just when the last entry alone exceeds the width. Its cost goes
                    // back into used, which then stays above W, so nothing is added below and no
                    // spare room is shared out.
                    if (first == i) used += cost(i);
                    break;
                }
                // Stopping at the old left end keeps the view from jumping further than asked;
                // room still free is filled by the widening loop below.
                if (i == oldFirst || i == 0) {
                    first = i;
                    break;
                }
            }
        } else {
            // Mirror of the branch above: the left end is fixed by the steps and the right end is
            // whatever still fits, at most the old one.
            first = size_t(std::max<int64_t>(int64_t(first) - steps, 0));
            const size_t oldLast = std::max(last, first);
            for (size_t i = first; i < n; ++i) {
                used += cost(i);
                if (used > W) {
                    used -= cost(i);
                    last = i > first ? i - 1 : first;
                    if (i == first) used += cost(i);
                    break;
                }
                if (i == oldLast) {
                    last = i;
                    break;
                }
            }
        }
        // Room left over takes in neighbours, the cheaper side first and the right side on a tie.
        // A side without a neighbour is priced at the full width W. When the cheaper neighbour
        // does not fit, the dearer one cannot either, so the loop may stop there.
        for (;;) {
            const int64_t R = last + 1 < n ? cost(last + 1) : W;
            const int64_t L = first > 0 ? cost(first - 1) : W;
            if (R <= L) {
                if (last + 1 < n && used + R <= W) {
                    ++last;
                    used += R;
                } else {
                    break;
                }
            } else if (first > 0 && used + L <= W) {
                --first;
                used += L;
            } else {
                break;
            }
        }
    }
    const float y = float(g.vertical);
    // Entries out of range are parked beyond the nearer bound by their own width plus the gap, so
    // a later scroll brings them in from the correct side.
    for (size_t i = 0; i < first; ++i) targets[i] = TVec2(float(int64_t(g.left) - widths[i] - g.gap), y);
    for (size_t i = last + 1; i < n; ++i) targets[i] = TVec2(float(int64_t(g.right) + widths[i] + g.gap), y);
    const int64_t visible = int64_t(last - first + 1);
    // The unused width is split evenly over the gaps, one more than there are visible entries. In
    // the example above 350 - 340 = 10 over 4 gaps gives 2 each, so entry 1 has its slot start at
    // 12 and its target at 62, the middle of the slot.
    const int64_t spare = used <= W ? (W - used) / (visible + 1) : 0;
    int64_t x = int64_t(g.left) + g.gap + spare;
    for (size_t i = first; i <= last; ++i) {
        targets[i] = TVec2(float(x + slot(i) / 2), y);
        x += slot(i) + g.gap + spare;
    }
}

// --- the window ----------------------------------------------------------------------

GameplayHud::GameplayHud()
    : mBackground(TSprite::Create(0)), mForeground(TSprite::Create(0)), mProgressSprite(TSprite::Create(0)) {
    // Both transforms write into specs that are members of this object, so an animation shows up
    // in mHintBackgroundSpec and mFillSpec without copying. The x of the fill is not a position
    // but the filled fraction of the progress bar.
    mHintBackgroundTransform = std::make_unique<TM_Transform2D>(&mHintBackgroundSpec);
    mFillTransform = std::make_unique<TM_Transform2D>(&mFillSpec);
    mFillTransform->SetX(0.0f);
}

GameplayHud::~GameplayHud() {
    // The log button may go with the HUD while the play window keeps the controller.
    if (mConversations) mConversations->SetLogWindow(nullptr);
    // The inventory belongs to the play window and outlives a HUD that a
    // script destroys: it must not call back into this one.
    for (const InventoryList* list : {&mStrip, &mWaiting, &mSavedStrip, &mHintChoices})
        for (GameplayInventory* e : *list) {
            e->ForgetCallback(&mStripHidden);
            e->ForgetCallback(&mChoicesHidden);
            e->ForgetCallback(&mScrollMoved);
            e->ForgetCallback(&mHintMoved);
        }
    // The manager is given plain pointers to these transforms, so they are taken out before the
    // members are destroyed after this body.
    if (TransformManager* m = TransformManager::Instance()) {
        m->RemoveTarget(mHintBackgroundTransform.get());
        m->RemoveTarget(mFillTransform.get());
    }
}

// Drops the entry pointers together with the answers and the awaited slide, since the callbacks
// belong to the same owner as the entries. Nothing is fired here.
void GameplayHud::ForgetInventory() {
    for (InventoryList* list : {&mStrip, &mWaiting, &mSavedStrip, &mHintChoices}) list->clear();
    mDeferredScrollTarget = nullptr;
    // The play window that is owed the answers is going.
    mScrollAnswer = nullptr;
    mHintAnswer = nullptr;
    mAwaitedAction = 0;
}

VO50::TWindow* GameplayHud::Create() {
    return new GameplayHud;
}

// Loads one picture and its position from a style table; x and y default to 0 and the origin is
// set to the picture's top left. A missing table is reported and gives false, which makes
// PostChildrenInit stop.
bool GameplayHud::ReadPicture(TWindowStyle* style, const char* key, TSprite& sprite, const char* message,
                              int line) {
    std::unique_ptr<TLuaTable> t{style->GetTable(key)};
    if (!t) {
        ReportError(message, "gameplayhud", line, true);
        return false;
    }
    sprite.SetTexture(TTexture::Get(t->GetString("image", str())));
    sprite.spec = TDrawSpec(TVec2(float(t->GetNumber("x", 0.0)), float(t->GetNumber("y", 0.0))), 1.0f, 1.0f,
                            VO50::kDrawOrigin);
    sprite.spec.origin = TVec2(0.0f, 0.0f);
    return true;
}

// Reads the style in sequence and gives up at the first required table that is missing, leaving
// the later settings as they were. The hint background is optional.
void GameplayHud::PostChildrenInit(TWindowStyle* style) {
    TWindow::PostChildrenInit(style);
    if (!style) return;
    if (!ReadPicture(style, "background", *mBackground, "No background table for GameplayHud!", 66)) return;
    if (!ReadPicture(style, "foreground", *mForeground, "No foreground table for GameplayHud!", 78)) return;
    if (!ReadPicture(style, "progressbar", *mProgressSprite, "No progressbar table for GameplayHud!", 90))
        return;
    // The bar is drawn through a source rectangle of full height and zero width;
    // UpdateProgressFill later moves its right edge.
    mProgressSprite->spec.flags |= VO50::kDrawSourceRect;
    const auto progress = mProgressSprite->GetTexture();
    mProgressSprite->spec.sourceRect[0] = mProgressSprite->spec.sourceRect[1] = 0;
    mProgressSprite->spec.sourceRect[2] = 0;
    mProgressSprite->spec.sourceRect[3] = progress ? int32_t(progress->GetHeight()) : 0;
    if (std::unique_ptr<TLuaTable> hint{style->GetTable("hintbackground")}) {
        const str image = hint->GetString("image", str());
        const auto texture = image.IsNotEmpty() ? TTexture::Get(image) : nullptr;
        // Without a usable picture this stays null, and Draw then shades the normal background
        // with mHintBackgroundColor instead.
        mHintBackground = texture ? TSprite::Create(0, texture) : nullptr;
        if (mHintBackground) {
            mHintBackground->spec.flags |= VO50::kDrawOrigin;
            mHintBackground->spec.origin = TVec2(0.0f, 0.0f);
        }
        // The spec is rebuilt in place because the transform points at it, and its alpha is
        // carried over so that placing the picture does not alter the fade.
        const float alpha = mHintBackgroundSpec.alpha;
        mHintBackgroundSpec = TDrawSpec(
            TVec2(float(hint->GetNumber("x", 0.0)), float(hint->GetNumber("y", 0.0))), alpha, 1.0f, 0);
    }
    std::unique_ptr<TLuaTable> bounds{style->GetTable("inventorybounds")};
    if (!bounds) {
        ReportError("No inventorybounds table for GameplayHud!", "gameplayhud", 114, true);
        return;
    }
    const int32_t h = bounds->GetInt("h", 0), w = bounds->GetInt("w", 0);
    const int32_t y = bounds->GetInt("y", 0), x = bounds->GetInt("x", 0);
    // The style gives a corner and a size, while the rectangle stores edges: x 50 and w 400 become
    // left 50 and right 450, relative to the window.
    mBounds = TRect(x, y, x + w, y + h);
    mCollisionExtension = style->GetInt("progressbarcollisionextension", 0);
    mHintBackgroundFadeTime = style->GetInt("hintbackgroundfadetime", 0);
    mGeometry.left = mBounds.left;
    mGeometry.right = mBounds.right;
    mGeometry.gap = style->GetInt("inventoryminhorzgap", 0);
    mGeometry.vertical = style->GetInt("inventoryvertplacement", 0);
    mHideDelay = style->GetInt("inventoryhidedelay", 0);
    mGeometry.minSlot = style->GetInt("inventoryminwidth", 0);
    mLeftButton = FindButton(this, "inventoryleft");
    mRightButton = FindButton(this, "inventoryright");
    mPauseButton = FindButton(this, "pause");
    // Adding this to a point takes off the window's own position, which turns the point into the
    // coordinates the HUD's sprites are placed in.
    mOrigin = TVec2(-float(GetLeft()), -float(GetTop()));
    mHintBackgroundTransform->SetAlpha(0.0f);
    mHintBackgroundColor = style->GetColor("colorhintbackground", VO50::TColor(0.0f, 0.0f, 0.0f, 1.0f));
    // The arrows start disabled; UpdateScrollButtons turns them on once entries wait out of view.
    if (mLeftButton) mLeftButton->Enable(false, false);
    if (mRightButton) mRightButton->Enable(false, false);
    mGrowTime = style->GetInt("growtime", 0);
}

// The order matters: a finished hint slide is acted on first, then entries advance, then owed
// answers are given, and last the arrows and the fill are brought up to date with the result.
// While paused, none of this happens.
bool GameplayHud::Update() {
    // A script may destroy the HUD's buttons: it does without them.
    const struct {
        VO50::TWindowHandle<KTButton>* button;
        const char* name;
    } buttons[] = {
        {&mLeftButton, "inventoryleft"}, {&mRightButton, "inventoryright"}, {&mPauseButton, "pause"}};
    for (const auto& b : buttons)
        if (b.button->TakeLost())
            VO50::WriteLog(
                str::Format("HUD: its button '%s' was destroyed; the HUD goes on without it", b.name));
    if (mLogWindow.TakeLost())
        VO50::WriteLog("HUD: the conversation log's button was destroyed; the HUD goes on without it");
    if (mPaused) return false;
    // A slide of the hint whose last move was stopped on its way (its
    // object taken up) never ends: the strip at rest takes the next step.
    if (mAwaitedAction != 0 && mDeferredAction == 0 && IsStripStill()) mDeferredAction = mAwaitedAction;
    const int action = mDeferredAction;
    // Cleared before the action runs, so that each recorded slide end is handled once.
    mDeferredAction = 0;
    if (action == 1) ShowHintChoices();
    if (action == 2) RestoreStrip();
    // A missing clock or a negative delta counts as no time passed; the cast to unsigned would
    // turn a negative delta into a huge step.
    const int32_t dt = DeltaTime::Instance() ? DeltaTime::Instance()->delta : 0;
    for (GameplayInventory* e : mStrip) e->Update(dt > 0 ? uint32_t(dt) : 0u);
    // A move stopped on its way (an object picked up or used, its tweens
    // removed) never ends: the strip at rest answers instead.
    if (mHintAnswer && mAwaitedAction == 0 && IsStripStill()) AnswerHint();
    if (mScrollAnswer && IsStripStill()) AnswerScroll();
    // Whatever changed the strip or its range since, the arrows say what
    // waits out of view.
    UpdateScrollState();
    UpdateProgressFill();
    return false;
}

// Draws back to front: conversation, background, hint shade, strip, whatever DrawHook adds,
// foreground and progress bar. The foreground therefore covers the edges of the strip.
void GameplayHud::Draw() {
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer) return;
    if (mConversations && mConversationsDrawn) {
        // The controller draws over the whole screen, outside the HUD's clip.
        const bool was2d = renderer->IsIn2d();
        if (was2d) renderer->End2d();
        // The viewport and clip are read before they are popped, because the same values have to
        // be pushed back for the rest of the HUD.
        const TRect viewport = renderer->GetViewport(), clip = renderer->GetClipRect();
        renderer->PopViewport();
        renderer->PopClipRect();
        {
            VO50::Begin2dGuard guard(renderer->Begin2d());
            mConversations->Draw(TDrawSpec());
        }
        renderer->PushViewport(viewport);
        renderer->PushClipRect(clip);
        if (was2d) renderer->Begin2d();
    }
    // Begins 2D drawing only if the caller has not already done so; the guard then covers the rest
    // of the method.
    VO50::Begin2dGuard guard(!renderer->IsIn2d() && renderer->Begin2d());
    mBackground->Draw(TDrawSpec(), -1);
    if (mHintBackgroundSpec.alpha > 0.0f) {
        if (mHintBackground) {
            mHintBackground->Draw(mHintBackgroundSpec, -1);
        } else {
            // The background sprite is borrowed for the shade, so its spec is saved and put back,
            // or the tint would stay on the next frame's background. The two alphas multiply: a
            // colour alpha of 0.5 halfway through the fade gives 0.25.
            const TDrawSpec saved = mBackground->spec;
            mBackground->spec.color = mHintBackgroundColor;
            mBackground->spec.alpha = mHintBackgroundColor.a * mHintBackgroundSpec.alpha;
            const auto effect = renderer->Get2dEffect();
            if (effect) effect->SetBlendMode(2);
            mBackground->Draw(TDrawSpec(), -1);
            if (effect) effect->SetBlendMode(0);
            mBackground->spec = saved;
        }
    }
    // The strip shows what lies within its bounds: the objects out of view,
    // those at the ends of the hint's slides and those on their way in wait
    // outside them unseen.
    const TRect screen = ScreenRect(), current = renderer->GetClipRect();
    auto at = [](int32_t origin, int32_t v) {
        return int32_t(std::clamp<int64_t>(int64_t(origin) + v, INT32_MIN, INT32_MAX));
    };
    // The window-relative bounds are moved to the screen and cut with the clip in force, so the
    // strip cannot draw outside its parent's area. With the window at 100, bounds 50..450 become
    // 150..550, and a clip ending at 500 leaves 150..500. An empty result skips the strip.
    const TRect clip(std::max(current.left, at(screen.left, mBounds.left)),
                     std::max(current.top, at(screen.top, mBounds.top)),
                     std::min(current.right, at(screen.left, mBounds.right)),
                     std::min(current.bottom, at(screen.top, mBounds.bottom)));
    if (clip.left < clip.right && clip.top < clip.bottom) {
        renderer->PushClipRect(clip);
        for (GameplayInventory* e : mStrip)
            if (!(e->GetFlags() & GameplayInventory::kHeld)) e->Draw(mStripSpec);
        renderer->PopClipRect();
    }
    DrawHook();
    mForeground->Draw(TDrawSpec(), -1);
    mProgressSprite->Draw(TDrawSpec(), -1);
}

// Counts as a hit when either the foreground or the background picture is under the point, so the
// test follows the pictures and not the window rectangle.
bool GameplayHud::HitTest(const TVec2& point) {
    const int x = int(point.x + mOrigin.x), y = int(point.y + mOrigin.y);
    return mForeground->HitTest(x, y, TDrawSpec(), 255, -1) ||
           mBackground->HitTest(x, y, TDrawSpec(), 255, -1);
}

// Stops Update as well as the two transforms owned here. The moves of the strip entries run on the
// entries' own transforms and are not paused by this method.
void GameplayHud::Pause() {
    mPaused = true;
    if (TransformManager* m = TransformManager::Instance()) {
        m->Pause(mHintBackgroundTransform.get());
        m->Pause(mFillTransform.get());
    }
}

void GameplayHud::Resume() {
    mPaused = false;
    if (TransformManager* m = TransformManager::Instance()) {
        m->Resume(mHintBackgroundTransform.get());
        m->Resume(mFillTransform.get());
    }
}

// Being disabled affects more than the arrows: GetInventoryAt then finds nothing, so no entry can
// be hovered or picked.
void GameplayHud::SetEnabled(bool on) {
    if (on == mEnabled) return;
    mEnabled = on;
    UpdateScrollState();
    EnableLogButton();
}

void GameplayHud::SetLogAnswers(bool answers) {
    if (answers == mLogAnswers) return;
    mLogAnswers = answers;
    EnableLogButton();
}

// The log button needs both conditions, an enabled HUD and a log that answers, so either setter
// comes through here. The kind is checked because the handle may hold a window that is not a
// KTButton.
void GameplayHud::EnableLogButton() {
    if (mLogWindow && mLogWindow->IsKindOf(KTButton::Identity()))
        static_cast<KTButton*>(mLogWindow.Get())->Enable(mEnabled && mLogAnswers, true);
}

// An empty strip is at both ends at once, which disables both arrows. The end is tested as mLast +
// 1 against the size, which avoids subtracting from an unsigned zero.
void GameplayHud::UpdateScrollState() {
    if (mStrip.empty()) {
        mAtStart = mAtEnd = true;
    } else {
        mAtStart = mFirst == 0;
        mAtEnd = mLast + 1 >= mStrip.size();
    }
    UpdateScrollButtons();
}

// While a hint slide is awaited, the range already describes the list to come and not the one on
// screen, so scrolling is shut off whatever the range says.
void GameplayHud::UpdateScrollButtons() {
    const bool on = mEnabled && mAwaitedAction == 0;
    if (mLeftButton) mLeftButton->Enable(on && !mAtStart, true);
    if (mRightButton) mRightButton->Enable(on && !mAtEnd, true);
}

// --- the strip ---------------------------------------------------------------------

int32_t GameplayHud::PictureWidth(const GameplayInventory* inventory) const {
    // The width is unsigned in the transform and is capped at the largest int32_t, so it cannot
    // turn negative in the layout.
    return int32_t(
        std::min<uint32_t>(const_cast<GameplayInventory*>(inventory)->GetTransform().width, 0x7fffffff));
}

// Moves the object at once, without an animation. The stored strip position is copied and not
// changed, so the target set by the layout still holds for the move that follows.
void GameplayHud::Place(GameplayInventory* inventory, float x) {
    TVec2 p = inventory->GetStripPosition();
    p.x = x;
    p.y = float(mGeometry.vertical);
    inventory->GetTransform().SetX(p.x);
    inventory->GetTransform().SetY(p.y);
}

// Computes targets for any list, not just the strip on show, and overwrites mFirst and mLast with
// that list's range. Nothing moves yet: MoveStripItems or Place must follow.
void GameplayHud::LayoutList(const InventoryList& list, int steps) {
    std::vector<int32_t> widths;
    widths.reserve(list.size());
    for (GameplayInventory* e : list) widths.push_back(PictureWidth(e));
    std::vector<TVec2> targets;
    zvlib::LayoutStrip(widths, mFirst, mLast, steps, mGeometry, targets);
    for (size_t i = 0; i < list.size(); ++i) list[i]->SetStripPosition(targets[i]);
}

void GameplayHud::LayoutStrip(int steps) {
    LayoutList(mStrip, steps);
}

// Sends the entries to the positions stored by the last layout. Entry 0 carries the callback
// because the loop runs backwards and, when staggered, starts it last: three entries with a hide
// delay of 100 start at 0, 100 and 200, entry 0 being the one at 200.
void GameplayHud::MoveStripItems(const InventoryList& list, bool animate, bool staggered,
                                 const GameplayCallback* callback) {
    // Any move other than the scroll's own takes over the entries, so a scroll answer still owed
    // is given before its moves are replaced.
    if (callback != &mScrollMoved) AnswerScroll();
    if (list.empty() || !animate) {
        for (GameplayInventory* e : list) {
            e->GetTransform().SetX(e->GetStripPosition().x);
            e->GetTransform().SetY(e->GetStripPosition().y);
        }
        // Nothing moves, so nothing would ever answer.
        if (callback) callback->Fire(0);
        return;
    }
    uint32_t delay = 0;
    for (size_t i = list.size(); i-- > 0;) {
        GameplayInventory* e = list[i];
        e->MoveTo(i == 0 ? callback : nullptr, e->GetStripPosition(), delay);
        if (staggered) delay += zvlib::MsOrZero(mHideDelay);
    }
}

// Negative steps scroll towards the end of the strip, positive ones towards its start. The
// caller's callback is stored and the entries carry mScrollMoved instead, so the answer can still
// be given if the move is stopped or replaced.
void GameplayHud::Scroll(bool animate, int steps, const GameplayCallback* callback) {
    if (callback != mScrollAnswer) AnswerScroll();
    // An answer held behind the hint's stays owed.
    if (callback) mScrollAnswer = callback;
    if (mAwaitedAction != 0) {
        // The strip is on its way to or from the hint's choices: nothing of
        // it to scroll, and the answer waits for the hint's.
        UpdateScrollState();
        return;
    }
    LayoutStrip(steps);
    MoveStripItems(mStrip, animate, false, callback ? &mScrollMoved : nullptr);
    UpdateScrollState();
}

void GameplayHud::OnScrollMoved(void* self, int) {
    static_cast<GameplayHud*>(self)->AnswerScroll();
}

void GameplayHud::OnHintMoved(void* self, int) {
    static_cast<GameplayHud*>(self)->AnswerHint();
}

// Removes a callback from entries that may still carry it, so a late move cannot trigger an answer
// that has already been given another way.
void GameplayHud::Forget(const GameplayCallback* callback) {
    for (const InventoryList* list : {&mStrip, &mSavedStrip, &mHintChoices})
        for (GameplayInventory* e : *list) e->ForgetCallback(callback);
}

void GameplayHud::AnswerScroll() {
    const GameplayCallback* answer = mScrollAnswer;
    if (!answer) return;
    // The play window waits on the hint's half under way: the scroll's
    // answer comes right after the hint's.
    if (mAwaitedAction != 0 || mHintAnswer) return;
    // Cleared before firing, because the receiver may start another scroll and store a new answer,
    // which must not be wiped afterwards.
    mScrollAnswer = nullptr;
    Forget(&mScrollMoved);
    answer->Fire(0);
}

// Gives the hint's answer, then the scroll's that was held behind it. If the receiver begins
// another hint slide, AnswerScroll sees it and keeps waiting.
void GameplayHud::AnswerHint() {
    if (const GameplayCallback* answer = mHintAnswer) {
        mHintAnswer = nullptr;
        Forget(&mHintMoved);
        answer->Fire(0);
    }
    AnswerScroll();
}

// Still means that no entry's transform has a sequence left. An empty strip or an absent
// TransformManager counts as still, so waiting answers are not stuck.
bool GameplayHud::IsStripStill() const {
    const TransformManager* m = TransformManager::Instance();
    return !m || std::none_of(mStrip.begin(), mStrip.end(), [m](GameplayInventory* e) {
        return m->GetSequenceCount(&e->GetTransform()) > 0;
    });
}

// Appends the waiting entries and scrolls to the end so that they come into view. With nothing
// waiting it returns false and leaves the callback alone; the callback is passed on only when
// animate is true, with the first new entry.
bool GameplayHud::AddNewInventory(bool animate, const GameplayCallback* callback) {
    if (mWaiting.empty()) return false;
    for (GameplayInventory* e : mWaiting) e->LoadImages();
    const size_t firstNew = mStrip.size();
    mStrip.insert(mStrip.end(), mWaiting.begin(), mWaiting.end());
    // Counts the entries beyond the view after the append. With five entries, mLast at 2 and two
    // new ones, 7 - 1 - 2 = 4 steps take the right end to index 6. A strip that was empty uses its
    // whole size, which the layout caps.
    const size_t after = firstNew > 0 && mLast + 1 < mStrip.size() ? mStrip.size() - 1 - mLast : 0;
    LayoutStrip(firstNew == 0 ? -int(mStrip.size()) : -int(std::min<size_t>(after, 0x7fffffff)));
    MoveStripItems(mStrip, animate, false, nullptr);
    UpdateScrollState();
    for (size_t i = firstNew; i < mStrip.size(); ++i) {
        GameplayInventory* e = mStrip[i];
        if (animate) {
            e->ShowInHud(i == firstNew ? callback : nullptr, true);
        } else {
            // Without animation ShowInHud is not called, so the flags that mark the entry as shown
            // in the HUD are set here.
            e->SetFlags(e->GetFlags() | GameplayInventory::kVisible | GameplayInventory::kInHud);
            e->LoadImages();
        }
    }
    mWaiting.clear();
    return true;
}

bool GameplayHud::ContainsInventory(const str& name) const {
    return std::any_of(mStrip.begin(), mStrip.end(),
                       [&](GameplayInventory* e) { return e->GetName() == name; });
}

void GameplayHud::RemoveInventory(GameplayInventory* inventory) {
    if (!inventory) return;
    // This replaces the whole flag word, so kInHud and kHeld are dropped too, and it happens even
    // if the entry turns out not to be in the strip.
    inventory->SetFlags(GameplayInventory::kVisible);
    const auto it = std::find(mStrip.begin(), mStrip.end(), inventory);
    if (it == mStrip.end()) {
        ReportError("Attempted to remove inventory from HUD that wasn't in HUD.", "gameplayhud", 280, false);
        return;
    }
    // The removed object may carry the scroll's move.
    AnswerScroll();
    const size_t pos = size_t(it - mStrip.begin());
    // Entries behind the removed one move down by one, so the range follows them: with 2..4 in
    // view, removing index 1 gives 1..3, the same objects, while removing index 3 gives 2..3. The
    // zero tests keep the unsigned indices from wrapping, and the layout then refills free room.
    if (pos <= mFirst && mFirst > 0) --mFirst;
    if (pos <= mLast && mLast > 0) --mLast;
    mStrip.erase(it);
    LayoutStrip(0);
    MoveStripItems(mStrip, true, false, nullptr);
    UpdateScrollState();
}

// During the way back from hint choice mStrip still holds the choices, so the target is remembered
// and RestoreStrip scrolls to it once the saved strip is in place.
void GameplayHud::ScrollToInventory(GameplayInventory* inventory) {
    if (mRestoring) {
        mDeferredScrollTarget = inventory;
        return;
    }
    ScrollTo(inventory);
}

// Scrolls just far enough to bring the entry in at the nearer end: with mFirst at 3 and the entry
// at 1, two steps make it the first visible one. An entry already in view causes no move, and one
// not in the strip gets the index past the end and so scrolls to the end.
void GameplayHud::ScrollTo(GameplayInventory* inventory) {
    if (mStrip.empty()) return;
    const size_t pos = size_t(std::find(mStrip.begin(), mStrip.end(), inventory) - mStrip.begin());
    if (pos < mFirst) {
        LayoutStrip(int(mFirst - pos));
        MoveStripItems(mStrip, true, false, nullptr);
        UpdateScrollState();
    } else if (pos > mLast) {
        Scroll(true, -int(std::min<size_t>(pos - mLast, 0x7fffffff)), nullptr);
    }
}

// Progress counts the item even when its inventory is not in the strip. The parts go to the first
// entry of matching name, with the flag set for the first part alone.
void GameplayHud::AddItemParts(const GameplayItem& item) {
    SetProgress(mProgressCount + 1);
    for (GameplayInventory* e : mStrip) {
        if (e->GetName() != item.GetInventory()) continue;
        bool firstPart = true;
        for (int32_t part : item.GetInventoryParts()) {
            e->AddPart(part, firstPart);
            firstPart = false;
        }
        return;
    }
}

GameplayInventory* GameplayHud::GetInventoryAt(const TVec2& point) {
    if (mStrip.empty() || !mEnabled) return nullptr;
    // Searches the visible range only, so parked entries cannot be hit. Right and bottom edges are
    // exclusive, which keeps a point on a shared edge from belonging to two entries.
    for (size_t i = mFirst; i <= mLast && i < mStrip.size(); ++i) {
        // One on the pointer is not drawn in the strip.
        if (mStrip[i]->GetFlags() & GameplayInventory::kHeld) continue;
        TRect r;
        mStrip[i]->GetImageSprite().GetBoundingRect(r, mStripSpec, -1);
        if (point.x >= float(r.left) && point.x < float(r.right) && point.y >= float(r.top) &&
            point.y < float(r.bottom))
            return mStrip[i];
    }
    return nullptr;
}

bool GameplayHud::HitTestProgressBar(const TVec2& point) {
    const float x = point.x + mOrigin.x, y = point.y + mOrigin.y;
    const uint32_t flags = mProgressSprite->spec.flags;
    // With the source rectangle on, the bounds would cover just the filled part. It is switched
    // off for the measurement, so an empty bar can be hit over its full length, and the flags are
    // restored before returning.
    mProgressSprite->spec.flags &= ~uint32_t(VO50::kDrawSourceRect);
    TRect r;
    mProgressSprite->GetBoundingRect(r, TDrawSpec(), -1);
    mProgressSprite->spec.flags = flags;
    const float e = float(mCollisionExtension);
    // The extension widens the area on all four sides: a bar at 100..300 with an extension of 5
    // takes x from 95 up to but not including 305.
    return float(r.left) - e <= x && x < float(r.right) + e && float(r.top) - e <= y &&
           y < float(r.bottom) + e;
}

bool GameplayHud::HitTestInventoryProgressBars(const TVec2& point) {
    // Fractions are cut off towards zero, so the entries' bars are tested at whole pixels.
    const TVec2 p(std::trunc(point.x + mOrigin.x), std::trunc(point.y + mOrigin.y));
    for (GameplayInventory* e : mStrip)
        if (e->HitTestProgressBar(p)) return true;
    return false;
}

// --- progress ----------------------------------------------------------------------

void GameplayHud::SetProgressTotal(int32_t total) {
    // The value is stored even when it is out of range; the message warns that SaveState keeps
    // just one byte of it. The fill does not follow until the next SetProgress.
    if (total < 0 || total > 255)
        VO50::WriteLog(
            str::Format("The HUD's progress total %d does not fit its saved record (0..255)", int(total)));
    mProgressTotal = total;
}

void GameplayHud::SetProgress(int32_t count) {
    // Logged only when the count changes, so repeating the same value does not repeat the message.
    if ((count < 0 || count > 255) && count != mProgressCount)
        VO50::WriteLog(
            str::Format("The HUD's progress count %d does not fit its saved record (0..255)", int(count)));
    mProgressCount = count;
    // A total of zero gives an empty bar instead of a division by zero; 3 of 12 gives 0.25.
    const float fraction = mProgressTotal != 0 ? float(count) / float(mProgressTotal) : 0.0f;
    if (TransformManager* m = TransformManager::Instance()) {
        TM_Step* step = new TM_Step;
        // The growth starts from the current value, so a second gain during an animation carries
        // on from where the bar stands. Without a TransformManager the fill jumps to its target.
        step->Add(new TM_Move(zvlib::MsOrZero(mGrowTime), true, TVec2(kCurrentValue, kCurrentValue),
                              TVec2(fraction, 0.0f), 0, 3));
        m->Add(mFillTransform.get(), step);
    } else {
        mFillTransform->SetX(fraction);
    }
}

void GameplayHud::UpdateProgressFill() {
    const auto texture = mProgressSprite->GetTexture();
    const float width = texture ? float(texture->GetWidth()) : 0.0f;
    // The left edge is 0, so the right edge equals the number of picture columns shown: a fraction
    // of 0.25 on a picture 200 wide shows 50.
    mProgressSprite->spec.sourceRect[2] =
        TruncateFiniteToInt32(double(mFillTransform->GetX()) * double(width));
}

// --- hint mode -----------------------------------------------------------------------

void GameplayHud::BeginHintChoice(const InventoryList& choices, const GameplayCallback* callback) {
    // Hint mode needs something to slide out and something to slide in; otherwise the state stays
    // as it was and the callback is not kept.
    if (mStrip.empty() || choices.empty()) {
        VO50::WriteLog("Hint choice over an empty strip or without choices: nothing to show");
        return;
    }
    // The strip is taken over: a scroll under way has its answer now.
    AnswerScroll();
    // First half of the switch: the strip is remembered here and slides out to the left, while
    // mStrip keeps its entries until ShowHintChoices replaces them.
    mSavedStrip = mStrip;
    mHintChoices = choices;
    mHintAnswer = callback;
    mAwaitedAction = 1;
    const size_t last = std::min(mLast, mStrip.size() - 1);
    uint32_t delay = 0;
    for (size_t i = mFirst; i <= last; ++i) {
        GameplayInventory* e = mStrip[i];
        const TVec2 to(float(mGeometry.left - mGeometry.gap - PictureWidth(e)), float(mGeometry.vertical));
        // The last visible entry starts last and carries mStripHidden, whose arrival lets Update
        // go on to the second half.
        e->MoveTo(i == last ? &mStripHidden : nullptr, to, delay);
        delay += zvlib::MsOrZero(mHideDelay);
    }
    for (size_t i = 0; i < mFirst && i < mStrip.size(); ++i)
        Place(mStrip[i], float(mGeometry.left - mGeometry.gap - PictureWidth(mStrip[i])));
    // Disabled for the duration of the slide, so entries on their way out cannot be picked;
    // ShowHintChoices enables the HUD again.
    SetEnabled(false);
    // From here on the range belongs to the choices, although mStrip still holds the old entries.
    // The loops above need the old range, so this has to come after them.
    mFirst = mLast = 0;
    mHintMode = true;
    LayoutList(mHintChoices, 0);
    UpdateScrollState();
}

void GameplayHud::OnStripHidden(void* self, int) {
    // Called from a move that has just ended, so it only leaves a note; the lists are exchanged
    // and new moves started in the next Update.
    static_cast<GameplayHud*>(self)->mDeferredAction = 1;
}

void GameplayHud::OnHintChoicesHidden(void* self, int) {
    static_cast<GameplayHud*>(self)->mDeferredAction = 2;
}

// Second half of the way in: the choices become the strip and slide in from the right, while those
// beyond the range go straight to their parking places.
void GameplayHud::ShowHintChoices() {
    mAwaitedAction = 0;
    // Update also comes here when the slide was stopped before its end, so an mStripHidden still
    // attached to an entry must not fire later and ask for this step again.
    Forget(&mStripHidden);
    mStrip = mHintChoices;
    for (size_t i = 0; i < mStrip.size(); ++i) {
        GameplayInventory* e = mStrip[i];
        e->SetLiftedDrawing(true);
        if (i < mFirst || i > mLast)
            Place(e, e->GetStripPosition().x);
        else
            Place(e, float(mGeometry.right + mGeometry.gap + PictureWidth(e)));
    }
    SetEnabled(true);
    // Passing mHintMoved makes the play window's answer wait until the choices are in place;
    // Gameplay takes no press on a choice before that.
    MoveStripItems(mStrip, true, true, mHintAnswer ? &mHintMoved : nullptr);
    ShowHintBackground();
    UpdateScrollState();
}

// Ends hint choice: the choices leave to the right and RestoreStrip later brings the saved strip
// back. Outside hint mode it returns without firing the callback, so a second call does nothing.
void GameplayHud::ArrangeInventory(const GameplayCallback* callback, GameplayInventory* inventory) {
    if (!mHintMode) return;
    // A first half's answer still owed, and a scroll's, are given before
    // the strip turns back: the moves below would hand them on to its end.
    AnswerHint();
    const size_t last = mStrip.empty() ? 0 : std::min(mLast, mStrip.size() - 1);
    uint32_t delay = 0;
    // Runs from the right end down to mFirst, the one with the callback. The size test after the
    // decrement ends the loop at once for an empty strip.
    for (size_t i = last + 1; i-- > mFirst && i < mStrip.size();) {
        GameplayInventory* e = mStrip[i];
        const TVec2 to(float(mGeometry.right + mGeometry.gap + PictureWidth(e)), float(mGeometry.vertical));
        e->MoveTo(i == mFirst ? &mChoicesHidden : nullptr, to, delay);
        // With an inventory to go to, the choices leave together; the staggered exit is kept for a
        // return without a target.
        if (!inventory) delay += zvlib::MsOrZero(mHideDelay);
    }
    for (size_t i = 0; i < mFirst && i < mStrip.size(); ++i)
        Place(mStrip[i], float(mGeometry.right + mGeometry.gap + PictureWidth(mStrip[i])));
    mRestoring = true;
    mHintMode = false;
    mAwaitedAction = 2;
    // The range starts at the last saved entry, so the layout shows the tail of the strip, filled
    // leftwards as far as it fits.
    mFirst = mLast = mSavedStrip.empty() ? 0 : mSavedStrip.size() - 1;
    LayoutList(mSavedStrip, 0);
    mHintAnswer = callback;
    HideHintBackground();
    if (inventory) {
        const auto it = std::find(mSavedStrip.begin(), mSavedStrip.end(), inventory);
        if (it != mSavedStrip.end()) {
            const size_t pos = size_t(it - mSavedStrip.begin());
            // Brings the given entry into view before anything slides back: if the layout shows
            // 4..5 and the entry is at 1, three steps make it the first visible one.
            if (pos < mFirst) LayoutList(mSavedStrip, int(mFirst - pos));
            if (pos > mLast) LayoutList(mSavedStrip, -int(pos - mLast));
        }
    }
    UpdateScrollState();
}

// Second half of the way out: the saved entries in range come in from the left, the side they left
// by, and mHintMoved hands on the answer when they arrive.
void GameplayHud::RestoreStrip() {
    mAwaitedAction = 0;
    Forget(&mChoicesHidden);
    mStrip = mSavedStrip;
    for (size_t i = 0; i < mStrip.size(); ++i) {
        GameplayInventory* e = mStrip[i];
        e->SetLiftedDrawing(false);
        if (i < mFirst || i > mLast)
            Place(e, e->GetStripPosition().x);
        else
            Place(e, float(mGeometry.left - mGeometry.gap - PictureWidth(e)));
    }
    MoveStripItems(mStrip, true, true, mHintAnswer ? &mHintMoved : nullptr);
    // Reset before the remembered target is handled, so that later scroll requests act on the
    // restored strip directly.
    mRestoring = false;
    if (GameplayInventory* target = mDeferredScrollTarget) {
        mDeferredScrollTarget = nullptr;
        // The scroll's moves replace the restore's, and the first entry's
        // hands the answer on.
        ScrollTo(target);
    }
    UpdateScrollState();
}

// Fades the alpha that Draw reads from mHintBackgroundSpec; the shade is skipped there for as long
// as it is zero.
void GameplayHud::ShowHintBackground() {
    if (TransformManager* m = TransformManager::Instance()) {
        TM_Step* step = new TM_Step;
        step->Add(new TM_Alpha(zvlib::MsOrZero(mHintBackgroundFadeTime), 0, 1.0f));
        m->Add(mHintBackgroundTransform.get(), step);
    }
}

void GameplayHud::HideHintBackground() {
    if (TransformManager* m = TransformManager::Instance()) {
        // A fade-in still under way is removed first, so that it cannot work against the fade-out.
        m->RemoveTarget(mHintBackgroundTransform.get());
        TM_Step* step = new TM_Step;
        step->Add(new TM_Alpha(zvlib::MsOrZero(mHintBackgroundFadeTime), 0, 0.0f));
        m->Add(mHintBackgroundTransform.get(), step);
    }
}

// --- conversations and saved state ---------------------------------------------------

void GameplayHud::SetConversationController(const std::shared_ptr<ConversationController>& controller,
                                            VO50::TWindow* logWindow) {
    // The window is kept here whatever its kind, but the controller is given it only if it is a
    // KTButton. Clearing the controller leaves the new log window in place.
    mConversations = controller;
    mLogWindow = logWindow;
    if (mConversations)
        mConversations->SetLogWindow(logWindow && logWindow->IsKindOf(KTButton::Identity())
                                         ? static_cast<KTButton*>(logWindow)
                                         : nullptr);
}

void GameplayHud::SaveState(std::vector<uint8_t>& blob) {
    HudRecord r;
    // The record has one byte for each number, so a value outside 0..255 keeps its low eight bits:
    // 300 would be written as 44.
    r.total = uint8_t(mProgressTotal);
    r.count = uint8_t(mProgressCount);
    r.Write(blob);
}

// Tells the caller how many bytes this part takes, even when too few are left, and judges by size
// alone without looking at the content.
bool GameplayHud::CheckState(const uint8_t*, size_t size, size_t& used) {
    used = GetStateSize();
    return size >= used;
}

bool GameplayHud::LoadState(const uint8_t* bytes, size_t size) {
    HudRecord r;
    if (!r.Read(bytes, size)) return false;
    // The total has to be set first because SetProgress divides by it. An unreadable record
    // returns before anything is changed, and after a good one the bar grows to the loaded value
    // as it does in play.
    mProgressTotal = r.total;
    SetProgress(r.count);
    return true;
}

}  // namespace zvlib
