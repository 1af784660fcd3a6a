// Hints: the player picks an inventory of the strip and is led to an item
// of it that is still to be found.

#include "lib/adventure/Gameplay.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/audio/SoundEffect.h"
#include "lib/frame/LibraryFrame.h"

namespace zvlib {

using namespace VO50;

namespace {

// The first active item of the scene that belongs to the inventory.
GameplayItem* FindActiveItemOf(const GameplayScene& scene, const str& inventory) {
    for (GameplayItem* item : scene.GetItems())
        if (item->HasFlag(GameplayEntity::kActive) && item->GetInventory() == inventory) return item;
    return nullptr;
}

}  // namespace

void Gameplay::InitHintCallbacks() {
    hudBusyOffCallback = {this, [](void* self, int) { static_cast<Gameplay*>(self)->hudBusy = false; }};
    hudArrangedCallback = {this, [](void* self, int) { static_cast<Gameplay*>(self)->OnHudArranged(); }};
}

bool Gameplay::IsInventoryHintable(GameplayInventory* inventory) {
    if (!inventory) return false;
    for (const auto& scene : scenes)
        if (scene->IsActive() && FindActiveItemOf(*scene, inventory->GetName())) return true;
    return false;
}

void Gameplay::GetHintableInventory(std::vector<GameplayInventory*>& out) {
    if (!hud) return;
    for (GameplayInventory* inventory : hud->GetStrip())
        if (IsInventoryHintable(inventory)) out.push_back(inventory);
}

bool Gameplay::HasHintableInventory() {
    if (!hud) return false;
    for (GameplayInventory* inventory : hud->GetStrip())
        if (IsInventoryHintable(inventory)) return true;
    return false;
}

void Gameplay::BeginHint() {
    std::vector<GameplayInventory*> choices;
    GetHintableInventory(choices);
    if (choices.empty() || !hud) return;
    PlayHandle(soundHint);
    hud->BeginHintChoice(choices, &hudBusyOffCallback);
    stateWord = kHintSelect;
    hudBusy = true;
    HideTooltips(false);
    SetCursorHint();
    hintChoice = true;
}

void Gameplay::UpdateHintSelect(const TVec2& point, str& tooltip) {
    if (!hud) return;
    // The strip still moves its choices into view: no choice takes a press yet.
    if (hudBusy) return SetCursorDefaultBusy();
    GameplayInventory* choice = hud->GetInventoryAt(point);
    if (clickPending) {
        if (choice) {
            if (soundInventoryHint) soundInventoryHint->Start(nullptr);
            HintInventory(choice, true);
            SetCursorDefault();
            return;
        }
        if (!hud->HitTest(point)) {
            hudBusy = true;
            hud->HintEndNotice(false);
            hud->ArrangeInventory(&hudArrangedCallback, nullptr);
            SetCursorDefault();
            return;
        }
        // On the HUD but on no choice: as without a click.
    }
    if (choice) {
        if (!choice->IsGlowRaised()) PlayHandle(soundInventoryHover);
        choice->RequestHover();
        tooltip = choice->GetActualName();
    }
    SetCursorHint();
}

void Gameplay::HintInventory(GameplayInventory* inventory, bool argument) {
    if (!inventory) {
        hintInventoryRequest = false;
        return;
    }
    if (currentScene)
        if (GameplayItem* item = FindActiveItemOf(*currentScene, inventory->GetName())) return HintItem(item);
    for (const auto& scene : scenes) {
        if (!scene->IsActive() || scene.get() == currentScene) continue;
        if (!FindActiveItemOf(*scene, inventory->GetName())) continue;
        hintInventoryRequest = true;
        hintInventoryArgument = argument;
        inventoryToHint = inventory;
        ShowScene(scene->GetName());
        if (hud) hud->SetEnabled(false);
        return;
    }
    // A request that cannot be met is dropped: the play step would
    // otherwise retry it, and report it, every frame.
    hintInventoryRequest = false;
    ReportError(str::Format("Cannot find item to hint for inventory '%s'", inventory->GetName().CStr()),
                "gameplay", 1890, false);
}

void Gameplay::HintItem(GameplayItem* item) {
    hintInventoryRequest = false;
    if (hud) hud->HintEndNotice(true);
    stateWord = kHintShown;
    hintedItem = item;
    if (hintShowItem) hintShowItem->Start(nullptr);
}

void Gameplay::EndHint() {
    hintChoice = false;
    if (hud) hud->HintEndNotice(true);
}

void Gameplay::GetHintTooltip(str& text) {
    text = HasHintableInventory() ? tooltipHintValidTarget : tooltipHintNoValidTarget;
}

}  // namespace zvlib
