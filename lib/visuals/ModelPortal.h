#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "lib/visuals/ModelInfo.h"
#include "lib/visuals/TM_Transform3D.h"

namespace VO50 {
class TLuaTable;
}

namespace zvlib {

// A 3D model that plays a short move, turn and fade from its state 0 to its
// state 1 while the player points at its place in a scene. Its description
// table gives the model ("model", a ModelInfo table), "startalpha",
// "endalpha" and "timeanimation" (ms); its state script (a Lua file of its
// own) sets the global "modelinfo" = { states = { state00 = { position =
// {x, y, z}, rotation = {x, y, z} }, state01 = { ... } } }. A missing table
// is reported and quits the game. Main thread only.
class ModelPortal {
public:
    ModelPortal(const VO50::TLuaTable& table, const str& scriptName);
    ModelPortal(const ModelPortal&) = delete;
    ModelPortal& operator=(const ModelPortal&) = delete;

    // Runs the state script in a Lua state of its own, which is closed again.
    void LoadStates();
    // One step of animationTime ms (easing 3): move and turn from state 0 to
    // state 1, fade from the start to the end alpha; the portal is shown
    // until the step has finished, then hidden again.
    void StartAnimation();

    bool hidden = false;
    str scriptName;
    std::shared_ptr<ModelInfo> model;
    std::shared_ptr<TM_Transform3D> transform;  // over model; destroyed before it
    TVec3 state0Position{0.0f, 0.0f, 0.0f};
    TVec3 state1Position{0.0f, 0.0f, 0.0f};
    TVec3 state0Rotation{0.0f, 0.0f, 0.0f};
    TVec3 state1Rotation{0.0f, 0.0f, 0.0f};
    float startAlpha = 0.0f;
    float endAlpha = 0.0f;
    int32_t animationTime = 0;

private:
    static void OnAnimationFinished(void* owner, TM_Transform* target, int sequenceId);
};

// The portals of a location in the order added, and the one selected: it
// plays over and over while selected and is drawn over the scene.
class ModelPortalController {
public:
    // Builds a portal from the shared description and its state script.
    void AddPortal(const VO50::TLuaTable& table, const str& scriptName);
    // With no portal current: the first whose script name equals name
    // becomes current and hidden (none matching leaves none current). While
    // one is current this does nothing: ResetState comes first.
    void Select(const str& name);
    // Each update: starts the current portal's animation when it is hidden.
    void PlayCurrent();
    // After the window's drawing: the current portal's model unless it is
    // hidden, in a 3D block of its own when none is open.
    void DrawCurrent();
    // The current portal is shown again, its tweens removed, and none is current.
    void ResetState();

    const std::vector<std::shared_ptr<ModelPortal>>& GetPortals() const { return mPortals; }
    ModelPortal* GetCurrent() const { return mCurrent.get(); }

private:
    std::vector<std::shared_ptr<ModelPortal>> mPortals;
    std::shared_ptr<ModelPortal> mCurrent;
};

}  // namespace zvlib
