#include "lib/adventure/Gameplay.h"

#include "lib/adventure/GameplayInventory.h"

namespace zvlib {

using namespace VO50;

// Finding items; holding, using and dropping inventory.

void Gameplay::DropHeldInventory(bool) {
    heldInventory = nullptr;
}

void Gameplay::UseInventoryOnArea(GameplayInventory*, GameplayArea*) {}

void Gameplay::ItemFound(GameplayItem*) {}

void Gameplay::EquipInventory(str name) {
    if (GameplayInventory* inventory = FindInventory(name)) heldInventory = inventory;
}

void Gameplay::OnItemReachedHud() {}

}  // namespace zvlib
