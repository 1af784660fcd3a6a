#pragma once

#include <climits>

namespace VO50 {

// How every number a script gives becomes an integer: cut toward zero. A
// number the integer cannot hold is not converted as it stands (that is
// undefined in C++): NaN is refused and the default taken, an infinity or a
// value beyond [low, high] is held to the nearer end. Each refusal or hold
// writes one log line that names what the number was for (what: a key, or
// a function and its argument). Main thread or not: it only logs.
int CheckedInt(double value, const char* what, int def = 0, int low = INT_MIN, int high = INT_MAX);

// Whether the number converts as it stands: not NaN, and within [low, high]
// once cut toward zero.
bool FitsInt(double value, int low = INT_MIN, int high = INT_MAX);

}  // namespace VO50
