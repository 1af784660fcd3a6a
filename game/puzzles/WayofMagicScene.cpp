/*
 * Adds a start gate, a skip path and a cheat key to the base puzzle scene. The first Update that
 * finds the scene current with input allowed starts it and begins the skip timer. Until then
 * neither the skip check nor the cheat key can fire the completion event.
 */
#include "game/puzzles/WayofMagicScene.h"

namespace velmora {

WayofMagicScene::WayofMagicScene(const str& name, zvlib::GameplayFactory& factory,
                                 const VO50::TLuaTable& sceneTable, const VO50::TLuaTable& entityInfo,
                                 const VO50::TLuaTable* playlistTable, const VO50::TLuaTable* sceneInfo,
                                 VO50::TScript& script)
    : PuzzleScene(name, factory, sceneTable, entityInfo, playlistTable, sceneInfo, script) {}

WayofMagicScene::~WayofMagicScene() = default;

void WayofMagicScene::Update(uint32_t dtMs, bool isCurrent, bool inputAllowed) {
    PuzzleScene::Update(dtMs, isCurrent, inputAllowed);
    // The base update has already run, so this gate does not hold it back. The call that opens the
    // gate goes on to the skip check below.
    if (mNotStarted && isCurrent) {
        if (!inputAllowed) return;
        mNotStarted = false;
        BeginSkipTimer();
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

PuzzleScene::Press WayofMagicScene::TakePress(const TVec2&) {
    if (mHover) mPressed = true;
    return Press::Refused();
}

bool WayofMagicScene::OnMouseUp(const TVec2&) {
    mPressed = false;
    return false;
}

bool WayofMagicScene::OnKeyDown(int key, int) {
    if (mComplete || mNotStarted || !IsCheatKey(key)) return false;
    ReportPuzzleScreenExit();
    // Set before the event is fired, so a second key press or the next Update does not fire it
    // again.
    mComplete = true;
    ActivateGameplayEvent("wayofmagic_complete");
    return false;
}

}  // namespace velmora
