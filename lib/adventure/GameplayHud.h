#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TColor.h"
#include "core/foundation/TRect.h"
#include "core/foundation/TVec.h"
#include "core/render/TDrawSpec.h"
#include "core/script/windows/TWindow.h"
#include "core/script/windows/TWindowRef.h"
#include "lib/adventure/GameplayCallback.h"

namespace VO50 {
class TSprite;
class TTexture;
}  // namespace VO50

namespace zvlib {

using VO50::str;
using VO50::TDrawSpec;
using VO50::TVec2;

class ConversationController;
class GameplayInventory;
class GameplayItem;
class KTButton;
class TM_Transform2D;

// The strip's geometry: bounds left and right, the gap, the minimum slot
// width and the y of every strip position.
struct StripGeometry {
    int32_t left = 0;
    int32_t right = 0;
    int32_t gap = 0;
    int32_t minSlot = 0;
    int32_t vertical = 0;
};

// Lays out a strip of pictures of the given widths: moves the visible
// range [first, last] by steps (<= 0 reveals entries at the end, > 0 at
// the start), fills the bounds from the cheaper side (a tie goes to the
// end) and writes every entry's target: the visible ones spread evenly,
// the others just outside the bounds on their side. Nothing for an empty
// list. An entry wider than the bounds still shows alone.
void LayoutStrip(const std::vector<int32_t>& widths, size_t& first, size_t& last, int steps,
                 const StripGeometry& geometry, std::vector<TVec2>& targets);

// The play screen's HUD: background, foreground and progress pictures, an
// optional hint background, and the inventory strip between them, drawn
// within its bounds, which scrolls sideways with two buttons and is
// replaced by the hint choices in hint mode. It holds the play window's
// conversation controller and draws it first. The game registers its own
// subclass. Main thread only.
class GameplayHud : public VO50::TWindow {
public:
    using InventoryList = std::vector<GameplayInventory*>;

