#pragma once

#include <map>
#include <memory>
#include <set>

#include "core/script/windows/TWindow.h"
#include "core/script/windows/TWindowSpider.h"

namespace VO50 {

class TButton;
class TClock;
class TTask;
class TTaskList;

// The unit of the modal stack: a dialog, a menu, a game screen. It stops
// the bubbling of events and messages, passes the keyboard focus on to its
// focus child, runs its own task list on its own clock (paused while another
// modal window lies over it), keeps the windows that want to hear when the
// pointer leaves them, knows which of its windows cover it entirely, presses
// its default and cancel buttons on Enter and Escape and maps hot keys to
// buttons. Main thread only.
class TModalWindow : public TWindow {
public:
    TModalWindow();
    ~TModalWindow() override;

    static TWindow* ClassIdentity() { return nullptr; }
    static TWindowClassId Identity() { return &TModalWindow::ClassIdentity; }

    const char* GetClassName() const override { return "TModalWindow"; }
    bool IsKindOf(TWindowClassId id) const override { return id == Identity() || TWindow::IsKindOf(id); }
    bool IsA(TWindowClassId id) const override { return IsKindOf(id); }
    // Starts the clock.
    bool OnAttach() override;
    // Fits to the children first.
    void PostChildrenInit(TWindowStyle* style) override;
    // Close messages pop the modal window they name; "http=" names open
    // their address through the platform.
    bool OnMessage(TMessage* message) override;
    // Moves the focus to the focus child when it lacks it.
    bool OnMouseDown(const TPoint& point) override;
    // Enter and Escape: the default or cancel button, else kDefaultAction.
    bool OnChar(str character) override;
    // Hot keys.
    bool OnKeyDown(unsigned char key, int modifiers) override;
    // The focus passes through to the focus child.
    void OnFocusGained(TWindow* previous) override;
    // A non-empty button name is stored for the key (normalised); an empty
    // one removes the key.
    virtual void RegisterHotkey(str key, str button);

    // --- leave tracking ---------------------------------------------------------
    void StartTracking(TWindow* window);
    void StopTracking(TWindow* window);
    bool IsTracking(const TWindow* window) const;
    const TWindowList& GetTrackingList() const { return mTracking; }
    // Set when a window stops tracking; the window manager clears and reads
    // it while it walks the list.
    bool IsListChanged() const { return mListChanged; }
    void ClearListChanged() { mListChanged = false; }

    // --- covering set -------------------------------------------------------------
    // Adds or removes the window; the opaque flag follows whether the set is empty.
    void SetCovering(TWindow* window, bool covers);
    bool IsCoveredBy(TWindow* window) const { return mCovering.count(window) != 0; }

    // --- focus child -----------------------------------------------------------------
    // When this window has the focus now, the focus moves to the new child
    // (null clears it).
    void SetFocusChild(TWindow* child);
    TWindow* GetFocusChild() const { return mFocusChild; }

    // --- tasks and clock -----------------------------------------------------------
    // The list takes ownership.
    void AddTask(TTask* task);
    void RunTasks(int pass);
    void ClearTasks();
    TTaskList& GetTaskList() { return *mTasks; }
    std::shared_ptr<TClock> GetClock() const { return mClock; }

    // The serial printed with "%8x": the name PushModal returns and close
    // messages carry.
    str GetModalName() const;

    // Presses the button of that name in this window's subtree; a missing
    // one is logged.
    void PressHotKeyButton(str buttonName);
    // The button name stored for a key description, empty when none.
    str FindHotkey(const str& key) const;

    // Lower case; modifiers in the order shift-, ctrl-, alt- (or "@" for
    // any modifiers); a one-character key upper-cased.
    static str NormaliseKey(const str& key);

private:
    TWindowList mTracking;
    bool mListChanged = false;
    TTaskList* mTasks;
    TWindow* mFocusChild = nullptr;
    std::set<TWindow*> mCovering;
    std::shared_ptr<TClock> mClock;
    std::map<str, str> mHotKeys;
};

// Finds the shown default and cancel buttons of a subtree.
class FindDefault : public TWindowSpider {
public:
    bool Process(TWindow* window) override;

    TButton* defaultButton = nullptr;
    TButton* cancelButton = nullptr;
};

}  // namespace VO50
