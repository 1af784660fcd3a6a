#pragma once

#include <cstdint>

#include "core/foundation/str.h"

namespace velmora {

using VO50::str;

// The five magics. The index order is also the order of the HUD's magic
// buttons, of the magic tab's colours and of the bits of the player's owned
// and charged masks (bit i = 1 << i).
enum MagicType : int32_t {
    kMagicEarth = 0,
    kMagicAir = 1,
    kMagicWater = 2,
    kMagicFire = 3,
    kMagicAether = 4,
    kMagicNone = 5,
};

inline constexpr int kMagicCount = 5;

// The index of a magic's key ("magic_earth" .. "magic_aether"), compared
// exactly (case-sensitive); anything else is kMagicNone.
int MagicNameToIndex(const str& key);
// The key of index 0..4; the empty string for any other index.
str MagicIndexToName(int index);

}  // namespace velmora
