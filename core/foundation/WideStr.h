#pragma once

#include <string>

#include "core/foundation/str.h"

namespace VO50 {

// UTF-8 <-> UTF-16 for the places that hand text to UTF-16 interfaces.
// Malformed UTF-8 and lone surrogates become U+FFFD; never a failure.
std::u16string WideStr(const str& text);
str StrFromWide(const char16_t* text);  // null gives ""
str StrFromWide(const std::u16string& text);

// The absolute, normalised form of a path; empty when it has none.
str FullPath(const str& path);
str FullPath(const char* path);
str FullPath(const char16_t* path);

}  // namespace VO50
