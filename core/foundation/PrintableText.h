#pragma once

#include "core/foundation/str.h"

namespace VO50 {

// A copy of outside text that is safe for one log line: every byte below
// 0x20, 0x7F and every byte at or above 0x80 becomes "\xNN", a backslash
// becomes "\\". At most maxBytes bytes of the text are taken; a longer text
// ends with "...".
str PrintableText(const str& text, int maxBytes = 256);

}  // namespace VO50
