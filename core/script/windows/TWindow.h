#pragma once

#include <cstdint>
#include <vector>

#include "core/foundation/TPoint.h"
#include "core/foundation/TRect.h"
#include "core/foundation/str.h"
#include "core/script/windows/WindowList.h"

namespace VO50 {

class TMessage;
class TModalWindow;
class TWindow;
class TWindowAnim;
class TWindowRef;
class TWindowSpider;
class TWindowStyle;
struct TPlatformEvent;

// A window class's identity. For the classes that can be made by name it is
// the class's factory (calling it makes a new window of the class); for the
// others it is a function of the class that makes nothing (returns null).
using TWindowFactory = TWindow* (*)();
using TWindowClassId = TWindowFactory;

// Bits of the window flag word.
enum TWindowFlag : uint32_t {
    kWindowModal = 0x1,         // a TModalWindow: stops bubbling
    kWindowFocusOnClick = 0x2,  // a left press inside gives it the focus
    kWindowFlag4 = 0x4,         // set by a few constructors; nothing reads it
    kWindowGroupStart = 0x8,    // first radio button of a group
    kWindowEnabled = 0x100,
    kWindowVisible = 0x200,
    kWindowOpaque = 0x1000,  // covers its modal window when it spans it
    kWindowInitPending = 0x2000,
    kWindowPostInitPending = 0x4000,
    kWindowSendToParent = 0x10000,  // button: press message to the top modal's parent
    kWindowCloses = 0x20000,        // button: closes its modal window
    kWindowDefault = 0x40000,       // default button of its modal window
    kWindowCancel = 0x80000,        // cancel button of its modal window
};

// SetFlags changes only the changeable bits; the serial's low byte sits in
// the top eight bits.
constexpr uint32_t kUnchangeableFlags = 0xff0000f7u;
constexpr uint32_t kChangeableFlags = 0x00ffff08u;

// Description values: below 40000 absolute, 40000 to 119999 an offset from
// the parent's centre (kCenter), 120000 and above an offset from its far
// edge (kMax).
constexpr int kCenter = 80000;
constexpr int kMax = 160000;
// Description sizes are held within +-kLayoutLimit; a place beyond it,
// however it is set (a description, SetPosition), is refused: the default
// 0 is used.
constexpr int kLayoutLimit = 1 << 24;

// Layout and text alignment bits of the "align" key.
enum TAlignFlag : int {
    kHAlignLeft = 0,
    kHAlignCenter = 1,
    kHAlignRight = 2,
    kVAlignTop = 0,
    kVAlignCenter = 4,
    kVAlignBottom = 8,
};

// Set by a modal window's hot key; the next character event is dropped.
extern bool gSwallowNextChar;

// The base of every window. Windows form a tree: each has a rectangle in
// its parent's coordinates (right and bottom exclusive), a name, a flag
// word and an ordered child list whose first entry is the topmost child
// (drawn last, hit first). A window owns its children and deletes them with
// itself; windows are otherwise destroyed through the window manager's
// deferred list (TWindowManager::SafeDestroyWindow), never from inside one
// of their own operations.
//
// Points handed to the mouse operations are in the receiving window's own
// coordinates. Event operations answer true for handled. Main thread only.
class TWindow {
public:
    TWindow();
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    // The factory of plain windows, and TWindow's class identity.
    static TWindow* Create();
    static TWindowClassId Identity() { return &TWindow::Create; }

