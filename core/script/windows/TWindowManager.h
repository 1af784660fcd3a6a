#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <set>

#include "core/foundation/TPlatformEvent.h"
#include "core/foundation/str.h"
#include "core/script/windows/TWindow.h"
#include "core/script/windows/WindowList.h"

namespace VO50 {

class TLuaFunction;
class TMessage;
class TMessageListener;
class TModalWindow;
class TScreen;
class TTexture;
class TWindowRenderer;
class TWindowScript;

// Runs the window system: the modal stack (whose bottom is the screen
// window), the top-level windows drawn above it, the keyboard focus, the
// message queue with its listeners, the mouse listeners and the windows
// waiting for deletion. Each frame the platform hands it every queued event
// (HandleEvent), then calls Update and, when it renders, Draw.
//
// A pointer at rest is still where the player looks: each Update routes a
// move to where the pointer rests, so that a window shown, moved or made to
// answer under it hears of it as if the pointer had just come (a button
// lights, the pointer's shape follows) without a move of the mouse. The
// mouse listeners are not told (nothing moved); nothing is routed before the
// first mouse event, after the pointer left the window, while the left
// button is held (a press keeps its state) or while the application is
// inactive.
//
// Ownership: the manager owns the modal windows on its stack, the
// top-level windows, the queued messages and, from Shutdown on, the message
// listeners still registered. The script, the screen's slot and the
// renderer are not owned. Windows are deleted only at safe points
// (DestroyPendingWindows, at the start of HandleEvent and the end of
// Update), so a window may ask for its own destruction from inside its
// operations. Main thread only.
class TWindowManager {
public:
    TWindowManager();
    virtual ~TWindowManager();
    TWindowManager(const TWindowManager&) = delete;
    TWindowManager& operator=(const TWindowManager&) = delete;

    // The platform's window manager, or null.
    static TWindowManager* Instance();

    // --- wiring -----------------------------------------------------------------
    TWindowScript* GetScript() const { return mScript; }
    // Stores the script, puts the top modal on its window stack, binds
    // "SetTopModalOnly" and adds the script to the platform's task list
    // (which owns it from then on).
    void SetScript(TWindowScript* script);
    // Forwards to the window script (its kinds by type name); false without one.
    bool RegisterWindowType(const str& typeName, TWindowFactory factory);
    // What the tree is drawn through; not owned. Null (the default) draws
    // through the renderer facade.
    void SetRenderer(TWindowRenderer* renderer) { mRenderer = renderer; }
    TWindowRenderer* GetRenderer() const;
    // Installs the screen window at the bottom of the stack and sizes it to
    // the renderer's viewport.
    void SetScreen(TScreen* screen);
    TScreen* GetScreen() const { return mScreen; }
    // The image the screen draws over its fill; an event of type 11 releases it.
    std::shared_ptr<TTexture> GetScreenOverlay() const { return mScreenOverlay; }
    void SetScreenOverlay(std::shared_ptr<TTexture> image) { mScreenOverlay = std::move(image); }

    // --- windows ---------------------------------------------------------------
    // Puts the window in front of the other top-level windows (the manager
    // owns it) and calls its OnAttach.
    void AddTopLevelWindow(TWindow* window);
    const TWindowList& GetTopLevelWindows() const { return mTopLevel; }

    // --- modal stack -----------------------------------------------------------
    TModalWindow* GetTopModal() const;
    int GetModalCount() const { return int(mModalStack.size()); }
    // The new modal becomes a child of the old top, whose clock pauses and
    // whose tracked windows are told the pointer left; it takes the focus.
    void PushModal(TModalWindow* modal);
    // Detaches the top modal, hands it to the deferred deletion and gives
    // the focus to the new top. The stack must not be empty.
    void PopModal();
    // Pops down to and including the modal window named so (by name or by
    // modal name); nothing when none on the stack is; the new top's clock
    // runs again.
    void DoPopModal(str name);

    // --- focus -------------------------------------------------------------------
    TWindow* GetFocus() const { return mFocus; }
    // Tells the new window (OnFocusGained); true when the focus changed.
    bool SetFocus(TWindow* window);

    // --- deferred destruction ------------------------------------------------
    // Queues the window for deletion (twice is logged and ignored); queued
    // messages for it or its descendants lose their target; it stops being
    // tracked. Detach it from its parent first.
    void SafeDestroyWindow(TWindow* window);
    void DestroyPendingWindows();
    bool IsPendingDestruction(const TWindow* window) const { return WindowListContains(mPending, window); }

