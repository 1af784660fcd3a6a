/*
 * Runs a solar system whose bodies are placed by completing scene areas. Update carries the puzzle
 * through its stages: it places and counts bodies, sets them all orbiting, reports the exit and
 * starts a countdown, at whose end the event fires. Draw only shows the matrices that Update left
 * in the models. The cheat keys change the same flags that Update reads.
 */
#include "game/puzzles/PlanetaryScene.h"

#include <algorithm>

#include "core/foundation/TPlatformEvent.h"
#include "core/render/TRenderer.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TScript.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/visuals/ModelInfo.h"

namespace velmora {

using namespace zvlib;
using VO50::TLuaTable;

PlanetaryScene::PlanetaryScene(const str& name, GameplayFactory& factory, const TLuaTable& sceneTable,
                               const TLuaTable& entityInfo, const TLuaTable* playlistTable,
                               const TLuaTable* sceneInfo, VO50::TScript& script)
    : PuzzleScene(name, factory, sceneTable, entityInfo, playlistTable, sceneInfo, script) {
    // Without a solar system the scene simply has no bodies.
    std::unique_ptr<TLuaTable> system(script.GetGlobalTable("solarsystem"));
    if (!system) return;
    for (int n = 0;; ++n) {
        std::unique_ptr<TLuaTable> entry(system->GetTable(str::Format("model_%d", n)));
        if (!entry) break;
        auto planet = std::make_shared<PlanetModel>(*entry);
        // A body without an area is kept but never counts. The two lists can then differ in
        // length, so an index into one does not fit the other and AreaOf matches by name.
        if (GameplayArea* area = FindArea(planet->GetName())) mAreas.push_back(area);
        mPlanets.push_back(planet);
    }
}

PlanetaryScene::~PlanetaryScene() = default;

PlanetModel* PlanetaryScene::GetPlanet(int n) const {
    return n >= 0 && size_t(n) < mPlanets.size() ? mPlanets[size_t(n)].get() : nullptr;
}

GameplayArea* PlanetaryScene::AreaOf(const PlanetModel& planet) const {
    for (GameplayArea* area : mAreas)
        if (area->GetName() == planet.GetName()) return area;
    return nullptr;
}

void PlanetaryScene::Update(uint32_t dtMs, bool isCurrent, bool inputAllowed) {
    PuzzleScene::Update(dtMs, isCurrent, inputAllowed);
    // The last orbit plays out whether the scene is shown or not.
    if (mComplete) {
        // The frame time is capped before the cast so that it cannot turn negative and lengthen
        // the wait. With 16 ms left, a frame of 40 ms gives -24, which becomes 0.
        mCountdown = std::max<int32_t>(0, mCountdown - int32_t(std::min<uint32_t>(dtMs, 0x7fffffff)));
        // The countdown is also 0 before the exit is reported, so mReported is what tells a
        // finished wait from one not yet begun.
        if (mCountdown == 0 && mReported && !mEventFired) {
            mEventFired = true;
            ActivateGameplayEvent("puzzlecomplete");
        }
    }
    if (!isCurrent || !inputAllowed) return;
    if (mNotStarted) {
        mNotStarted = false;
        BeginSkipTimer();
    }

    // A body whose area has just been completed is placed now and counts
    // from the next update on.
    int counted = 0;
    // The count starts afresh on each playable update. If the ninth area completes now, its body
    // is placed in this pass, the count stays at 8, and the next playable update reaches 9. The
    // matrix comes after the placing, so the spin starts at once.
    for (const auto& planet : mPlanets) {
        GameplayArea* area = AreaOf(*planet);
        if (area && area->HasFlag(GameplayEntity::kComplete)) {
            if (planet->placed)
                ++counted;
            else
                planet->placed = true;
        }
        planet->UpdateMatrix(dtMs);
    }
    mCounted = counted;

    if (!mComplete && (counted >= kNeededPlanets || mSkipPressed)) {
        for (const auto& planet : mPlanets) planet->orbiting = true;
        mComplete = true;
    }
    // Completion by count, skip or cheat key meets here. Setting mReported along with the
    // countdown keeps this from running again when the countdown returns to 0.
    if (mComplete && mCountdown == 0 && !mReported) {
        ReportPuzzleScreenExit();
        mCountdown = kCompletionDelay;
        mReported = true;
        EndSkipTimer();
    }
}

void PlanetaryScene::Draw(const VO50::TDrawSpec& spec) {
    GameplayScene::Draw(spec);
    VO50::TRenderer* renderer = VO50::TRenderer::Peek();
    if (!renderer || mPlanets.empty()) return;
    // The bodies need 3D mode, so 2D drawing is closed first and opened again afterwards, even
    // when Begin3d fails, for whatever is drawn next.
    const bool was2d = renderer->IsIn2d();
    if (was2d) renderer->End2d();
    if (renderer->Begin3d()) {
        // Every body is drawn, placed or not: placing only starts its spin.
        for (const auto& planet : mPlanets) planet->GetModel().Apply();
        renderer->End3d();
    }
    if (was2d) renderer->Begin2d();
}

PuzzleScene::Press PlanetaryScene::TakePress(const TVec2&) {
    if (!mNotStarted && mHover) mPressed = true;
    // The clicks go to the scene's areas through the play screen.
    return Press::Refused();
}

bool PlanetaryScene::OnMouseUp(const TVec2&) {
    mPressed = false;
    return false;
}

bool PlanetaryScene::OnKeyDown(int key, int modifiers) {
    if (mComplete || mNotStarted || !IsCheatMode()) return false;
    if (key == VO50::kKeyPageUp) {
        // Only the flag is set here; the next playable Update reports the exit and starts the
        // countdown.
        mComplete = true;
        return true;
    }
    // F1 gives 1 and F10 gives 10, so body 0 has no key. A body unplaced with shift is placed
    // again by the next playable Update if its area is complete.
    const int n = key - VO50::kKeyF1 + 1;
    if (n >= 1 && n <= 10)
        if (PlanetModel* planet = GetPlanet(n)) {
            if (modifiers & VO50::kModShift)
                planet->placed = !planet->placed;
            else
                planet->orbiting = !planet->orbiting;
        }
    return false;
}

const str& PlanetaryScene::GetCursorName() const {
    return mCountdown > 0 ? mCursorBusy : DefaultCursor();
}

}  // namespace velmora