    // --- virtual operations, in slot order ----------------------------------
    virtual const char* GetClassName() const { return "TWindow"; }
    virtual bool IsKindOf(TWindowClassId id) const { return id == &TWindow::Create; }
    virtual bool IsA(TWindowClassId id) const { return IsKindOf(id); }
    virtual ~TWindow();
    // False makes AddChild destroy the new child (deferred).
    virtual bool OnAttach() { return true; }
    // Clears the Init mark, takes "name" and lays the window out (first pass).
    virtual void Init(TWindowStyle* style);
    // Clears the pending mark, fits to the children when "fit" is true and
    // lays the window out again (second pass).
    virtual void PostChildrenInit(TWindowStyle* style);
    // Draws the window before its children.
    virtual void Draw() {}
    // Draws after the children.
    virtual void PostDraw() {}
    // Puts the child at the front (a listed child stays where it is), sizes
    // it again under its new modal window and, with callAttach, asks its
    // OnAttach; a refusal detaches and destroys it (deferred) and answers false.
    virtual bool AddChild(TWindow* child, bool callAttach = true);
    // Detaches a listed child (its modal window forgets it); true when it
    // was listed.
    virtual bool RemoveChild(TWindow* child);
    // Told for each descendant of a modal window that is popped.
    virtual void OnModalPopped() {}
    virtual void ScrollTo(float position, int) {}
    virtual bool OnMessage(TMessage* message) { return false; }
    // Called by the animation task; false ends the task.
    virtual bool Update() { return false; }
    // Joins (on) or leaves (off) the leave-tracking list of the modal window.
    virtual void TrackMouseLeave(bool on);
    virtual bool OnMouseDown(const TPoint& point) { return false; }
    virtual bool OnMouseButton(const TPoint& point, int code) { return false; }
    virtual bool OnMouseUp(const TPoint& point) { return false; }
    virtual bool OnMouseMove(const TPoint& point) { return false; }
    // The pointer left the window, or the window was hidden while tracked.
    virtual bool OnMouseLeave() { return false; }
    virtual bool ReservedQuery() { return false; }
    virtual bool OnChar(str character) { return false; }
    virtual bool OnKeyDown(unsigned char key, int modifiers) { return false; }
    virtual bool OnKeyUp(unsigned char key) { return false; }
    virtual bool OnMouseHover(const TPoint& point) { return false; }
    virtual void OnFocusGained(TWindow* previous) {}
    virtual void OnFocusLost() {}
    virtual void OnFlagsChanged() {}

    // --- record ---------------------------------------------------------------
    str GetName() const { return mName; }
    void SetName(const str& name) { mName = name; }
    TWindow* GetParent() const { return mParent; }
    // Sets the parent pointer only; returns the old one.
    TWindow* SetParent(TWindow* parent);
    TWindowList& GetChildren() { return *mChildren; }
    const TWindowList& GetChildren() const { return *mChildren; }
    uint32_t GetFlags() const { return mFlags; }
    bool HasFlags(uint32_t bits) const { return (mFlags & bits) == bits; }
    int GetSerial() const { return mSerial; }
    TWindowAnim* GetAnimTask() const { return mAnim; }

    int GetLeft() const { return mLeft; }
    int GetTop() const { return mTop; }
    int GetRight() const { return mRight; }
    int GetBottom() const { return mBottom; }
    int GetWidth() const { return mRight - mLeft; }
    int GetHeight() const { return mBottom - mTop; }
    // In the parent's coordinates.
    TRect GetRect() const { return TRect(mLeft, mTop, mRight, mBottom); }

    // --- geometry ---------------------------------------------------------------
    void GetScreenRect(TRect& out) const;
    TRect ScreenRect() const;
    // The screen rectangle cut by the parent's visible rectangle (by the
    // screen window's for a modal window or a root); left and top at least 0.
    void GetVisibleRect(TRect& out) const;
    void ToScreen(TPoint& p) const;
    void FromScreen(TPoint& p) const;
    void ToParent(TPoint& p) const;
    void FromParent(TPoint& p) const;
    // Moves the top-left corner to (x, y), size kept. A place beyond
    // +-kLayoutLimit is refused with a log line: 0 is used for it.
    void SetPosition(int x, int y);
    // Keeps the top-left corner; then reports to the modal window whether
    // the window covers it.
    void SetSize(int w, int h);

