#pragma once

// Small helpers shared by the conversation classes.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/foundation/TRect.h"
#include "core/foundation/str.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TransformManager.h"

namespace zvlib::conversation {

using VO50::str;

// A duration in ms for the tweens: negative ones are none.
inline uint32_t Ms(int32_t v) {
    return v > 0 ? uint32_t(v) : 0u;
}

// The string table's text of a label; "#####" for a missing one, as the
// table answers; the label itself while there is no table.
str LookupString(const str& label);

// The format with its first "%s" replaced by value; everything else,
// further "%" sequences included, stays as written. Content formats never
// reach printf.
str SubstituteFirst(const str& format, const str& value);

// A tween callback (taken by the transform manager) that calls
// (object->*method)().
template <typename T, void (T::*Method)()>
TM_CallBack* Bind(T* object) {
    return new TM_CallBack{object, [](void* o, TM_Transform*, int) { (static_cast<T*>(o)->*Method)(); }};
}

// Width and height of a rectangle; 0 for an inverted one.
inline int32_t Width(const VO50::TRect& r) {
    return r.right > r.left ? r.right - r.left : 0;
}
inline int32_t Height(const VO50::TRect& r) {
    return r.bottom > r.top ? r.bottom - r.top : 0;
}

}  // namespace zvlib::conversation
