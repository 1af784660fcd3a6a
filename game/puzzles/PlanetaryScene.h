#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/puzzles/PlanetModel.h"
#include "game/puzzles/PuzzleScene.h"

namespace zvlib {
class GameplayArea;
}

namespace velmora {

// The planetary puzzle (scene kind "planetaryscene", description: the
// table "solarsystem" of "scripts/minigames/<scene name>.lua", entries
// "model_0", "model_1", ... up to the first gap). A solar system drawn in
// 3D over the scene: each body's area of the same name, once complete,
// places the body (it starts to spin) and from the next update on counts
// it. With more than 8 counted (or the skip) every body orbits the sun;
// 10 s after the exit report "puzzlecomplete" fires, once, whether the
// scene is shown or not. In cheat mode PageUp completes, and F1 .. F10 pick
// body 1 .. 10 (shift: placed, else orbiting). Saves nothing of its own.
class PlanetaryScene : public PuzzleScene {
public:
    // The event it fires when solved, which the location must define.
    void GetOwnEvents(std::vector<OwnEvent>& out) const override {
        out.push_back({str("puzzlecomplete"), str("the completion event of its planetaryscene")});
    }
    static constexpr int32_t kCompletionDelay = 10000;
    static constexpr int kNeededPlanets = 9;

    PlanetaryScene(const str& name, zvlib::GameplayFactory& factory, const VO50::TLuaTable& sceneTable,
                   const VO50::TLuaTable& entityInfo, const VO50::TLuaTable* playlistTable,
                   const VO50::TLuaTable* sceneInfo, VO50::TScript& script);
    ~PlanetaryScene() override;

    void Update(uint32_t dtMs, bool isCurrent, bool inputAllowed) override;
    void Draw(const VO50::TDrawSpec& spec) override;
    bool OnMouseUp(const TVec2& point) override;
    bool OnKeyDown(int key, int modifiers) override;
    const str& GetCursorName() const override;

    bool IsStarted() const { return !mNotStarted; }
    bool IsReported() const { return mReported; }
    bool IsEventFired() const { return mEventFired; }
    int32_t GetCountdown() const { return mCountdown; }
    // The bodies counted in place at the last playable update.
    int GetCountedPlanets() const { return mCounted; }
    const std::vector<std::shared_ptr<PlanetModel>>& GetPlanets() const { return mPlanets; }
    // The body read from "model_<n>"; null when there is none.
    PlanetModel* GetPlanet(int n) const;
    const std::vector<zvlib::GameplayArea*>& GetPlanetAreas() const { return mAreas; }

protected:
    // The clicks are the play screen's (the plaques are areas).
    Press TakePress(const TVec2& point) override;

private:
    zvlib::GameplayArea* AreaOf(const PlanetModel& planet) const;

    bool mNotStarted = true;
    bool mReported = false;
    bool mEventFired = false;
    int32_t mCountdown = 0;
    int mCounted = 0;
    std::vector<std::shared_ptr<PlanetModel>> mPlanets;
    std::vector<zvlib::GameplayArea*> mAreas;
};

}  // namespace velmora
