#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/foundation/str.h"
#include "core/script/text/TVectorFont.h"

namespace VO50 {

// The font cache: font name -> font, kept in the platform data (its font
// map) while a platform exists, else in a map of this module. Main thread.

// The font for a name. A cached entry is returned as it is, also a failed
// one (null). Otherwise: "__DEFAULT" is the built-in font; any other name is
// read through the file reader; a file that cannot be read or is not a
// valid font gives "fonts/default.mvec" instead, and failing that the
// built-in font. Only when nothing can be built is "Font not found: %s"
// logged and null cached under the name.
std::shared_ptr<TVectorFont> GetFont(const str& name);

// True when GetFont(fontName) has the character; if not and useDefault is
// set, when the font for "fonts/default.mvec" has it.
bool HasGlyph(const str& fontName, uint32_t code, bool useDefault);

// Empties the cache (the platform data does it when it is destroyed).
void FreeFonts();

// The built-in font's ".mvec" image, compiled into the program.
const uint8_t* GetBuiltinFontData();
size_t GetBuiltinFontSize();

// Reads a whole file by engine name into bytes; false when it cannot be
// opened. At most kMaxFontFileBytes + 1 bytes are read: the cache refuses a
// file that long.
using TFontFileReader = std::function<bool(const str& name, std::vector<uint8_t>& bytes)>;
constexpr size_t kMaxFontFileBytes = size_t(32) << 20;
// Replaces the reader (tests); an empty function restores the file layer's.
void SetFontFileReader(TFontFileReader reader);
// The file layer's reader.
bool ReadFontFile(const str& name, std::vector<uint8_t>& bytes);

}  // namespace VO50
