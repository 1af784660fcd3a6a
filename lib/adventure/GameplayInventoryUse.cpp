// Finding items; holding, using and dropping inventory.

#include <algorithm>

#include "lib/adventure/Gameplay.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/audio/SoundEffect.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/visuals/AnimatedBitmap.h"

namespace zvlib {

using namespace VO50;

namespace {

// The first layer of that name, scene by scene in list order.
GameplayLayer* FindSceneLayer(const std::vector<std::shared_ptr<GameplayScene>>& scenes, const str& name,
                              str& sceneName) {
    for (const auto& scene : scenes)
        if (GameplayLayer* layer = scene->FindLayer(name)) {
            sceneName = scene->GetName();
            return layer;
        }
    return nullptr;
}

}  // namespace

void Gameplay::InitInventoryCallbacks() {
    inventoryUseEndedCallback = {
        this, [](void* self, int) { static_cast<Gameplay*>(self)->inventoryInUse = nullptr; }};
    itemReachedHudCallback = {this,
                              [](void* self, int) { static_cast<Gameplay*>(self)->OnItemReachedHud(); }};
    inventoryUsedCallback = {this, [](void* self, int) { static_cast<Gameplay*>(self)->OnInventoryUsed(); }};
    inventoryDroppedCallback = {this,
                                [](void* self, int) { static_cast<Gameplay*>(self)->OnInventoryDropped(); }};
    InitHintCallbacks();
}

// --- finding items -------------------------------------------------------------------

void Gameplay::ItemFound(GameplayItem* item) {
    if (!item) return;
    GameplayInventory* inventory = FindInventory(item->GetInventory());
    // Taken, it would give nothing and its object could never be whole: it
    // stays in its scene (said once, as the place was built, or here for an
    // object whose picture counts its parts).
    if (inventory) {
        if (inventory->GetPartCount() == 0 && !inventory->ArePartsFromPicture()) inventory->LoadImages();
        str where;
        for (const auto& scene : scenes) {
            const auto& items = scene->GetItems();
            if (std::find(items.begin(), items.end(), item) == items.end()) continue;
            where = str::Format("scene '%s'", scene->GetName().CStr());
            break;
        }
        if (SayLackingParts(where, *item, *inventory)) return;
    }
    if (hud) {
        if (hud->IsHintMode()) {
            // The strip is being re-arranged: clicks on it wait until it is
            // back. Set after the HUD has answered a scroll it takes over.
            hud->ArrangeInventory(&hudArrangedCallback, inventory);
            hudBusy = true;
        } else {
            hud->ScrollToInventory(inventory);
        }
    }
    item->Found(&itemReachedHudCallback, inventory);
    itemFlying = item;
    if (hud) hud->SetEnabled(false);
    BeginReportedWait(str::Format("the item '%s' found, on its way to the strip", item->GetName().CStr()));
    if (itemClickHit) itemClickHit->Start(nullptr);
}

void Gameplay::OnItemReachedHud() {
    GameplayItem* item = itemFlying;
    GameplayInventory* inventory = item ? FindInventory(item->GetInventory()) : nullptr;
    if (hud && item) {
        hud->AddItemParts(*item);
    } else if (item && inventory) {
        // No HUD (a script destroyed it): the object still counts its parts.
        bool firstPart = true;
        for (int32_t part : item->GetInventoryParts()) {
            inventory->AddPart(part, firstPart);
            firstPart = false;
        }
    }
    itemFlying = nullptr;
    SetCursorDefault();
    if (hud && !hudBusy) hud->SetEnabled(true);
    // An empty event name would only erase another pending event.
    if (inventory && inventory->GetPartsCounted() == inventory->GetPartCount() &&
        !inventory->GetEvent().IsEmpty())
        SetPendingEvent(inventory->GetEvent(),
                        str::Format("inventory '%s', event", inventory->GetName().CStr()));
    ReportCallback();
    itemArrived = true;
}

// --- holding -------------------------------------------------------------------------

void Gameplay::EquipInventory(str name) {
    GameplayInventory* inventory = FindInventory(name);
    if (!inventory) return;
    // What the pointer held goes where a drop sends it, at once: left
    // flagged as held, neither the strip nor the pointer would show it.
    if (heldInventory && heldInventory != inventory) DropHeldInventory(true);
    heldInventory = inventory;
    inventory->Equip();
    if (hud) hud->SetEnabled(false);
    if (soundInventoryEquip) soundInventoryEquip->Start(nullptr);
}

void Gameplay::ClickAreaWithInventory(GameplayArea* area) {
    GameplayInventory* inventory = heldInventory;
    if (!area || !inventory) return;
    // Set first: a callback that ends at once reads it.
    lastClickedArea = area;
    const TVec2 holdPoint(float(area->GetInventoryX()), float(area->GetInventoryY()));
    if (area->GetHeldInventory() == inventory) {
        inventory->SetStripPosition(holdPoint);
        BeginReportedWait(str::Format("'%s' going back to the area '%s'", inventory->GetName().CStr(),
                                      area->GetName().CStr()));
        UnequipWithDropCallback(inventory, false);
    } else if (area->CanHold(*inventory)) {
        if (currentScene) currentScene->RemovePlacedInventory(inventory);
        area->Hold(*inventory);
        BeginReportedWait(
            str::Format("'%s' placed on the area '%s'", inventory->GetName().CStr(), area->GetName().CStr()));
        if (currentScene) currentScene->PlaceInventory(inventory, holdPoint, true, &inventoryDroppedCallback);
        if (hud && hud->ContainsInventory(inventory->GetName())) {
            // Leaving the strip resets the flags to visible only; the object
            // stays placed in the scene (and is saved as such).
            const uint8_t placed = inventory->GetFlags();
            hud->RemoveInventory(inventory);
            inventory->SetFlags(placed);
        }
        if (area->IsHoldingCorrectInventory()) inventory->Hilight();
        heldInventory = nullptr;
    } else {
        area->HideHilite(false);
        UseInventoryOnArea(inventory, area);
    }
    area->PlayClickSound();
    SetCursorDefaultBusy();
}

void Gameplay::UnequipWithDropCallback(GameplayInventory* inventory, bool instant) {
    if (inventory->GetFlags() & GameplayInventory::kHeld)
        inventory->Unequip(&inventoryDroppedCallback, instant);
    else
        inventoryDroppedCallback.Fire(0);
}

// --- using ---------------------------------------------------------------------------

void Gameplay::UseInventoryOnArea(GameplayInventory* inventory, GameplayArea* area) {
    if (!inventory) return;
    str sceneName;
    GameplayLayer* layer = nullptr;
    if (!inventory->GetSceneLayer().IsEmpty()) {
        layer = FindSceneLayer(scenes, inventory->GetSceneLayer(), sceneName);
        if (!layer)
            ReportError(str::Format("Cannot find scene layer '%s' for inventory '%s'",
                                    inventory->GetSceneLayer().CStr(), inventory->GetName().CStr()),
                        "gameplay", 0, false);
    }
    const uint32_t fadeMs = uint32_t(std::max(inventoryToAreaFadeTime, 0));
    if (layer) {
        if (!layer->HasFlag(GameplayEntity::kActive)) layer->Load();
        const TDrawSpec world = layer->GetWorldTransform();
        const auto bitmap = layer->GetAnimatedBitmap();
        const float width = bitmap ? float(bitmap->GetWidth()) : 0.0f;
        const float height = bitmap ? float(bitmap->GetHeight()) : 0.0f;
        const TVec2 target(world.matrix.m[2][0] + width / 2.0f, world.matrix.m[2][1] + height / 2.0f);
        // The inventory's picture grows to the layer's picture (one scale
        // for both axes: its tween is uniform).
        const float imageWidth = float(inventory->GetTransform().width);
        const float imageHeight = float(inventory->GetTransform().height);
        float scale = 1.0f;
        if (imageWidth > 0.0f)
            scale = width / imageWidth;
        else if (imageHeight > 0.0f)
            scale = height / imageHeight;
        if (!inventory->GetAnimation().IsEmpty()) {
            if (GameplayAnimation* animation = FindAnimation(inventory->GetAnimation())) {
                inventoryInUse = inventory;
                StartAnimation(animation, layer, sceneName, &inventoryUseEndedCallback);
            }
            scale = inventory->GetTransform().GetScaleX();
        }
        inventory->UseOnArea(target, scale, fadeMs, &inventoryUsedCallback);
        if (!layer->HasFlag(GameplayEntity::kActive))
            layer->Show(true,
                        BeginCallbackWait(str::Format("the layer '%s' shown for '%s'",
                                                      layer->GetName().CStr(), inventory->GetName().CStr()),
                                          int64_t(fadeMs)),
                        false, int32_t(fadeMs));
    } else {
        inventory->Use(&inventoryUsedCallback, area ? area->GetCenter() : TVec2(0.0f, 0.0f));
    }
    BeginReportedWait(str::Format("'%s' used%s%s%s", inventory->GetName().CStr(),
                                  area ? " on the area '" : "", area ? area->GetName().CStr() : "",
                                  area ? "'" : ""));
    inventoryUseRunning = true;
    if (hud && hud->ContainsInventory(inventory->GetName())) hud->RemoveInventory(inventory);
}

void Gameplay::OnInventoryUsed() {
    GameplayInventory* inventory = heldInventory;
    GameplayArea* area = lastClickedArea;
    if (inventory && area && area->HasEventFor(inventory->GetName()))
        SetPendingEvent(area->GetEventFor(inventory->GetName()),
                        str::Format("%s, area '%s', events.%s", DescribeCurrentScene().CStr(),
                                    area->GetName().CStr(), inventory->GetName().CStr()));
    inventoryUseRunning = false;
    if (inventory) inventory->FadeOut();
    if (inventory && area) area->MarkEventUsed(inventory->GetName());
    heldInventory = nullptr;
    // The pick-up took the HUD away; an event that completes nothing would
    // never give it back. What the event starts (a conversation, a
    // completion) takes it again as it needs.
    if (stateWord != kConversation && hud) hud->SetEnabled(true);
    // Last: the save at the end of the wait includes the used mark.
    ReportCallback();
}

// --- dropping ------------------------------------------------------------------------

void Gameplay::DropHeldInventory(bool instant) {
    GameplayInventory* inventory = heldInventory;
    // An inventory in use is not sent anywhere until its use has ended.
    if (!inventory || inventoryUseRunning) return;
    const bool home = currentScene && !inventory->GetHomeScene().IsEmpty() &&
                      inventory->GetHomeScene() == currentScene->GetName();
    if (home) {
        if (hud && hud->ContainsInventory(inventory->GetName())) {
            ReturnHeldInventory(instant);
        } else if (hud && hud->HitTest(Pointer())) {
            // It stays held until the dropped callback.
            BeginReportedWait(str::Format("'%s' going back to the strip", inventory->GetName().CStr()));
            UnequipWithDropCallback(inventory, false);
        } else {
            BeginReportedWait(str::Format("'%s' dropped in the scene", inventory->GetName().CStr()));
            currentScene->RemovePlacedInventory(inventory);
            heldInventory = nullptr;
            currentScene->PlaceInventory(inventory, Pointer(), true, &inventoryDroppedCallback);
        }
    } else if (inventory->CanBePlacedInHud()) {
        ReturnHeldInventory(instant);
    } else {
        inventory->SetFlags(GameplayInventory::kVisible);
        heldInventory = nullptr;
    }
}

void Gameplay::ReturnHeldInventory(bool instant) {
    GameplayInventory* inventory = heldInventory;
    if (!inventory || inventory == inventoryReturning || inventoryUseRunning) return;
    BeginReportedWait(str::Format("'%s' going back to the strip", inventory->GetName().CStr()));
    // Before the unequip: an instant one reports inside the call.
    inventoryReturning = inventory;
    UnequipWithDropCallback(inventory, instant);
}

void Gameplay::OnInventoryDropped() {
    // An object taken up while the dropped one went on its way stays held.
    if (!heldInventory || !(heldInventory->GetFlags() & GameplayInventory::kHeld)) {
        heldInventory = nullptr;
        if (hud) hud->SetEnabled(true);
    }
    inventoryReturning = nullptr;
    if (lastClickedArea && !lastClickedArea->GetGroupId().IsEmpty()) {
        const str group = lastClickedArea->GetGroupId();
        lastClickedArea = nullptr;
        CheckGroupEvent(group);
    }
    // Last: the save at the end of the wait includes the group's event.
    ReportCallback();
}

}  // namespace zvlib
