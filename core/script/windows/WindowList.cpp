/*
 * Searches, erases from and copies lists of window pointers; windows are compared by address and
 * not dereferenced here.
 */
#include "core/script/windows/WindowList.h"

namespace VO50 {

bool WindowListContains(const TZvList<TWindow*>& list, const TWindow* window) {
    bool found = false;
    WindowListWalk(list, false, [&](TWindow* w) {
        // The walk ends at the first match, so the last value assigned is the answer.
        found = w == window;
        return !found;
    });
    return found;
}

bool WindowListErase(TZvList<TWindow*>& list, const TWindow* window) {
    IteratorHolder<TWindow*> it, end;
    list.Begin(it.Out());
    list.End(end.Out());
    if (!it || !end) return false;
    for (; !it->Equals(*end); it->Next()) {
        if (*it->Get() == window) {
            list.Erase(*it);
            // Returning at once avoids using the iterator after its entry is gone.
            return true;
        }
    }
    return false;
}

std::vector<TWindow*> WindowListSnapshot(const TZvList<TWindow*>& list) {
    std::vector<TWindow*> out;
    out.reserve(size_t(list.Count()));
    WindowListWalk(list, false, [&](TWindow* w) {
        out.push_back(w);
        return true;
    });
    return out;
}

}  // namespace VO50
