#pragma once

#include <vector>

#include "core/foundation/TZvLinkList.h"

namespace VO50 {

class TWindow;

// The window lists of the window system (children, leave tracking, pending
// deletion, top-level windows): linked lists of window pointers that do not
// own the windows they name.
using TWindowList = TZvLinkList<TWindow*>;
using TWindowListIter = TZvListIteratorData<TWindow*>;

// Whether the window is listed.
bool WindowListContains(const TZvList<TWindow*>& list, const TWindow* window);
// Erases the first entry of the window; false when it is not listed.
bool WindowListErase(TZvList<TWindow*>& list, const TWindow* window);
// A copy of the entries in list order, for walks whose steps may change the list.
std::vector<TWindow*> WindowListSnapshot(const TZvList<TWindow*>& list);

// Calls visit(window) on each entry, front to back (back to front when
// reverse), until it returns false; the walk advances past an entry before
// visiting it, so the visit may erase that entry (and only that one).
// Returns false when a visit stopped the walk.
template <class Visit>
bool WindowListWalk(const TZvList<TWindow*>& list, bool reverse, Visit visit) {
    IteratorHolder<TWindow*> it, end;
    if (reverse) {
        list.RBegin(it.Out());
        list.REnd(end.Out());
    } else {
        list.Begin(it.Out());
        list.End(end.Out());
    }
    if (!it || !end) return true;
    while (!it->Equals(*end)) {
        TWindow* window = *it->Get();
        it->Next();
        if (!visit(window)) return false;
    }
    return true;
}

}  // namespace VO50