    // --- messages -----------------------------------------------------------------
    // The queue takes ownership.
    void PostMessage(TMessage* message);
    // Dispatches until the queue is empty, messages posted meanwhile included.
    void ProcessMessages();
    // Takes ownership.
    void DispatchMessage(TMessage* message);
    // Hands what no window took to the window script (which takes it);
    // without a script it is logged and deleted.
    void OnScriptMessage(TMessage* message, TLuaFunction* command);
    int GetQueuedMessageCount() const { return int(mQueue.size()); }
    const std::list<TMessage*>& GetQueue() const { return mQueue; }

    // Not owned until Shutdown, which deletes the ones still registered.
    void AddMessageListener(TMessageListener* listener);
    bool RemoveMessageListener(TMessageListener* listener);
    void AddMouseListener(TWindow* window);
    void RemoveMouseListener(TWindow* window);

    // --- frame -------------------------------------------------------------------
    // Routes one platform event (screen coordinates).
    void HandleEvent(TPlatformEvent* event);
    // A press or its release that a window held back and hands on now (a
    // press kept while its screen settled): routed as HandleEvent routes
    // one, to the mouse listeners and then the tree, so that it reaches
    // what is drawn under it now; it says nothing of where the pointer is
    // now nor whether the button is held. Other events are ignored.
    void RouteHeldBackMouseEvent(const TPlatformEvent& event);
    // Called by a mouse listener as it hears a press or a release: it keeps
    // the event to hand on later (RouteHeldBackMouseEvent), so the event
    // goes to no other listener nor to the tree now. Outside a listener's
    // hearing it does nothing.
    void HoldBackMouseEvent() {
        if (mHearing) mHeldBack = true;
    }
    // Platform tasks (pass 0), messages, the top modal's tasks, the move to
    // a resting pointer, deletions.
    bool Update();
    // Tasks (pass 1), then the modal stack and the top-level windows
    // between BeginDraw and EndDraw.
    bool Draw();

    // Forgets every reference to a window that is being deleted.
    void ReleaseWindowRefs(TWindow* window);
    // Drops the window from the mouse listeners and from the leave
    // tracking of the top modal and its ancestors.
    void RemoveTrackedWindow(TWindow* window);
    // Deletes the listeners, pops every modal window, deletes the pending
    // and the top-level windows and the queued messages.
    void Shutdown();

    void MarkRedraw() { mRedraw = true; }
    bool IsRedrawMarked() const { return mRedraw; }
    void SetTopModalOnly(bool on) { mTopModalOnly = on; }
    bool IsMouseBlocked() const { return mMouseBlock; }
    void SetMouseBlock(bool on) { mMouseBlock = on; }
    int GetDrawTime() const { return mDrawTime; }
    // Updates run so far: what a script did between two of them was done
    // in one frame.
    uint64_t GetUpdateCount() const { return mUpdateCount; }

private:
    // A mouse event (types 1 to 4 and 6).
    void HandleMouseEvent(const TPlatformEvent& event, TModalWindow* top);
    // The routing of a mouse event after the mouse listeners: the tracked
    // windows, the top-level windows, then the top modal's tree.
    void RouteMouseEvent(const TPlatformEvent& event, TModalWindow* top);
    // Keeps where the pointer is, whether it is in the window and whether
    // the left button is held.
    void NotePointer(const TPlatformEvent& event);
    // The move to where the pointer rests (see the class comment).
    void RecheckPointer();
    // Walks the top modal's tracking list; true when the event was taken
    // (or the top modal changed) and routing ends.
    bool WalkTracked(const TPlatformEvent& event, TPlatformEvent& h, TModalWindow* top, bool leaveOnly);
    void DrawModalStack();
    // Binding target of "SetTopModalOnly".
    void LuaSetTopModalOnly(bool on) { SetTopModalOnly(on); }

    std::shared_ptr<TTexture> mScreenOverlay;
    TScreen* mScreen = nullptr;
    bool mPopped = false;
    int mDrawTime = 0;
    uint64_t mUpdateCount = 0;
    std::list<TModalWindow*> mModalStack;  // front = top
    TWindowList mPending;
    TWindowList mTopLevel;
    bool mMouseBlock = false;
    // A mouse listener hears the event now; one of them held it back.
    bool mHearing = false;
    bool mHeldBack = false;
    bool mTopModalOnly = false;
    bool mRedraw = true;
    TWindow* mFocus = nullptr;
    TWindowScript* mScript = nullptr;
    std::list<TMessage*> mQueue;
    std::list<TMessageListener*> mListeners;
    std::set<TWindow*> mMouseListeners;
    TWindowRenderer* mRenderer = nullptr;
    TPlatformEvent mPointer;  // the last mouse event's place and modifiers
    bool mPointerIn = false;
    bool mPointerHeld = false;
    bool mActive = true;
};

}  // namespace VO50
