#pragma once

#include <type_traits>

#include "core/foundation/TZvList.h"

namespace VO50 {

// Calls fn on every element of the list in order; an fn that returns bool
// stops the walk by returning false.
template <class T, class Fn>
void WalkList(TZvList<T>& list, Fn fn) {
    IteratorHolder<T> it, end;
    list.Begin(it.Out());
    list.End(end.Out());
    if (!it || !end) return;
    for (; !it->Equals(*end); it->Next()) {
        if constexpr (std::is_same_v<decltype(fn(*it->Get())), bool>) {
            if (!fn(*it->Get())) return;
        } else {
            fn(*it->Get());
        }
    }
}

}  // namespace VO50
