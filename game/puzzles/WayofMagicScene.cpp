#include "game/puzzles/WayofMagicScene.h"

#include "lib/adventure/GameplayArea.h"

namespace velmora {

WayofMagicScene::WayofMagicScene(const str& name, zvlib::GameplayFactory& factory,
                                 const VO50::TLuaTable& sceneTable, const VO50::TLuaTable& entityInfo,
                                 const VO50::TLuaTable* playlistTable, const VO50::TLuaTable* sceneInfo,
                                 VO50::TScript& script)
    : PuzzleScene(name, factory, sceneTable, entityInfo, playlistTable, sceneInfo, script) {}

WayofMagicScene::~WayofMagicScene() = default;

bool WayofMagicScene::IsLaid() const {
    // As the play window tells a group done: each area complete or holding
    // what it wants.
    bool any = false;
    for (const zvlib::GameplayArea* area : mAreas) {
        if (area->GetGroupId().IsEmpty()) continue;
        if (!area->HasFlag(zvlib::GameplayEntity::kComplete) && !area->IsHoldingCorrectInventory())
            return false;
        any = true;
    }
    return any;
}

void WayofMagicScene::Update(uint32_t dtMs, bool isCurrent, bool inputAllowed) {
    PuzzleScene::Update(dtMs, isCurrent, inputAllowed);
    // Laid by the player, the place's own events light the way, its lines
    // holding the play window meanwhile: nothing is left to skip.
    if (!mComplete && IsLaid()) {
        mComplete = true;
        EndSkipTimer();
    }
    if (mNotStarted && isCurrent) {
        if (!inputAllowed) return;
        mNotStarted = false;
        if (!mComplete) BeginSkipTimer();
    }
    if (!inputAllowed || mComplete || !isCurrent || mNotStarted) return;
    mHover = false;
    // The skip button does not complete the scene: its event's script is
    // expected to move the player on, and is asked again until it does.
    if (mSkipPressed) {
        ActivateGameplayEvent("wayofmagic_complete");
        EndSkipTimer();
    }
}

bool WayofMagicScene::OnMouseDown(const TVec2&) {
    if (mHover) mPressed = true;
    return false;
}

bool WayofMagicScene::OnMouseUp(const TVec2&) {
    mPressed = false;
    return false;
}

bool WayofMagicScene::OnKeyDown(int key, int) {
    if (mComplete || mNotStarted || !IsCheatKey(key)) return false;
    ReportPuzzleScreenExit();
    mComplete = true;
    ActivateGameplayEvent("wayofmagic_complete");
    return false;
}

}  // namespace velmora
