#include <algorithm>
#include <string>

#include "core/foundation/Log.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/Gameplay.h"
#include "lib/adventure/GameplayAnimation.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/adventure/GameplayStateBlob.h"
#include "lib/frame/LibraryFrame.h"

namespace zvlib {

using namespace VO50;

// The location's saved state: one byte stream (GameplayStateBlob.h),
// rewritten after each settled change and restored when the player comes
// back to the location.

namespace {

// What the window's level description says a stream for it must hold.
GameplayStateBlob::Shape ShapeOf(Gameplay& window) {
    GameplayStateBlob::Shape shape;
    if (GameplayHud* hud = window.GetHud()) {
        shape.hudSize = hud->GetStateSize();
        shape.hudRecord = [hud](const uint8_t* bytes, size_t available, size_t& used) {
            return hud->CheckState(bytes, available, used);
        };
    }
    const auto controller = window.GetConversationController();
    shape.hasConversation = controller != nullptr;
    if (controller)
        shape.conversationRecord = [controller](const uint8_t* bytes, size_t available, size_t& used,
                                                std::string& problem) {
            return controller->CheckState(bytes, available, used, problem);
        };
    shape.inventoryCount = window.GetInventoryList().size();
    shape.animationCount = window.GetAnimations().size();
    for (const auto& inventory : window.GetInventoryList()) shape.inventoryNames.insert(inventory->GetName());
    for (const auto& scene : window.GetScenes()) {
        GameplayStateBlob::SceneShape s;
        GameplayScene* checked = scene.get();
        const size_t animationCount = shape.animationCount;
        s.read = [checked, animationCount](const uint8_t* bytes, size_t available, SceneState& state,
                                           size_t& used) {
            return checked->ReadState(bytes, available, state, used, animationCount);
        };
        s.areaCount = scene->GetAreas().size();
        const auto& entities = scene->GetEntityList().GetEntities();
        for (size_t i = 0; i < entities.size(); ++i)
            if (auto* area = dynamic_cast<GameplayArea*>(entities[i].get()))
                s.areas.push_back({i, area->GetEvents().size(), area->GetHoldableInventory()});
        for (GameplayLayer* layer : scene->GetLayers()) shape.layerNames.insert(layer->GetName());
        shape.scenes.push_back(std::move(s));
    }
    shape.acceptsGamePart = [&window](const uint8_t* bytes, size_t size) {
        return window.CheckGameState(bytes, size);
    };
    return shape;
}

}  // namespace

bool Gameplay::IsStateSettled() const {
    return outstandingCallbacks == 0 && pendingEvent.IsEmpty() && !locationComplete && IsSceneDrawn() &&
           stateWord != kHintSelect && stateWord != kHintShown && !hintInventoryRequest &&
           !(hud && hud->IsHintMode());
}

void Gameplay::RefreshSavedState() {
    if (!locationComplete) SaveState(true);
}

void Gameplay::SaveState(bool playTimeOnly) {
    // A window whose level never loaded has no location to save; once the
    // end is told the stream written then stays (the other scenes are gone).
    if (!initialised || !hud || locationFinished) return;
    // A step is saved whole or not at all: while one is under way the last
    // settled state stands, with the time played, and the step's save waits
    // for the state to settle.
    if (!IsStateSettled()) {
        if (!playTimeOnly) savePending = true;
        playTimeOnly = true;
    }
    if (playTimeOnly && stateStream.size() >= 4) {
        GameplayStateBlob::WritePlayTime(stateStream.data(), playTime);
        return;
    }
    if (!playTimeOnly) savePending = false;
    WriteStateStream();
}

void Gameplay::WriteStateStream() {
    if (!initialised || !hud) return;
    uint8_t time[4];
    GameplayStateBlob::WritePlayTime(time, playTime);
    stateStream.assign(time, time + 4);

    uint8_t sceneIndex = 0;
    for (size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].get() == currentScene) {
            if (i > kMaxStateCount)
                WriteLog(
                    str::Format("Scene %s is scene %d: a saved state names only the first 256; the "
                                "first scene is saved as current",
                                currentScene->GetName().CStr(), int(i)));
            else
                sceneIndex = uint8_t(i);
        }
    stateStream.push_back(sceneIndex);
    uint8_t areaField = 0;
    if (currentScene && lastClickedArea) {
        const auto& areas = currentScene->GetAreas();
        for (size_t i = 0; i < areas.size() && i < kMaxStateCount; ++i)
            if (areas[i] == lastClickedArea) areaField = uint8_t(i + 1);
    }
    stateStream.push_back(areaField);

    hud->SaveState(stateStream);
    if (const auto conversations = GetConversationController()) conversations->SaveState(stateStream);
    for (const auto& inventory : inventoryList) inventory->SaveState(stateStream);
    for (const auto& scene : scenes) scene->SaveState(stateStream);
    if (!GameplayStateBlob::WriteStartedAnimations(stateStream, startedAnimationIndices,
                                                   startedAnimationLayers))
        WriteLog(
            "Saved state: started animations on layers with names longer than 255 bytes, or more than "
            "255 of them, are left out");
    if (!GameplayStateBlob::WriteName(stateStream, pendingConversation))
        WriteLog(
            str::Format("Saved state: the pending conversation's name (%d bytes) is too long and is left out",
                        int(pendingConversation.ByteLength())));
    if (!GameplayStateBlob::WriteName(stateStream, pendingEvent))
        WriteLog(str::Format("Saved state: the pending event's name (%d bytes) is too long and is left out",
                             int(pendingEvent.ByteLength())));
    gamePartOffset = stateStream.size();
    SaveGameState(stateStream);
}

