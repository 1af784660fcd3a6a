/*
 * Translates between a magic's script key and its index, both ways through one table whose order
 * must stay that of the MagicType values.
 */
#include "game/base/MagicType.h"

namespace velmora {

namespace {

const char* const kMagicKeys[kMagicCount] = {"magic_earth", "magic_air", "magic_water", "magic_fire",
                                             "magic_aether"};

}  // namespace

int MagicNameToIndex(const str& key) {
    for (int i = 0; i < kMagicCount; ++i)
        if (key.Equals(str(kMagicKeys[i]))) return i;
    return kMagicNone;
}

str MagicIndexToName(int index) {
    if (index < 0 || index >= kMagicCount) return str();
    return str(kMagicKeys[index]);
}

}  // namespace velmora
