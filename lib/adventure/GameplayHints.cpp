#include "lib/adventure/Gameplay.h"

namespace zvlib {

using namespace VO50;

void Gameplay::BeginHint() {
    stateWord = kHintSelect;
}

void Gameplay::HintInventory(GameplayInventory*, bool) {
    hintInventoryRequest = false;
}

void Gameplay::EndHint() {
    hintChoice = false;
}

bool Gameplay::HasHintableInventory() {
    return false;
}

bool Gameplay::IsInventoryHintable(GameplayInventory*) {
    return false;
}

void Gameplay::HintItem(GameplayItem*) {}
void Gameplay::UpdateHintSelect(const TVec2&, str&) {}
void Gameplay::GetHintTooltip(str& text) {
    text = HasHintableInventory() ? tooltipHintValidTarget : tooltipHintNoValidTarget;
}

}  // namespace zvlib
