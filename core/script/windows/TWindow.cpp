/*
 * Implements the window tree: ownership of children, placement from a description, visibility
 * flags, hit testing, event and message routing, and drawing. Edges are stored relative to the
 * parent, so screen rectangles are summed up the parent chain and points are shifted on the way
 * down. The front of a child list is the top of the picture: hit tests walk from the front,
 * drawing from the back. Modal windows bound most upward walks, and they keep the leave tracking,
 * covering and animation tasks for the windows below them. A described window is laid out in Init
 * and again in PostChildrenInit, once its children exist.
 */
#include "core/script/windows/TWindow.h"
#include "core/script/windows/TWindowRef.h"

#include <cmath>

#include "core/foundation/Log.h"
#include "core/foundation/PrintableText.h"
#include "core/foundation/TPlatformEvent.h"
#include "core/script/lua/LuaNumbers.h"
#include "core/script/lua/TMessage.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TScreen.h"
#include "core/script/windows/TWindowAnim.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowRenderer.h"
#include "core/script/windows/TWindowSpider.h"
#include "core/script/windows/TWindowStyle.h"

namespace VO50 {

// While set, the next character event is dropped by the Dispatch that meets it, which also clears
// it.
bool gSwallowNextChar = false;

namespace {

int gWindowSerial = 0;

// Places and lengths share one number line: below 40000, negatives included, is absolute, from
// 120000 up is relative to the far edge, and the band between is relative to the centre.
bool IsAbsolute(int v) {
    return v < 40000;
}
bool IsFarBand(int v) {
    return v >= 120000;
}

constexpr uint32_t kShownBits = kWindowEnabled | kWindowVisible;

// Whether a child may be hit: it and each window up to its modal window
// (or up to the root) are enabled and visible.
bool QualifiesForHit(const TWindow* child) {
    for (const TWindow* w = child; w; w = w->GetParent()) {
        if (!w->HasFlags(kShownBits)) return false;
        if (w->HasFlags(kWindowModal)) return true;
    }
    return true;
}

// A description's place ("x" or "y"). One beyond the layout's range (an
// infinity, or past 2^24) is no place on any screen: held at the limit, it
// would take the window, and all it holds, away for good, since an edge once
// placed is kept. The default stands in for it, as for NaN.
int LayoutPlace(TWindowStyle* style, const char* key) {
    const str what = str::Format("'%s'", key);
    const double v = style->GetNumber(key, 0.0);
    if (std::isnan(v) || FitsInt(v, -kLayoutLimit, kLayoutLimit))
        return CheckedInt(v, what.CStr(), 0, -kLayoutLimit, kLayoutLimit);
    WriteLog(str::Format("Script number %.17g for %s is out of range (%d to %d); 0 is used", v, what.CStr(),
                         -kLayoutLimit, kLayoutLimit));
    return 0;
}

// A place a window is put at, by any setter. One beyond the layout's range
// is no place on any screen, as for a description's (LayoutPlace): the
// default 0 stands in, so that every sum of places, sizes and points made
// in drawing and in routing the pointer stays within an int. refused is
// the last place refused on the axis (0: none): a window that follows a
// tween asks for the same place on every frame, and is told once.
int HeldPlace(int v, const char* axis, const str& window, int& refused) {
    // A place of 20000000 asked for on ten frames is logged once. An accepted place resets
    // refused, so a later refusal is logged again.
    if (v >= -kLayoutLimit && v <= kLayoutLimit) {
        refused = 0;
        return v;
    }
    if (v != refused)
        WriteLog(str::Format("Window '%s': place %d for '%s' is out of range (%d to %d); 0 is used",
                             PrintableText(window, 100).CStr(), v, axis, -kLayoutLimit, kLayoutLimit));
    refused = v;
    return 0;
}

bool IsMouseEvent(int type) {
    // The range test relies on the mouse event types from kEventMouseDown to kEventMouseMove being
    // numbered together; hover is tested on its own.
    return (type >= kEventMouseDown && type <= kEventMouseMove) || type == kEventMouseHover;
}

}  // namespace

TWindow::TWindow() : mChildren(new TWindowList()), mSerial(++gWindowSerial) {
    // The low byte of the serial goes into the top byte of the flags: the 258th window carries 2
    // there.
    mFlags = kWindowEnabled | kWindowVisible | (uint32_t(mSerial & 0xff) << 24);
}

TWindow* TWindow::Create() {
    return new TWindow();
}

TWindow::~TWindow() {
    // Those who keep the window without owning it hear of it first.
    std::vector<TWindowRef*> refs;
    // The list is emptied into a local one first, so a ForgetRef call made during the loop finds
    // nothing to erase and cannot disturb the iteration.
    refs.swap(mRefs);
    for (TWindowRef* ref : refs) ref->OnWindowDeleted();
    // The animation was handed to the modal window's tasks, so it is only cut off from the window
    // here, not deleted.
    if (mAnim) {
        mAnim->SetWindow(nullptr);
        mAnim = nullptr;
    }
    MarkRedraw();
    if (TModalWindow* modal = GetParentModal()) modal->SetCovering(this, false);
    // Children go directly: the list entry first, so no walk meets a dying child.
    while (!mChildren->IsEmpty()) {
        // The child keeps its parent pointer while it is deleted, so its own destructor can still
        // look for the modal window above.
        TWindow* child = mChildren->Front();
        mChildren->PopFront();
        delete child;
    }
    if (TWindowManager* manager = TWindowManager::Instance()) manager->ReleaseWindowRefs(this);
    delete mChildren;
}

void TWindow::ForgetRef(TWindowRef* ref) {
    for (auto it = mRefs.begin(); it != mRefs.end(); ++it)
        if (*it == ref) {
            mRefs.erase(it);
            return;
        }
}

void TWindow::MarkRedraw() const {
    if (TWindowManager* manager = TWindowManager::Instance()) manager->MarkRedraw();
}

TWindow* TWindow::SetParent(TWindow* parent) {
    // Changes the pointer only; AddChild and RemoveChild keep the child lists in step with it.
    TWindow* old = mParent;
    mParent = parent;
    return old;
}

// --- tree -----------------------------------------------------------------------

bool TWindow::AddChild(TWindow* child, bool callAttach) {
    if (!child) return false;
    if (!WindowListContains(*mChildren, child)) {
        // The newest child goes to the front, which makes it the first to be hit and the last to
        // be drawn.
        mChildren->PushFront(child);
        child->SetParent(this);
    }
    // The size stays the same; the call makes the child report its covering again, now with its
    // new parent above it.
    child->SetSize(child->GetWidth(), child->GetHeight());
    // A child that refuses to attach is unlinked and destroyed, so after this false the caller
    // must not use the pointer again.
    if (callAttach && !child->OnAttach()) {
        child->SetParent(nullptr);
        WindowListErase(*mChildren, child);
        if (TWindowManager* manager = TWindowManager::Instance())
            manager->SafeDestroyWindow(child);
        else
            delete child;
        return false;
    }
    return true;
}

bool TWindow::RemoveChild(TWindow* child) {
    if (!child || !WindowListContains(*mChildren, child)) return false;
    MarkRedraw();
    // Tracking and covering are cleared while the parent chain still leads to the modal window;
    // after SetParent(nullptr) it could not be found. The child is not deleted and passes to the
    // caller.
    if (TModalWindow* modal = child->GetParentModal()) {
        modal->StopTracking(child);
        modal->SetCovering(child, false);
    }
    child->SetParent(nullptr);
    WindowListErase(*mChildren, child);
    return true;
}

void TWindow::Init(TWindowStyle* style) {
    // The pending mark goes even without a description; name and geometry then stay as they are.
    SetFlags(mFlags & ~uint32_t(kWindowInitPending));
    if (!style) return;
    mName = style->GetString("name", str());
    Layout(style, false);
}

void TWindow::PostChildrenInit(TWindowStyle* style) {
    if (!(mFlags & kWindowPostInitPending))
        WriteLog(str::Format("TWindow[%p:%s:%s]::PostChildrenInit()", static_cast<void*>(this),
                             GetClassName(), mName.CStr()));
    SetFlags(mFlags & ~uint32_t(kWindowPostInitPending));
    if (!style) return;
    // Fitting comes before the second layout, so centred or far-edge places are worked out from
    // the fitted size.
    if (style->GetBool("fit", false)) FitToChildren();
    Layout(style, true);
}

void TWindow::TrackMouseLeave(bool on) {
    TModalWindow* modal = GetParentModal();
    if (!modal) return;
    if (on)
        modal->StartTracking(this);
    else
        modal->StopTracking(this);
}

// --- geometry ---------------------------------------------------------------------

void TWindow::GetScreenRect(TRect& out) const {
    out = GetRect();
    // Only the parents' left and top matter: a window at 10 in a parent at 100 on the screen
    // starts at 110.
    for (const TWindow* w = mParent; w; w = w->mParent) {
        out.left += w->mLeft;
        out.right += w->mLeft;
        out.top += w->mTop;
        out.bottom += w->mTop;
    }
}

TRect TWindow::ScreenRect() const {
    TRect r;
    GetScreenRect(r);
    return r;
}

void TWindow::GetVisibleRect(TRect& out) const {
    GetScreenRect(out);
    if (IsKindOf(TScreen::Identity())) return;
    TRect outer;
    bool haveOuter = false;
    // A modal window is clipped by the screen instead of its parent; other windows take their
    // parent's visible part, which is already cut by those above it.
    if (mParent && !IsKindOf(TModalWindow::Identity())) {
        mParent->GetVisibleRect(outer);
        haveOuter = true;
    } else if (TWindowManager* manager = TWindowManager::Instance()) {
        if (TScreen* screen = manager->GetScreen(); screen && screen != this) {
            screen->GetVisibleRect(outer);
            haveOuter = true;
        }
    }
    if (haveOuter) out.Intersect(out, outer);
    if (out.left < 0) out.left = 0;
    if (out.top < 0) out.top = 0;
}

void TWindow::ToScreen(TPoint& p) const {
    const TRect r = ScreenRect();
    p.x += r.left;
    p.y += r.top;
}

void TWindow::FromScreen(TPoint& p) const {
    const TRect r = ScreenRect();
    p.x -= r.left;
    p.y -= r.top;
}

void TWindow::ToParent(TPoint& p) const {
    p.x += mLeft;
    p.y += mTop;
}

void TWindow::FromParent(TPoint& p) const {
    p.x -= mLeft;
    p.y -= mTop;
}

void TWindow::SetPosition(int x, int y) {
    x = HeldPlace(x, "x", mName, mRefusedX);
    y = HeldPlace(y, "y", mName, mRefusedY);
    // Read before the edges move, since the right and bottom edges are rebuilt from them.
    const int w = GetWidth(), h = GetHeight();
    // A window put where it is (a row laid out again on every draw) asks
    // for no new picture.
    const bool moved = x != mLeft || y != mTop;
    mLeft = x;
    mTop = y;
    mRight = x + w;
    mBottom = y + h;
    if (moved) MarkRedraw();
}

void TWindow::SetSize(int w, int h) {
    const bool resized = w != GetWidth() || h != GetHeight();
    mRight = mLeft + w;
    mBottom = mTop + h;
    if (resized) MarkRedraw();
    // Runs for an unchanged size too, so a repeated SetSize brings the covering state up to date.
    ReportOpaque();
}

void TWindow::ReportOpaque() {
    TModalWindow* modal = GetParentModal();
    if (!modal) return;
    // Only an opaque window whose visible part contains the modal window's whole rectangle covers
    // it. In the other cases false is reported, which withdraws an earlier covering.
    bool covers = false;
    if (mFlags & kWindowOpaque) {
        TRect visible;
        GetVisibleRect(visible);
        covers = visible.ContainsRect(modal->ScreenRect());
    }
    modal->SetCovering(this, covers);
}

// --- flags ------------------------------------------------------------------------

void TWindow::SetFlags(uint32_t flags) {
    const uint32_t old = mFlags;
    // Taken before the flags change; the comparison at the end needs the earlier state to notice
    // that the window has just disappeared.
    const bool wasShown = IsShownInTree();
    if ((old ^ flags) & kUnchangeableFlags)
        WriteLog(
            str::Format("Warning: SetFlags[%p:%s] will ignore your attempt to change these unchangeable "
                        "flags: %08x",
                        static_cast<void*>(this), mName.CStr(), (old ^ flags) & kUnchangeableFlags));
    // Bits outside kChangeableFlags keep their old value whatever the caller passes, so the rest
    // of the change still takes effect after the warning.
    mFlags = (old & ~kChangeableFlags) | (flags & kChangeableFlags);
    if (mFlags != old) OnFlagsChanged();
    if ((mFlags ^ old) & kWindowVisible) MarkRedraw();
    ReportOpaque();
    if (wasShown && !IsShownInTree()) {
        TModalWindow* modal = GetParentModal();
        // A window with no modal window above it, such as an outermost modal window, uses the
        // manager's top one.
        if (!modal)
            if (TWindowManager* manager = TWindowManager::Instance()) modal = manager->GetTopModal();
        if (modal) {
            TLeaveSpider spider(modal);
            // The spider visits the windows below this one; the window itself is not part of that
            // walk and is told separately in the next line.
            ApplySpider(spider, false);
            if (modal->IsTracking(this)) OnMouseLeave();
        }
    }
}

bool TWindow::IsShownInTree() const {
    for (const TWindow* w = this; w; w = w->mParent) {
        // Windows above the modal one do not count. A chain that ends without a modal window is
        // not shown, unlike in QualifiesForHit, which accepts it.
        if (w->mFlags & kWindowModal) return w->HasFlags(kShownBits);
        if (!w->HasFlags(kShownBits)) return false;
    }
    return false;
}

TModalWindow* TWindow::GetParentModal() const {
    // The search starts at the parent, so a modal window gets the one enclosing it, not itself.
    for (TWindow* w = mParent; w; w = w->mParent)
        if (w->mFlags & kWindowModal) return WindowCast<TModalWindow>(w);
    return nullptr;
}

// --- search -----------------------------------------------------------------------

TWindow* TWindow::FindChild(const str& name, int depth) {
    // The window's own name is tested first, then the children depth first from the front. depth
    // counts the levels left to enter, and a negative one never reaches 0, so it searches the
    // whole tree.
    if (mName.Equals(name)) return this;
    if (depth == 0) return nullptr;
    TWindow* found = nullptr;
    WindowListWalk(*mChildren, false, [&](TWindow* child) {
        found = child->FindChild(name, depth - 1);
        return found == nullptr;
    });
    return found;
}

TWindow* TWindow::FindChildAt(const TPoint& p, const TWindowListIter* start) {
    IteratorHolder<TWindow*> it, end;
    if (start)
        it.Reset(start->Clone());
    else
        mChildren->Begin(it.Out());
    mChildren->End(end.Out());
    if (!it || !end) return this;
    for (; !it->Equals(*end); it->Next()) {
        TWindow* child = *it->Get();
        if (child->GetRect().Contains(p.x, p.y) && QualifiesForHit(child)) return child;
    }
    // A miss gives this window, not null; callers compare the result with the window they asked.
    return this;
}

TWindow* TWindow::FindWindowAt(TPoint& p, int depth) {
    // Both pending marks are cleared after their message, so a window that skipped the base call
    // is reported once and then works on.
    if (mFlags & kWindowInitPending) {
        WriteLog(
            str::Format("ERROR: %s[%s][%p] being used before TWindow::Init() was called in the base class. "
                        "Are you forgetting to call the base class?",
                        GetClassName(), mName.CStr(), static_cast<void*>(this)));
        SetFlags(mFlags & ~uint32_t(kWindowInitPending));
    }
    if (mFlags & kWindowPostInitPending) {
        WriteLog(
            str::Format("ERROR: %s[%s][%p] being used before TWindow::PostChildrenInit() was called in the "
                        "base class. Are you forgetting to call the base class?",
                        GetClassName(), mName.CStr(), static_cast<void*>(this)));
        SetFlags(mFlags & ~uint32_t(kWindowPostInitPending));
    }
    if (depth != 0) {
        TWindow* c = FindChildAt(p);
        if (c == this) return this;
        // p is shifted at each level, so on return it is in the coordinates of the window found.
        c->FromParent(p);
        return c->FindWindowAt(p, depth - 1);
    }
    // p is in this window's own coordinates.
    return (p.x >= 0 && p.x < GetWidth() && p.y >= 0 && p.y < GetHeight()) ? this : nullptr;
}

void TWindow::ApplySpider(TWindowSpider& spider, bool reverse) {
    WindowListWalk(*mChildren, reverse, [&](TWindow* child) { return spider.Process(child); });
}

void TWindow::FitToChildren() {
    GetLargest largest(GetWidth(), GetHeight());
    ApplySpider(largest, false);
    SetSize(largest.largestRight, largest.largestBottom);
}

void TWindow::DeleteChildren() {
    ChildrenDelete spider(this, TWindowManager::Instance());
    ApplySpider(spider, false);
}

// --- layout ---------------------------------------------------------------------------

void TWindow::Layout(TWindowStyle* style, bool secondPass) {
    if (!style) return;
    LayoutAxis(style, secondPass, true);
    LayoutAxis(style, secondPass, false);
}

void TWindow::LayoutAxis(TWindowStyle* style, bool secondPass, bool horizontal) {
    // Sizes are held within kLayoutLimit, where the band arithmetic below
    // cannot overflow; a place beyond it is no place (LayoutPlace).
    int pos = LayoutPlace(style, horizontal ? "x" : "y");
    int size = style->GetInt(horizontal ? "w" : "h", horizontal ? GetWidth() : GetHeight(), -kLayoutLimit,
                             kLayoutLimit);
    int align = style->GetInt("align", -1);
    if (align == -1) align = 0;
    const int centreBit = horizontal ? kHAlignCenter : kVAlignCenter;
    const int endBit = horizontal ? kHAlignRight : kVAlignBottom;
    const bool alignBit = (align & (centreBit | endBit)) != 0;
    const int extent = mParent ? (horizontal ? mParent->GetWidth() : mParent->GetHeight()) : 0;

    // A parent without extent cannot place anything relative to itself yet.
    if (mParent && extent == 0 && (size < 0 || IsFarBand(size) || !IsAbsolute(pos) || alignBit)) return;
    // The first pass leaves what needs the size to the second.
    if (!secondPass && size == 0 && (alignBit || !IsAbsolute(pos))) return;

    // Place 100 with size 40 becomes 80 when centred and 60 when aligned to the end. The centre
    // band needs no shift, as its formula already halves the size.
    if (IsAbsolute(pos) || IsFarBand(pos)) {
        if (align & centreBit) {
            if (size == 0) return;
            pos -= size / 2;
        } else if (align & endBit) {
            if (size == 0) return;
            pos -= size;
        }
    }

    if (mParent) {
        const int P = extent;
        // With P = 800 and s = 200, a place of kMax gives 800 and one 10 past kCenter gives 300 +
        // 10 = 310.
        auto plain = [P](int p, int s) {
            if (IsAbsolute(p)) return p;
            if (IsFarBand(p)) return p - kMax + P;
            return (P - s) / 2 + (p - kCenter);
        };
        auto bothRelative = [&]() {
            if (IsFarBand(pos)) {
                // The place is resolved first because the length is measured from it to the far
                // edge.
                pos = pos - kMax + P;
                size = (size - kMax) + P - pos;
            } else {
                // o is the offset from the centre, m the length relative to the parent's. With P =
                // 800 and m = -100, o = 0 gives place 50 and size 700; o = 20 gives 90 and 660,
                // ending at 750; o = -20 gives 50 and 660, ending at 710. The middle thus moves by
                // o while one margin stays at 50.
                const int o = pos - kCenter;
                const int m = size - kMax;
                const int h = m / 2;
                if (o >= 0) {
                    pos = 2 * o - h;
                    size = m - 2 * o + P;
                } else {
                    pos = -h;
                    size = m + 2 * o + P;
                }
            }
        };
        if (IsFarBand(size)) {
            if (IsAbsolute(pos))
                size = size - kMax + P - pos;
            else
                bothRelative();
        } else if (size < 0) {
            // A negative length runs backwards from the place: 300 with -100 gives place 200 and
            // size 100.
            size = -size;
            if (!IsFarBand(size)) {
                pos = plain(pos, size) - size;
            } else if (!IsAbsolute(pos)) {
                bothRelative();
            } else {
                // An absolute position with a far-band length: read it as
                // the far-band size it names, ending short of the far edge.
                size = size - kMax + P - pos;
            }
        } else {
            pos = plain(pos, size);
        }
    }

    if (horizontal) {
        // A nonzero edge or size is kept, so the second pass fills in only what the first left at
        // 0 and does not undo a placement made in between.
        SetPosition(mLeft != 0 ? mLeft : pos, mTop);
        SetSize(GetWidth() != 0 ? GetWidth() : size, GetHeight());
    } else {
        SetPosition(mLeft, mTop != 0 ? mTop : pos);
        SetSize(GetWidth(), GetHeight() != 0 ? GetHeight() : size);
    }
}

// --- animation --------------------------------------------------------------------------

TWindowAnim* TWindow::GetAnim() {
    if (mAnim) return mAnim;
    TModalWindow* modal =
        IsKindOf(TModalWindow::Identity()) ? static_cast<TModalWindow*>(this) : GetParentModal();
    // Without a modal window there is no clock and no task list, so there is no animation, and
    // StartAnim does nothing.
    if (!modal) return nullptr;
    mAnim = new TWindowAnim(this, modal->GetClock());
    // The modal window's task list takes the animation; mAnim is only a link to it, which
    // DetachAnim cuts without deleting.
    modal->AddTask(mAnim);
    return mAnim;
}

void TWindow::StartAnim(int interval, int mode) {
    if (TWindowAnim* anim = GetAnim()) anim->SetInterval(interval, mode);
}

void TWindow::DetachAnim() {
    if (!mAnim) return;
    mAnim->SetWindow(nullptr);
    mAnim = nullptr;
}

// --- routing ------------------------------------------------------------------------------

bool TWindow::Dispatch(TPlatformEvent* event, bool focusDone) {
    // The event is offered to this window first, then the focus is settled on a press, then an
    // unhandled event goes to the sibling beneath or to the parent. Event coordinates are those of
    // the window being called.
    const TPoint point(event->x, event->y);
    bool handled = false;
    switch (event->type) {
        case kEventMouseDown:
            handled = OnMouseDown(point);
            break;
        case kEventMouseButton:
            handled = OnMouseButton(point, event->key);
            break;
        case kEventMouseUp:
            handled = OnMouseUp(point);
            break;
        case kEventMouseMove:
            handled = OnMouseMove(point);
            break;
        case kEventMouseHover:
            handled = OnMouseHover(point);
            break;
        case kEventKeyDown:
            handled = OnKeyDown(static_cast<unsigned char>(event->key), event->modifiers);
            break;
        case kEventKeyUp:
            handled = OnKeyUp(static_cast<unsigned char>(event->key));
            break;
        case kEventChar:
            if (gSwallowNextChar) {
                gSwallowNextChar = false;
                return true;
            }
            handled = OnChar(str::FromCodePoint(unsigned(event->key)));
            break;
        default:
            break;
    }

    // The nearest shown window that takes focus on a click gets it, even if the press was already
    // handled. A successful focus change uses up the press; if that window has the focus already,
    // routing goes on.
    if (event->type == kEventMouseDown && !focusDone) {
        for (TWindow* w = this; w; w = w->mParent) {
            if ((w->mFlags & kWindowFocusOnClick) && w->IsShownInTree()) {
                TWindowManager* manager = TWindowManager::Instance();
                if (manager && manager->GetFocus() != w && manager->SetFocus(w)) return true;
                break;
            }
        }
    }

    // A modal window ends the routing, so nothing falls through it to the windows behind.
    if (handled || (mFlags & kWindowModal)) return handled;

    // Changes go into a copy, which leaves the caller's event as it was.
    TPlatformEvent copy = *event;
    const bool mouse = IsMouseEvent(event->type);
    if (mouse) {
        copy.x += mLeft;
        copy.y += mTop;
    }
    if (!mParent) return false;

    // Fall through to the first sibling beneath this window at the point.
    IteratorHolder<TWindow*> it, end;
    mParent->mChildren->Begin(it.Out());
    mParent->mChildren->End(end.Out());
    if (it && end) {
        while (!it->Equals(*end) && *it->Get() != this) it->Next();
        if (!it->Equals(*end)) {
            // Siblings later in the list lie beneath this one, so the search starts just after it.
            it->Next();
            TWindow* s = mParent->FindChildAt(TPoint(copy.x, copy.y), it.Get());
            if (s != mParent) {
                TPoint p(copy.x, copy.y);
                // The point goes from the parent through the screen into the sibling's
                // coordinates.
                mParent->ToScreen(p);
                s->FromScreen(p);
                // With depth -1 the result is never null: at worst it is the sibling itself.
                TWindow* t = s->FindWindowAt(p, -1);
                if (mouse) {
                    copy.x = p.x;
                    copy.y = p.y;
                }
                // That window carries the routing on from there, including the step to the parent,
                // so the parent must not be called here as well.
                return t->Dispatch(&copy, focusDone);
            }
        }
    }
    return mParent->Dispatch(&copy, focusDone);
}

void TWindow::DeliverMessage(TMessage* message) {
    if (!message) return;
    // The message is owned here: it is deleted by whoever ends the walk, or passed to the manager
    // undeleted. Each path does one of the two, once.
    for (TWindow* w = this; w; w = w->mParent) {
        if (w->OnMessage(message)) {
            delete message;
            return;
        }
        if (w->mFlags & kWindowModal) {
            TModalWindow* modal = WindowCast<TModalWindow>(w);
            // The focus child gets its turn only after the modal window itself has declined, and
            // before the manager's script handling.
            TWindow* focusChild = modal ? modal->GetFocusChild() : nullptr;
            if (focusChild && focusChild->OnMessage(message)) {
                delete message;
                return;
            }
            if (TWindowManager* manager = TWindowManager::Instance())
                manager->OnScriptMessage(message, nullptr);
            else
                delete message;
            return;
        }
    }
    delete message;
}

bool TWindow::RenderTree() {
    // A hidden window answers false. One clipped away completely answers true further down, and
    // its children are skipped in both cases.
    if (!(mFlags & kWindowVisible)) return false;
    TWindowManager* manager = TWindowManager::Instance();
    TWindowRenderer* renderer = manager ? manager->GetRenderer() : nullptr;
    const TRect screen = ScreenRect();
    TRect clip = screen;
    if (renderer) clip.Intersect(renderer->GetClipRect(), screen);
    if (clip.left >= clip.right || clip.top >= clip.bottom) return true;

    // Kept in a variable so that the pop below matches the push whatever happens while drawing.
    const bool pushViewport = renderer && screen.right != 0;
    if (pushViewport) renderer->PushViewport(screen);
    if (renderer) renderer->PushClipRect(clip);

    Draw();
    WindowListWalk(*mChildren, true, [](TWindow* child) {
        // Modal children are left out of their parent's drawing walk.
        if (!(child->mFlags & kWindowModal)) child->RenderTree();
        return true;
    });
    // Runs after the children and still inside the window's viewport and clip, so what it draws
    // lies on top of them.
    PostDraw();

    if (pushViewport) renderer->PopViewport();
    if (renderer) renderer->PopClipRect();
    return true;
}

}  // namespace VO50