    // Takes the changeable bits from flags (an attempt on the others is
    // logged); a window that stops being shown tells its tracked
    // descendants, then itself, that the pointer left.
    void SetFlags(uint32_t flags);
    // The nearest modal window at or above the window has both enabled and
    // visible, and every window on the way too.
    bool IsShownInTree() const;
    // The nearest ancestor (not the window) that is a modal window, or null.
    TModalWindow* GetParentModal() const;

    // --- search -----------------------------------------------------------------
    // The window itself when named so, else the first hit among the
    // children with depth - 1 (depth -1: the whole subtree); null when none.
    TWindow* FindChild(const str& name, int depth);
    // The first child from start (default the first) that is enabled and
    // visible up to its modal window and holds p (this window's
    // coordinates); this window when none does.
    TWindow* FindChildAt(const TPoint& p, const TWindowListIter* start = nullptr);
    // The deepest qualifying window under p, depth levels down (-1: all);
    // p ends in the found window's coordinates. With depth -1 never null.
    TWindow* FindWindowAt(TPoint& p, int depth);

    // Visits the children front to back (back to front when reverse) until
    // a visit answers false; a visit may remove the child it is given.
    void ApplySpider(TWindowSpider& spider, bool reverse);
    // Grows (never shrinks) to the largest right and bottom of the children.
    void FitToChildren();
    // Detaches every child and hands it to the deferred deletion.
    void DeleteChildren();
    // Places the window from its description: "x", "y", "w", "h", "align".
    void Layout(TWindowStyle* style, bool secondPass);

    // --- animation ----------------------------------------------------------------
    // The window's task in its modal window's task list, on the modal's
    // clock; made on first use. Null for a window without a modal window.
    TWindowAnim* GetAnim();
    // GetAnim, then schedules it (milliseconds, TAnimTask modes).
    void StartAnim(int interval, int mode);
    // Unbinds the task, which then ends at its next run.
    void DetachAnim();

    // --- routing --------------------------------------------------------------------
    // Calls the event's operation; an unhandled event falls through to the
    // sibling beneath at the point, else bubbles to the parent, up to the
    // modal window. A left press also gives the focus to the first shown
    // focus-on-click window at or above this one.
    bool Dispatch(TPlatformEvent* event, bool focusDone);
    // Offers the message to this window and its ancestors up to the modal
    // window, then to the modal's focus child, then to the window script.
    // Takes ownership of the message.
    void DeliverMessage(TMessage* message);
    // Draws the window and its non-modal children clipped to the window;
    // false for a hidden window.
    bool RenderTree();

protected:
    // For constructors: sets bits that SetFlags may not change (modal,
    // focus on click, the constructor mark 0x4).
    void AddConstructionFlags(uint32_t bits) { mFlags |= bits; }

private:
    friend class TWindowAnim;
    friend class TWindowRef;

    // The references kept on this window (TWindowRef); each reads null once
    // the window is deleted.
    void KeepRef(TWindowRef* ref) { mRefs.push_back(ref); }
    void ForgetRef(TWindowRef* ref);

    void LayoutAxis(TWindowStyle* style, bool secondPass, bool horizontal);
    // Reports to the modal window whether this window covers it.
    void ReportOpaque();
    void MarkRedraw() const;

    TWindow* mParent = nullptr;
    TWindowList* mChildren;
    int mLeft = 0;
    int mTop = 0;
    int mRight = 0;
    int mBottom = 0;
    // The last place SetPosition refused on each axis (0: none).
    int mRefusedX = 0;
    int mRefusedY = 0;
    str mName;
    uint32_t mFlags;
    int mSerial;
    TWindowAnim* mAnim = nullptr;
    std::vector<TWindowRef*> mRefs;
};

// The window when it is of the class (or derives from it), else null.
template <class T>
T* WindowCast(TWindow* window) {
    return window && window->IsKindOf(T::Identity()) ? static_cast<T*>(window) : nullptr;
}

}  // namespace VO50
