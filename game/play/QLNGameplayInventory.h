#pragma once

#include "lib/adventure/GameplayInventory.h"

namespace velmora {

// An inventory of the play screen: the library's inventory under the
// game's own class, so that the game can tell its inventory from its
// magics (QLNMagicInventory) and the library's. Main thread only.
class QLNGameplayInventory : public zvlib::GameplayInventory {
public:
    explicit QLNGameplayInventory(const VO50::TLuaTable& table) : GameplayInventory(table) {}
};

}  // namespace velmora
