/*
 * Routes input, messages, deletions and drawing through a stack of modal windows whose front is
 * the top. A mouse event first lets queued messages and pending deletions run, then passes the
 * mouse listeners, the tracked windows, the top-level windows and the top modal's tree, in that
 * order, until one ends the routing. Handlers may pop modals or unregister windows in the middle
 * of a loop, so loops that call into them walk a copy and check it against the live state.
 * Destruction has two halves: SafeDestroyWindow queues a window and DestroyPendingWindows deletes
 * it later, while ReleaseWindowRefs clears the pointers kept here.
 */
#include "core/script/windows/TWindowManager.h"

#include <algorithm>
#include <vector>

#include "core/foundation/Log.h"
#include "core/foundation/TAssetManager.h"
#include "core/foundation/TClock.h"
#include "core/foundation/TTask.h"
#include "core/foundation/FoundationServices.h"
#include "core/script/ScriptServices.h"
#include "core/foundation/TPlatformEvent.h"
#include "core/script/lua/LuaBinding.h"
#include "core/script/windows/TFacadeWindowRenderer.h"
#include "core/script/lua/TLuaObjectWrapper.h"
#include "core/script/lua/TMessage.h"
#include "core/script/windows/TMessageListener.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TScreen.h"
#include "core/script/windows/TWindowRenderer.h"
#include "core/script/windows/TWindowScript.h"
#include "core/script/windows/TWindowSpider.h"

