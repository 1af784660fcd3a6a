#include "core/script/FontCache.h"

namespace VO50 {

// The engine's file layer is not part of this build yet: until it is, font
// files cannot be opened and every name falls back to the built-in font.
bool ReadFontFile(const str& name, std::vector<uint8_t>& bytes) {
    bytes.clear();
    return false;
}

}  // namespace VO50
