/*
 * Plays a looping 3D animation for the one portal that is selected. The hidden flag drives the
 * loop: Select sets it, PlayCurrent sees it and starts a step, StartAnimation clears it so that
 * the model is drawn, and the finish callback sets it again for the next PlayCurrent. The
 * transform manager changes the portal's ModelInfo through its transform, and DrawCurrent draws
 * that ModelInfo. ResetState ends the loop and has to come before another Select can take effect.
 */
#include "lib/visuals/ModelPortal.h"

#include <algorithm>

#include "core/render/TRenderer.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TScript.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TransformManager.h"

namespace zvlib {

using VO50::TLuaTable;

namespace {

void ReadState(const TLuaTable& state, TVec3& position, TVec3& rotation) {
    // Both outputs are always overwritten: a key without a table gives the zero vector, not the
    // previous value.
    position = ReadLuaVec3(state, "position", TVec3(0.0f, 0.0f, 0.0f));
    rotation = ReadLuaVec3(state, "rotation", TVec3(0.0f, 0.0f, 0.0f));
}

}  // namespace

ModelPortal::ModelPortal(const TLuaTable& table, const str& name) : scriptName(name) {
    startAlpha = float(table.GetNumber("startalpha", 0.0));
    endAlpha = float(table.GetNumber("endalpha", 0.0));
    animationTime = TruncateWithin2e9(table.GetNumber("timeanimation", 0.0));

    std::unique_ptr<TLuaTable> description(table.GetTable("model"));
    if (!description) {
        // Returning here leaves model and transform null, which StartAnimation and DrawCurrent
        // check for; the state script is not run either.
        ReportError("No model table for ModelPortal!", __FILE__, __LINE__, true);
        return;
    }
    model = ModelInfo::FromTable(*description);
    transform = std::make_shared<TM_Transform3D>(model.get());
    LoadStates();
}

void ModelPortal::LoadStates() {
    // The script's name is handed over as a file name, never as Lua text: a
    // quote or a bracket in it cannot turn into code.
    VO50::TScript script;
    if (!script.GetOwnState() || !script.RunScript(scriptName)) {
        ReportError("Cannot run script!", __FILE__, __LINE__, true);
        return;
    }
    // The table handles are declared after the script, so they are destroyed before it and do not
    // outlive the Lua state they refer to.
    std::unique_ptr<TLuaTable> info(script.GetGlobalTable("modelinfo"));
    if (!info) {
        ReportError("Cannot find modalinfo table!", __FILE__, __LINE__, true);
        return;
    }
    std::unique_ptr<TLuaTable> states(info->GetTable("states"));
    if (!states) {
        ReportError("No states table for ModelPortal!", __FILE__, __LINE__, true);
        return;
    }
    std::unique_ptr<TLuaTable> state0(states->GetTable("state00"));
    if (!state0) {
        ReportError("No state00 table for ModelPortal", __FILE__, __LINE__, true);
        return;
    }
    // State 0 is stored before state 1 is looked up, so a missing state01 leaves state 0 loaded
    // and state 1 at its zero defaults.
    ReadState(*state0, state0Position, state0Rotation);
    std::unique_ptr<TLuaTable> state1(states->GetTable("state01"));
    if (!state1) {
        ReportError("No state01 table for ModelPortal", __FILE__, __LINE__, true);
        return;
    }
    ReadState(*state1, state1Position, state1Rotation);
}

void ModelPortal::StartAnimation() {
    TransformManager* manager = TransformManager::Instance();
    if (!transform || !manager) return;
    // A negative time would wrap round to weeks as an unsigned duration.
    const uint32_t ms = uint32_t(std::max(animationTime, 0));
    auto* step = new TM_Step();
    // The target value comes before the starting value in these calls, so state 1 ahead of state 0
    // plays from 0 to 1; the alphas follow the same order.
    step->Add(new TM_Move(ms, true, state1Position, state0Position));
    step->Add(new TM_Rotate(ms, true, state1Rotation, state0Rotation));
    step->Add(new TM_Alpha(ms, 0, endAlpha, startAlpha, 3));
    hidden = false;
    // The callback holds this portal as a plain pointer, so the portal must stay alive until the
    // step finishes or its target is removed from the manager.
    manager->Add(transform.get(), step, new TM_CallBack{this, &ModelPortal::OnAnimationFinished});
}

void ModelPortal::OnAnimationFinished(void* owner, TM_Transform*, int) {
    static_cast<ModelPortal*>(owner)->hidden = true;
}

void ModelPortalController::AddPortal(const TLuaTable& table, const str& scriptName) {
    mPortals.push_back(std::make_shared<ModelPortal>(table, scriptName));
}

void ModelPortalController::Select(const str& name) {
    if (mCurrent) return;
    for (const std::shared_ptr<ModelPortal>& portal : mPortals) {
        if (portal->scriptName == name) {
            mCurrent = portal;
            // A new or reset portal has hidden false, and PlayCurrent starts only a hidden one, so
            // without this the animation would never begin.
            mCurrent->hidden = true;
            return;
        }
    }
}

void ModelPortalController::PlayCurrent() {
    if (mCurrent && mCurrent->hidden) mCurrent->StartAnimation();
}

void ModelPortalController::DrawCurrent() {
    if (!mCurrent) return;
    VO50::TRenderer* renderer = VO50::TRenderer::Instance();
    bool began = false;
    if (!renderer->IsIn3d()) {
        // Refused (inside a 2D block, or outside a frame): the renderer has
        // logged why, and a model drawn now would miss its 3D states.
        if (!renderer->Begin3d()) return;
        began = true;
    }
    if (!mCurrent->hidden && mCurrent->model) mCurrent->model->Apply();
    // A 3D block that the caller had already opened is left open for the caller to end.
    if (began) renderer->End3d();
}

void ModelPortalController::ResetState() {
    if (!mCurrent) return;
    mCurrent->hidden = false;
    // The tweens are removed while mCurrent still gives access to the transform. The portal itself
    // stays in mPortals and can be selected again.
    if (TransformManager* manager = TransformManager::Instance())
        if (mCurrent->transform) manager->RemoveTarget(mCurrent->transform.get());
    mCurrent.reset();
}

}  // namespace zvlib