bool Gameplay::CheckGameState(const uint8_t*, size_t size) {
    if (size == 0) return true;
    std::vector<uint8_t> own;
    SaveGameState(own);
    return !own.empty();
}

bool Gameplay::LoadState(const uint8_t* bytes, size_t size) {
    GameplayStateBlob blob;
    std::string problem;
    if (!hud) problem = "the window has no HUD";
    if (!hud || !blob.Read(bytes, size, ShapeOf(*this), problem)) {
        savedStateDropped = true;
        WriteLog(str::Format("Saved state of the location dropped (%d bytes): %s; the location starts fresh",
                             int(size), problem.c_str()));
        return false;
    }
    savedStateDropped = false;

    // 1-3: play time, the HUD's and the conversation controller's records.
    playTime = int32_t(blob.playTime);
    // The place was saved at a settled step, where the HUD takes presses:
    // it is on, as that step of the play that saved it left it, before its
    // record is laid over it.
    hud->SetEnabled(true);
    hud->LoadState(bytes + blob.hud.offset, blob.hud.size);
    if (const auto conversations = GetConversationController()) {
        conversations->LoadState(bytes + blob.conversation.offset, blob.conversation.size);
        // An info box saved open is open again: the HUD stays off until it
        // closes, and the scene's fade-in leaves the window in conversation.
        if (conversations->GetState() == ConversationController::kInfoBox) hud->SetEnabled(false);
    }

    // 4: every inventory object; those in the strip go to their home scene
    // or onto the HUD's waiting list.
    GameplayInventory* held = nullptr;
    for (size_t i = 0; i < inventoryList.size(); ++i) {
        GameplayInventory* inventory = inventoryList[i].get();
        inventory->LoadState(bytes + blob.inventory[i].offset, blob.inventory[i].size);
        const uint8_t flags = inventory->GetFlags();
        if (!(flags & GameplayInventory::kInHud)) continue;
        if (flags & GameplayInventory::kPlacedInScene) {
            if (GameplayScene* home = FindScene(inventory->GetHomeScene()))
                home->PlaceInventory(inventory, inventory->GetStripPosition(), false);
            else
                ReportError("Cannot add GameplayInventory to GameplayScene.", "gameplay", 2032, false);
        } else {
            hud->GetWaitingList().push_back(inventory);
        }
        if (flags & GameplayInventory::kHeld) held = inventory;
    }

    // 5: the object held when saved goes back onto the pointer where an
    // area can hold it. Otherwise it stays in the strip, no longer held: a
    // pause saves before it drops what the pointer carries, and taking the
    // object out of the strip here would lose it for good.
    if (held) {
        bool equipped = false;
        for (const auto& scene : scenes) {
            const auto& areas = scene->GetAreas();
            const auto it = std::find_if(areas.begin(), areas.end(),
                                         [&](GameplayArea* a) { return a->HasEventFor(held->GetName()); });
            if (it == areas.end()) continue;
            if ((*it)->CanHold(*held) && !(*it)->IsHoldingCorrectInventory()) {
                EquipInventory(held->GetName());
                equipped = true;
            } else {
                hud->AddNewInventory(false, nullptr);
            }
        }
        if (!equipped) held->SetFlags(uint8_t(held->GetFlags() & ~GameplayInventory::kHeld));
    }

    // 6: every scene's record, then what its areas hold.
    for (size_t i = 0; i < scenes.size(); ++i) {
        GameplayScene* scene = scenes[i].get();
        size_t used = 0;
        scene->LoadState(bytes + blob.scenes[i].offset, blob.scenes[i].size, used);
        for (GameplayArea* area : scene->GetAreas())
            if (!area->GetHeldInventoryName().IsEmpty())
                if (GameplayInventory* inventory = FindInventory(area->GetHeldInventoryName()))
                    area->Hold(*inventory);
    }

    // 7: the current scene (shown by the first update).
    SetCurrentScene(scenes.empty() ? nullptr : scenes[blob.sceneIndex].get());

    // 8: the started animations, at their end states, recorded again.
    startedAnimationIndices.clear();
    startedAnimationLayers.clear();
    for (const GameplayStateBlob::StartedAnimation& a : blob.started)
        ActivateAnimationOn(a.layer, FindAnimationByIndex(a.index));

    // 9-10: what was waiting, and the game's part.
    pendingConversation = blob.pendingConversation;
    SetPendingEvent(blob.pendingEvent, "the saved location");
    LoadGameState(bytes + blob.gamePart.offset, blob.gamePart.size);

    // 11-13: the strip at once, the last clicked area, the stream.
    hud->AddNewInventory(false, nullptr);
    const auto* areas = currentScene ? &currentScene->GetAreas() : nullptr;
    lastClickedArea = blob.lastClickedArea && areas && blob.lastClickedArea <= areas->size()
                          ? (*areas)[blob.lastClickedArea - 1]
                          : nullptr;
    SaveState(true);
    return true;
}

}  // namespace zvlib