namespace VO50 {

namespace {

// A window counts as its own descendant, so SafeDestroyWindow catches messages for the window
// itself as well as for its children.
bool IsSameOrDescendant(const TWindow* window, const TWindow* ancestor) {
    for (const TWindow* w = window; w; w = w->GetParent())
        if (w == ancestor) return true;
    return false;
}

bool NameMatches(const TWindow* window, const str& name) {
    if (window->GetName().Equals(name)) return true;
    const TModalWindow* modal = WindowCast<TModalWindow>(const_cast<TWindow*>(window));
    return modal && modal->GetModalName().Equals(name);
}

}  // namespace

TWindowManager::TWindowManager() = default;

TWindowManager::~TWindowManager() {
    Shutdown();
    // The overlay is dropped after Shutdown, so it can still be fetched while the windows are
    // being torn down.
    mScreenOverlay.reset();
}

TWindowManager* TWindowManager::Instance() {
    TScriptServices* services = ScriptServices();
    return services ? services->GetWindowManager() : nullptr;
}

// --- wiring -------------------------------------------------------------------------

void TWindowManager::SetScript(TWindowScript* script) {
    mScript = script;
    if (!script) return;
    // PushModal skips the script while there is none, so a modal pushed earlier is handed over
    // here.
    if (TModalWindow* top = GetTopModal()) script->PushWindow(top);
    LuaBinding::Register(script->GetOwnState(), "SetTopModalOnly", this, &TWindowManager::LuaSetTopModalOnly);
    if (TFoundationServices* services = FoundationServices())
        if (TTaskList* tasks = services->GetTaskList()) tasks->Add(script);
}

TWindowRenderer* TWindowManager::GetRenderer() const {
    // The fallback is built on the first call and shared by all managers, so callers get a usable
    // renderer without a null test.
    static TFacadeWindowRenderer facade;
    return mRenderer ? mRenderer : &facade;
}

bool TWindowManager::RegisterWindowType(const str& typeName, TWindowFactory factory) {
    // Nothing is remembered for later: a type offered before SetScript is refused and has to be
    // registered again.
    if (!mScript) return false;
    mScript->DefineWindowKind(typeName, factory);
    return true;
}

void TWindowManager::SetScreen(TScreen* screen) {
    mScreen = screen;
    if (!screen) return;
    PushModal(screen);
    // On an empty stack PushModal finds no parent whose size it could copy, so the size comes from
    // the viewport: left 0 and right 800 give a width of 800.
    const TRect viewport = GetRenderer()->GetViewport();
    screen->SetSize(viewport.right - viewport.left, viewport.bottom - viewport.top);
    screen->OnAttach();
}

void TWindowManager::AddTopLevelWindow(TWindow* window) {
    if (!window) return;
    mTopLevel.PushFront(window);
    window->OnAttach();
}

// --- modal stack ---------------------------------------------------------------------

TModalWindow* TWindowManager::GetTopModal() const {
    return mModalStack.empty() ? nullptr : mModalStack.front();
}

void TWindowManager::PushModal(TModalWindow* modal) {
    if (!modal) return;
    TModalWindow* top = GetTopModal();
    // The old top's windows are told before the stack changes, so GetTopModal still returns their
    // own modal while OnMouseLeave runs.
    if (top) {
        // One OnMouseLeave may end the tracking of windows later in the snapshot, hence the second
        // test for each.
        for (TWindow* w : WindowListSnapshot(top->GetTrackingList()))
            if (top->IsTracking(w) && w->GetParentModal()) w->OnMouseLeave();
    }
    mModalStack.push_front(modal);
    if (top) {
        // The parent link matters beyond layout: DoPopModal, ReleaseWindowRefs and
        // RemoveTrackedWindow reach the lower modals by walking up from the top one with
        // GetParent.
        top->AddChild(modal, false);
        top->GetClock()->Pause();
    }
    SetFocus(modal);
    if (mScript) mScript->ResetWindowStack(modal);
    modal->OnAttach();
    // A width of 0 after OnAttach means the modal chose no size, and then both dimensions are
    // replaced: a modal of 0 by 50 in a parent of 800 by 600 becomes 800 by 600.
    if (modal->GetWidth() == 0 && modal->GetParent())
        modal->SetSize(modal->GetParent()->GetWidth(), modal->GetParent()->GetHeight());
    MarkRedraw();
}

void TWindowManager::PopModal() {
    if (mModalStack.empty()) return;
    TModalWindow* modal = mModalStack.front();
    if (TWindow* parent = modal->GetParent()) parent->RemoveChild(modal);
    // This only queues the modal, so the later calls on it still reach a live object.
    SafeDestroyWindow(modal);
    mModalStack.pop_front();
    modal->ClearTasks();
    if (TModalWindow* top = GetTopModal()) {
        if (mScript) mScript->ResetWindowStack(top);
        SetFocus(top);
    } else if (mScript) {
        mScript->ResetWindowStack(nullptr);
    }
    TModalPoppedSpider popped;
    modal->ApplySpider(popped, false);
    MarkRedraw();
    // Stops a DrawModalStack walk that is under way, since its copy of the stack may still hold
    // the popped modal.
    mPopped = true;
}

// Searches before it pops, so an unknown name leaves the stack untouched. With C on top of B on
// top of A, the name of B pops C, then B, and starts A's clock.
void TWindowManager::DoPopModal(str name) {
    bool found = false;
    for (TWindow* w = GetTopModal(); w && !found; w = w->GetParent()) found = NameMatches(w, name);
    if (!found) return;
    // The match may lie above the modal windows (a plain ancestor): the
    // empty stack ends the loop then.
    while (!mModalStack.empty()) {
        TModalWindow* top = mModalStack.front();
        const bool last = NameMatches(top, name);
        PopModal();
        if (last) break;
    }
    // PushModal paused this clock. It is started here and not in PopModal, so modals passed on the
    // way down stay paused.
    if (TModalWindow* top = GetTopModal()) top->GetClock()->Start();
}

// --- focus ---------------------------------------------------------------------------

bool TWindowManager::SetFocus(TWindow* window) {
    // The focus is stored before the window is told, so OnFocusGained may move it again. The
    // result compares the final focus with the first: if B hands the focus straight back to A, the
    // answer is false.
    TWindow* old = mFocus;
    mFocus = window;
    if (window) window->OnFocusGained(old);
    return mFocus != old;
}

// --- deferred destruction ------------------------------------------------------------

void TWindowManager::SafeDestroyWindow(TWindow* window) {
    if (!window) return;
    if (WindowListContains(mPending, window))
        WriteLog(str::Format("Warning:: Calling SafeDestroyWindow twice on the same window[%p:%s]",
                             static_cast<void*>(window), window->GetName().CStr()));
    else
        mPending.PushBack(window);
    // The messages stay queued without a target, so DispatchMessage later offers them to the
    // listeners and then to the focus window or the top modal.
    for (TMessage* message : mQueue)
        if (message->GetWindow() && IsSameOrDescendant(message->GetWindow(), window))
            message->SetWindow(nullptr);
    RemoveTrackedWindow(window);
}

void TWindowManager::DestroyPendingWindows() {
    // Returning early keeps a call with nothing to delete from marking a redraw.
    if (mPending.IsEmpty()) return;
    // A destructor may queue or unlist further windows: take one at a time.
    while (!mPending.IsEmpty()) {
        TWindow* window = mPending.Front();
        // Unlinked before the delete, so no dead window stands at the front while the destructor
        // changes the list.
        mPending.PopFront();
        delete window;
    }
    MarkRedraw();
}

// --- messages ------------------------------------------------------------------------

void TWindowManager::PostMessage(TMessage* message) {
    if (message) mQueue.push_back(message);
}

void TWindowManager::ProcessMessages() {
    while (!mQueue.empty()) {
        TMessage* message = mQueue.front();
        // Each message leaves the queue before its dispatch, so a handler that posts more or runs
        // this loop again does not meet the same message twice.
        mQueue.pop_front();
        DispatchMessage(message);
    }
}

// A message with a target goes straight to it, past the listeners. One without is offered to the
// listeners in the order they were added, then to the focus window, or to the top modal when
// nothing has the focus.
void TWindowManager::DispatchMessage(TMessage* message) {
    if (!message) return;
    if (message->GetType() == kQuitNow) {
        delete message;
        if (TScriptServices* services = ScriptServices()) services->PostQuitMessage(0);
        return;
    }
    TWindow* target = message->GetWindow();
    if (!target) {
        const std::vector<TMessageListener*> listeners(mListeners.begin(), mListeners.end());
        for (TMessageListener* listener : listeners) {
            // An earlier listener may have removed this one, perhaps deleting it, so the pointer
            // is looked up in the live list before it is used.
            if (std::find(mListeners.begin(), mListeners.end(), listener) == mListeners.end()) continue;
            // True means the message is used up and deleted here, so a listener that returns it
            // must not keep the pointer.
            if (listener->OnMessage(message)) {
                delete message;
                return;
            }
        }
        target = mFocus ? mFocus : GetTopModal();
        if (!target) {
            delete message;
            return;
        }
    }
    // No delete on this path: the message passes to the target.
    target->DeliverMessage(message);
}

void TWindowManager::OnScriptMessage(TMessage* message, TLuaFunction* command) {
    if (mScript) {
        mScript->ReceiveMessage(message, command);
        return;
    }
    WriteLog(str::Format(
        "TWindowManager::OnScriptMessage dumps message[%p] command[%p] without processing [no script]",
        static_cast<void*>(message), static_cast<void*>(command)));
    delete message;
    delete command;
}

void TWindowManager::AddMessageListener(TMessageListener* listener) {
    if (listener) mListeners.push_back(listener);
}

bool TWindowManager::RemoveMessageListener(TMessageListener* listener) {
    auto it = std::find(mListeners.begin(), mListeners.end(), listener);
    if (it == mListeners.end()) return false;
    mListeners.erase(it);
    return true;
}

void TWindowManager::AddMouseListener(TWindow* window) {
    // The set holds a window once however often it is added, and listeners are heard in the set's
    // order, not in the order of registration.
    if (window) mMouseListeners.insert(window);
}

void TWindowManager::RemoveMouseListener(TWindow* window) {
    mMouseListeners.erase(window);
}

// --- input ----------------------------------------------------------------------------

void TWindowManager::HandleEvent(TPlatformEvent* event) {
    if (!event) return;
    if (TScriptServices* services = ScriptServices())
        if (TAssetManager* assets = services->GetAssetManager()) assets->Update();
    // Messages and deletions left from before are settled first, so the event meets the window
    // tree as it now stands.
    ProcessMessages();
    if (event->type == kEventOverlayRelease) mScreenOverlay.reset();
    if (event->type == kEventClose && mScript) mScript->Resume(0);
    DestroyPendingWindows();
    // Noted even when no modal is there to take the event, because RecheckPointer depends on it in
    // later updates.
    NotePointer(*event);

    if (mModalStack.empty()) return;
    TModalWindow* top = mModalStack.front();
    if (!top) {
        if (TScriptServices* services = ScriptServices()) services->PostQuitMessage(0);
        return;
    }

    // Handlers get this copy, which they may change and whose position is rewritten for each
    // window; the original keeps the screen coordinates.
    TPlatformEvent h = *event;
    switch (event->type) {
        case kEventMouseDown:
        case kEventMouseButton:
        case kEventMouseUp:
        case kEventMouseMove:
        case kEventMouseHover:
            HandleMouseEvent(*event, top);
            ProcessMessages();
            break;
        case kEventMouseLeave: {
            for (TWindow* w : std::vector<TWindow*>(mMouseListeners.begin(), mMouseListeners.end()))
                if (mMouseListeners.count(w)) w->Dispatch(&h, false);
            // The listeners may have altered the copy, so the walk starts from the event as it
            // came.
            h = *event;
            WalkTracked(*event, h, top, true);
            ProcessMessages();
            break;
        }
        case kEventKeyDown:
        case kEventKeyUp:
        case kEventChar:
            if (mFocus) {
                const bool handled = mFocus->Dispatch(&h, false);
                if (!handled && event->type == kEventKeyDown) {
                    // A negative key is sent by name after "key:", any other as a code point: 65
                    // gives "raw:A". The message has no target, so the message listeners hear it
                    // first.
                    const str name = event->key < 0 ? str("key:") + GetKeyName(event->key)
                                                    : str("raw:") + str::FromCodePoint(unsigned(event->key));
                    PostMessage(new TMessage(kPressAnyKey, name, nullptr));
                }
            } else {
                top->Dispatch(&h, false);
            }
            ProcessMessages();
            break;
        case kEventActivate:
            break;
        default:
            ProcessMessages();
            // The messages just processed may have pushed or popped a modal, so the top is fetched
            // again.
            if (TModalWindow* now = GetTopModal()) now->Dispatch(&h, false);
            break;
    }
}

void TWindowManager::NotePointer(const TPlatformEvent& event) {
    switch (event.type) {
        case kEventMouseDown:
        case kEventMouseButton:
        case kEventMouseUp:
        case kEventMouseMove:
        case kEventMouseHover:
            // A kEventMouseButton event updates the place too but leaves the held flag alone; only
            // a down or an up changes that.
            mPointer.x = event.x;
            mPointer.y = event.y;
            mPointer.modifiers = event.modifiers;
            mPointerIn = true;
            if (event.type == kEventMouseDown) mPointerHeld = true;
            if (event.type == kEventMouseUp) mPointerHeld = false;
            break;
        case kEventMouseLeave:
            // Place and held flag are kept; clearing this one flag is enough to stop
            // RecheckPointer.
            mPointerIn = false;
            break;
        case kEventActivate:
            mActive = event.key != 0;
            // A release away from the window is never heard of.
            if (!mActive) mPointerHeld = false;
            break;
        default:
            break;
    }
}

void TWindowManager::HandleMouseEvent(const TPlatformEvent& event, TModalWindow* top) {
    // Mouse listeners hear everything, in screen coordinates, until one
    // holds a press or a release back to hand it on later.
    const bool holdable = event.type == kEventMouseDown || event.type == kEventMouseUp;
    const bool wasHearing = mHearing;
    mHeldBack = false;
    for (TWindow* w : std::vector<TWindow*>(mMouseListeners.begin(), mMouseListeners.end())) {
        if (!mMouseListeners.count(w)) continue;
        TPlatformEvent copy = event;
        // HoldBackMouseEvent counts only while this is set, so a move or a hover cannot be held
        // back.
        mHearing = holdable;
        w->Dispatch(&copy, false);
        // A listener may lead back into this method through RouteHeldBackMouseEvent, so the
        // earlier value is restored instead of a plain false.
        mHearing = wasHearing;
        if (mHeldBack) break;
    }
    if (mHeldBack) {
        // Left set, the flag would make an outer HandleMouseEvent, whose listener led here, take
        // this hold for its own.
        mHeldBack = false;
        return;
    }
    RouteMouseEvent(event, top);
}

void TWindowManager::RouteHeldBackMouseEvent(const TPlatformEvent& event) {
    if (event.type != kEventMouseDown && event.type != kEventMouseUp) return;
    TModalWindow* top = GetTopModal();
    if (!top) return;
    // Entering here lets a listener hold the event back once more and leaves out NotePointer.
    HandleMouseEvent(event, top);
    ProcessMessages();
}

void TWindowManager::RecheckPointer() {
    // The starting values make a new manager wait for a first mouse event but not for an
    // activation.
    if (!mPointerIn || mPointerHeld || !mActive) return;
    TModalWindow* top = GetTopModal();
    if (!top) return;
    TPlatformEvent rest;
    rest.type = kEventMouseMove;
    rest.x = mPointer.x;
    rest.y = mPointer.y;
    rest.modifiers = mPointer.modifiers;
    RouteMouseEvent(rest, top);
    ProcessMessages();
}

void TWindowManager::RouteMouseEvent(const TPlatformEvent& event, TModalWindow* top) {
    TPlatformEvent h = event;
    if (WalkTracked(event, h, top, false)) return;
    h.x = event.x;
    h.y = event.y;

    for (TWindow* window : WindowListSnapshot(mTopLevel)) {
        if (!WindowListContains(mTopLevel, window) || !window->HasFlags(kWindowEnabled | kWindowVisible))
            continue;
        // Each top-level window gets a fresh copy, so one that refuses the event leaves no changes
        // for the next.
        TPlatformEvent e = event;
        TPoint p(event.x, event.y);
        window->FromScreen(p);
        TWindow* t = window->FindWindowAt(p, -1);
        if (!t) continue;
        e.x = p.x;
        e.y = p.y;
        if (t->Dispatch(&e, false)) {
            ProcessMessages();
            return;
        }
    }

    TPoint p(event.x, event.y);
    top->FromScreen(p);
    TWindow* t = top->FindWindowAt(p, -1);
    h.x = p.x;
    h.y = p.y;
    // Only the release counts as any key, so an unused click posts one message and not two.
    if (!t->Dispatch(&h, false) && event.type == kEventMouseUp)
        PostMessage(new TMessage(kPressAnyKey, "mouse:up", nullptr));
}

bool TWindowManager::WalkTracked(const TPlatformEvent& event, TPlatformEvent& h, TModalWindow* top,
                                 bool leaveOnly) {
    if (top->GetTrackingList().IsEmpty()) return false;
    // Cleared so that from here on the flag reports only changes made by handlers during this
    // walk.
    top->ClearListChanged();
    std::vector<TWindow*> walk = WindowListSnapshot(top->GetTrackingList());
    for (size_t i = 0; i < walk.size(); ++i) {
        TWindow* w = walk[i];
        bool deliver = false;
        if (!leaveOnly && w->ScreenRect().Contains(event.x, event.y)) {
            deliver = true;
        } else {
            // A window the pointer is outside of is told so first. If it stays tracked it still
            // gets the event, unless this is a leave walk; if it stops tracking during the call,
            // it gets nothing more.
            w->OnMouseLeave();
            if (!top->IsTracking(w)) {
                if (GetTopModal() != top) break;
            } else {
                deliver = !leaveOnly;
            }
        }
        if (deliver) {
            TPoint p(event.x, event.y);
            w->FromScreen(p);
            h.x = p.x;
            h.y = p.y;
            // A new top modal ends the routing even when the window did not take the event, since
            // the remaining steps were meant for the old top.
            if (w->Dispatch(&h, false) || GetTopModal() != top) return true;
        } else if (leaveOnly && GetTopModal() != top) {
            break;
        }
        if (top->IsListChanged()) {
            // Windows that stopped tracking meanwhile are not visited.
            top->ClearListChanged();
            // Only entries after the current one are tested, so the index stays right: at i = 1 in
            // a walk of four, entries 2 and 3 may go while 0 and 1 stay.
            walk.erase(std::remove_if(walk.begin() + long(i) + 1, walk.end(),
                                      [top](TWindow* later) { return !top->IsTracking(later); }),
                       walk.end());
        }
    }
    // The walk left the position local to the last window it visited; the caller gets screen
    // coordinates back.
    h.x = event.x;
    h.y = event.y;
    return false;
}

// --- frame ------------------------------------------------------------------------------

bool TWindowManager::Update() {
    ++mUpdateCount;
    TFoundationServices* services = FoundationServices();
    if (!services) return false;
    if (TTaskList* tasks = services->GetTaskList()) tasks->Run(kTaskPhaseUpdate);
    ProcessMessages();
    // Fetched after the messages, which may have changed the top.
    if (TModalWindow* top = GetTopModal()) top->RunTasks(kTaskPhaseUpdate);
    // What the updates changed under a resting pointer is told now, so that
    // the frame drawn next shows it.
    RecheckPointer();
    // Deletion comes last, so windows queued by the tasks, the messages or the pointer move stay
    // valid until those are over.
    DestroyPendingWindows();
    return true;
}

bool TWindowManager::Draw() {
    mPopped = false;
    TFoundationServices* services = FoundationServices();
    TScriptServices* platform = ScriptServices();
    // Set ahead of the early returns, so the time is current even for a frame that draws nothing.
    mDrawTime = services ? int(services->GetTime()) : 0;
    TModalWindow* top = GetTopModal();
    if (!top) return false;
    if (services && platform && platform->IsDeviceReady()) {
        if (TTaskList* tasks = services->GetTaskList()) tasks->Run(kTaskPhaseDraw);
        if (TModalWindow* now = GetTopModal()) now->RunTasks(kTaskPhaseDraw);
    }
    // Pops made by the draw tasks already show in the stack; clearing the flag again leaves it to
    // report only pops made while drawing.
    mPopped = false;
    TWindowRenderer* renderer = GetRenderer();
    if (!renderer->BeginDraw()) return false;
    renderer->ClearZBuffer(1.0f);
    // Cleared only once BeginDraw has succeeded, so a refused frame keeps its mark, and before the
    // windows draw, so a MarkRedraw made while rendering lasts for the next frame.
    mRedraw = false;
    DrawModalStack();
    for (TWindow* window : WindowListSnapshot(mTopLevel))
        if (WindowListContains(mTopLevel, window)) window->RenderTree();
    renderer->EndDraw();
    return true;
}

void TWindowManager::DrawModalStack() {
    TScriptServices* platform = ScriptServices();
    if (mPopped || !platform || !platform->IsDeviceReady() || mModalStack.empty()) return;
    if (mTopModalOnly) {
        if (TModalWindow* top = GetTopModal()) top->RenderTree();
        return;
    }
    // From the top down, the first modal window that an opaque window
    // covers and that spans the screen: nothing beneath it shows.
    const std::vector<TModalWindow*> stack(mModalStack.begin(), mModalStack.end());  // top first
    // Starts at the bottom modal, so the whole stack is drawn when none covers the screen.
    size_t lowest = stack.size() - 1;
    const TRect screen = mScreen ? mScreen->ScreenRect() : TRect();
    for (size_t i = 0; i < stack.size(); ++i) {
        TModalWindow* modal = stack[i];
        if (modal && modal->HasFlags(kWindowOpaque) && modal->ScreenRect().ContainsRect(screen)) {
            lowest = i;
            break;
        }
    }
    // Draws from the lowest visible modal up to the top. In a stack of four where index 1 covers
    // the screen, i takes the values 1 and 0; the test before the decrement ends the loop without
    // stepping the unsigned index below zero.
    for (size_t i = lowest + 1; i-- > 0;) {
        // Rendering one modal may pop another or lose the device, so both are checked before each
        // entry of the copied stack.
        if (!platform->IsDeviceReady() || mPopped) return;
        if (stack[i]) stack[i]->RenderTree();
    }
}

// --- references -------------------------------------------------------------------------

void TWindowManager::ReleaseWindowRefs(TWindow* window) {
    if (mFocus == window) SetFocus(nullptr);
    // The script's window stack must not keep a window that is gone.
    if (mScript) mScript->ForgetWindow(window);
    RemoveTrackedWindow(window);
    for (TWindow* w = GetTopModal(); w; w = w->GetParent()) {
        TModalWindow* modal = WindowCast<TModalWindow>(w);
        // The search for focus children ends at the first plain ancestor, while
        // RemoveTrackedWindow steps over those and goes on.
        if (!modal) break;
        if (modal->GetFocusChild() == window) modal->SetFocusChild(nullptr);
    }
    // A window deleted by its parent (not through the pending list) must
    // leave no pointer behind: not in the lists, not in queued messages.
    WindowListErase(mPending, window);
    WindowListErase(mTopLevel, window);
    // Compared as windows: a dying modal window no longer answers as one.
    mModalStack.remove_if([window](TModalWindow* modal) { return static_cast<TWindow*>(modal) == window; });
    if (static_cast<TWindow*>(mScreen) == window) mScreen = nullptr;
    // Only messages for this very window are cleared; SafeDestroyWindow covers its descendants as
    // well.
    for (TMessage* message : mQueue)
        if (message->GetWindow() == window) message->SetWindow(nullptr);
}

// Runs both when a window is queued and when its references are released, so a queued window stops
// hearing the mouse through these lists before it is deleted.
void TWindowManager::RemoveTrackedWindow(TWindow* window) {
    mMouseListeners.erase(window);
    for (TWindow* w = GetTopModal(); w; w = w->GetParent())
        if (TModalWindow* modal = WindowCast<TModalWindow>(w)) modal->StopTracking(window);
}

// The destructor calls this as well, so it may run twice; the second run finds the containers
// already emptied.
void TWindowManager::Shutdown() {
    while (!mListeners.empty()) {
        TMessageListener* listener = mListeners.front();
        // Each listener leaves the list before its delete, so a destructor that calls
        // RemoveMessageListener just gets false.
        mListeners.pop_front();
        delete listener;
    }
    while (!mModalStack.empty()) PopModal();
    // The pops above only queued the modals; here they are really deleted.
    DestroyPendingWindows();
    while (!mTopLevel.IsEmpty()) {
        TWindow* window = mTopLevel.Front();
        mTopLevel.PopFront();
        delete window;
    }
    // Emptied after the windows, because their destruction may still post messages.
    while (!mQueue.empty()) {
        delete mQueue.front();
        mQueue.pop_front();
    }
    mFocus = nullptr;
}

}  // namespace VO50