    GameplayHud();
    ~GameplayHud() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &GameplayHud::Create; }
    const char* GetClassName() const override { return "GameplayHud"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || VO50::TWindow::IsKindOf(id);
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void PostChildrenInit(VO50::TWindowStyle* style) override;
    void Draw() override;
    bool Update() override;

    virtual void DrawHook() {}
    virtual bool HitTest(const TVec2& point);
    // Moves the waiting list into the strip; false when it was empty.
    virtual bool AddNewInventory(bool animate, const GameplayCallback* callback);
    virtual void Pause();
    virtual void Resume();
    virtual void SetEnabled(bool on);
    // Whether the play window hands a press on the log button to the
    // conversations now; while it does not (a tutorial takes every press),
    // the button is disabled too, so that it shows no pointing hand.
    void SetLogAnswers(bool answers);
    // The 2-byte record: progress total and count, low 8 bits each.
    virtual void SaveState(std::vector<uint8_t>& blob);
    // False, nothing changed, when fewer than GetStateSize bytes are there.
    virtual bool LoadState(const uint8_t* bytes, size_t size);
    // Whether a saved record starts at bytes (size available), and its
    // length in used; nothing is restored. The play window checks the whole
    // stream with it first: a HUD that saves bytes of its own checks them
    // here.
    virtual bool CheckState(const uint8_t* bytes, size_t size, size_t& used);
    virtual bool HintButtonHitTest(const TVec2&, bool) { return false; }
    virtual void HintButtonPress() {}
    virtual void HintEndNotice(bool) {}
    virtual TVec2 GetHintButtonPosition() { return TVec2(0.0f, 0.0f); }
    virtual bool SecondHitTest(const TVec2&) { return false; }
    virtual uint32_t GetStateSize() { return 2; }
    virtual void ShowHintBackground();
    virtual void HideHintBackground();

    bool ContainsInventory(const str& name) const;
    void RemoveInventory(GameplayInventory* inventory);
    // Lets go of every inventory object without a word to it: the play
    // window calls it before it frees them, as the HUD, a child window,
    // goes after them.
    void ForgetInventory();
    void AddItemParts(const GameplayItem& item);
    // The shown entry whose picture holds the point, none on the pointer;
    // nothing while the HUD is disabled.
    GameplayInventory* GetInventoryAt(const TVec2& point);
    void ScrollToInventory(GameplayInventory* inventory);
    // The callback answers the scroll: when its move ends, at once when
    // nothing moves, when another move of the strip takes over (before that
    // one starts) or when the strip stands still without it. A scroll again
    // with the answer still owed carries it on: it is given once. While the
    // strip changes over to or from the hint's choices it moves nothing,
    // and while a half of the hint is under way its answer comes with the
    // hint's, right after it.
    void Scroll(bool animate, int steps, const GameplayCallback* callback);
    // Hint mode: the strip slides out and the choices slide in. Nothing
    // (logged) over an empty strip or without choices. The callback answers
    // once the choices are in, as a scroll's answers its scroll: when their
    // move ends, at once when nothing moves, handed on with a move that
    // replaces it, or when the strip stands still without it; a slide whose
    // last move was stopped (its object taken up) goes on once the strip
    // stands still.
    void BeginHintChoice(const InventoryList& choices, const GameplayCallback* callback);
    // Leaves hint mode (nothing outside it): the choices slide out, the
    // strip slides back; the inventory, when given, is brought into view.
    // The first half's answer, still owed, is given first; the callback
    // answers once the strip is back, as BeginHintChoice's does.
    void ArrangeInventory(const GameplayCallback* callback, GameplayInventory* inventory);
    bool HitTestProgressBar(const TVec2& point);
    bool HitTestInventoryProgressBars(const TVec2& point);
    // Fills count / total over the grow time; 0 while the total is 0.
    void SetProgress(int32_t count);
    // Set by the play window at level load; a total the saved record
    // cannot hold (outside 0..255) is reported.
    void SetProgressTotal(int32_t total);
    // The controller is drawn before the HUD; the log window, when it is a
    // KTButton, becomes the controller's log button.
    void SetConversationController(const std::shared_ptr<ConversationController>& controller,
                                   VO50::TWindow* logWindow);
    std::shared_ptr<ConversationController> GetConversationController() const { return mConversations; }
    // The play window hides the conversations while its scene is not drawn
    // (a scene change, the loading): no line floats over the black.
    void SetConversationsDrawn(bool drawn) { mConversationsDrawn = drawn; }
    bool AreConversationsDrawn() const { return mConversationsDrawn; }

    // Lays the strip out (see the free LayoutStrip) with the HUD's geometry.
    void LayoutStrip(int steps);
    void UpdateScrollState();
    void ShowHintChoices();
    void RestoreStrip();

    InventoryList& GetStrip() { return mStrip; }
    InventoryList& GetWaitingList() { return mWaiting; }
    const InventoryList& GetSavedStrip() const { return mSavedStrip; }
    size_t GetFirstVisible() const { return mFirst; }
    size_t GetLastVisible() const { return mLast; }
    bool IsHintMode() const { return mHintMode; }
    bool IsRestoring() const { return mRestoring; }
    bool IsEnabled() const { return mEnabled; }
    bool IsPaused() const { return mPaused; }
    bool IsAtStart() const { return mAtStart; }
    bool IsAtEnd() const { return mAtEnd; }
    int GetDeferredAction() const { return mDeferredAction; }
    int32_t GetProgressTotal() const { return mProgressTotal; }
    int32_t GetProgressCount() const { return mProgressCount; }
    KTButton* GetPauseButton() const { return mPauseButton; }
    KTButton* GetLeftButton() const { return mLeftButton; }
    KTButton* GetRightButton() const { return mRightButton; }
    const StripGeometry& GetGeometry() const { return mGeometry; }
    const VO50::TRect& GetStripBounds() const { return mBounds; }
    VO50::TSprite& GetProgressSprite() { return *mProgressSprite; }
    TM_Transform2D& GetFillTransform() { return *mFillTransform; }
    TM_Transform2D& GetHintBackgroundTransform() { return *mHintBackgroundTransform; }
    const TDrawSpec& GetStripSpec() const { return mStripSpec; }

    static void OnStripHidden(void* self, int);
    static void OnHintChoicesHidden(void* self, int);
    static void OnScrollMoved(void* self, int);
    static void OnHintMoved(void* self, int);

protected:
    void EnableLogButton();
    void LayoutList(const InventoryList& list, int steps);
    // The window's own scroll stays visible beside the inventory's.
    using VO50::TWindow::ScrollTo;
    // Brings the inventory into view.
    void ScrollTo(GameplayInventory* inventory);
    // The list's first entry, which moves last, carries the callback; with
    // nothing to move (an empty list, no animation) it is called at once.
    // Any move but the scroll's own gives the scroll's answer first.
    void MoveStripItems(const InventoryList& list, bool animate, bool staggered,
                        const GameplayCallback* callback);
    // Gives the scroll's answer now, when one is owed and no half of the
    // hint is under way; the moves that carried it no longer answer.
    void AnswerScroll();
    // Gives the hint's answer now, when one is owed, then a scroll's that
    // waited for it.
    void AnswerHint();
    // No entry of any list fires the callback any more.
    void Forget(const GameplayCallback* callback);
    bool IsStripStill() const;
    void UpdateScrollButtons();
    void UpdateProgressFill();
    int32_t PictureWidth(const GameplayInventory* inventory) const;
    void Place(GameplayInventory* inventory, float x);
    bool ReadPicture(VO50::TWindowStyle* style, const char* key, VO50::TSprite& sprite, const char* message,
                     int line);

    std::shared_ptr<ConversationController> mConversations;
    // Child windows that a script may destroy: they read null once deleted.
    VO50::TWindowHandle<VO50::TWindow> mLogWindow;
    bool mEnabled = true;
    bool mLogAnswers = true;
    bool mConversationsDrawn = true;
    bool mPaused = false;
    bool mAtStart = false;
    bool mAtEnd = false;
    bool mHintMode = false;
    int mDeferredAction = 0;
    InventoryList mStrip;
    size_t mFirst = 0;
    size_t mLast = 0;
    InventoryList mWaiting;
    InventoryList mSavedStrip;
    InventoryList mHintChoices;
    std::shared_ptr<VO50::TSprite> mBackground, mForeground, mProgressSprite;
    // The hint background picture, placed by the hint background spec.
    std::shared_ptr<VO50::TSprite> mHintBackground;
    TDrawSpec mHintBackgroundSpec;
    std::unique_ptr<TM_Transform2D> mHintBackgroundTransform;
    VO50::TColor mHintBackgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
    TDrawSpec mStripSpec;
    TVec2 mOrigin;
    StripGeometry mGeometry;
    int32_t mHideDelay = 0;
    int32_t mHintBackgroundFadeTime = 0;
    int32_t mCollisionExtension = 0;
    int32_t mProgressTotal = 0;
    int32_t mProgressCount = 0;
    VO50::TWindowHandle<KTButton> mLeftButton;
    VO50::TWindowHandle<KTButton> mRightButton;
    VO50::TWindowHandle<KTButton> mPauseButton;
    VO50::TRect mBounds;
    // The hint's answer for the half under way, owed until its last move
    // ends; that move carries mHintMoved in its place.
    const GameplayCallback* mHintAnswer = nullptr;
    GameplayCallback mHintMoved{this, &GameplayHud::OnHintMoved};
    // The deferred action the strip's slide ends in (1 or 2), 0 when none
    // is awaited.
    int mAwaitedAction = 0;
    GameplayCallback mStripHidden{this, &GameplayHud::OnStripHidden};
    GameplayCallback mChoicesHidden{this, &GameplayHud::OnHintChoicesHidden};
    // The scroll's answer, owed until its move ends; its move carries
    // mScrollMoved in its place.
    const GameplayCallback* mScrollAnswer = nullptr;
    GameplayCallback mScrollMoved{this, &GameplayHud::OnScrollMoved};
    TDrawSpec mFillSpec;
    std::unique_ptr<TM_Transform2D> mFillTransform;
    int32_t mGrowTime = 0;
    GameplayInventory* mDeferredScrollTarget = nullptr;
    bool mRestoring = false;
};

}  // namespace zvlib
