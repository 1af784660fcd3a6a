/*
 * Turns a window's style table into a running particle effect. PostChildrenInit reads the script
 * and function names, ReadData adds the data vectors, and then the effect is built and run ahead.
 * After that Update advances it by the frame delta and Draw renders it. Without a style no effect
 * is made, and both then leave the particles alone.
 */
#include "lib/visuals/ParticleSystemWindow.h"

#include "core/foundation/Log.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TDrawSpec.h"
#include "core/script/lua/LuaUtil.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowRenderer.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/frame/DeltaTime.h"
#include "lib/visuals/ParticleNodes.h"
#include "lib/visuals/ParticleSystem.h"

namespace zvlib {

using namespace VO50;

ParticleSystemWindow::ParticleSystemWindow() = default;

ParticleSystemWindow::~ParticleSystemWindow() {
    mSystem.reset();
}

// Besides making the window, the address of this function serves as the class id that Identity
// returns.
TWindow* ParticleSystemWindow::Create() {
    return new ParticleSystemWindow();
}

void ParticleSystemWindow::PostChildrenInit(TWindowStyle* style) {
    if (style) {
        std::unique_ptr<TLuaTable> functions(style->GetTable("functions"));
        const int ahead = style->GetInt("initialstarttime", 0);
        const str script = style->GetString("script", str());
        mSystem = std::make_shared<ParticleSystem>(script, nullptr, false);
        if (functions) {
            TLuaObjectWrapper* key = nullptr;
            while (TLuaObjectWrapper* value = functions->Next(&key)) {
                lua_State* L = value->GetState();
                // The value is pushed just to read its text and popped again, so the Lua stack
                // stays level through the loop.
                value->Push();
                const str name = ToStr(L, -1);
                lua_pop(L, 1);
                delete value;
                if (name == "fSin")
                    mSystem->Creators()["fSin"] = &ParticleSin::Create;
                else if (name == "fNormalize")
                    mSystem->Creators()["fNormalize"] = &ParticleNormalize::Create;
                else if (name == "fRandom")
                    mSystem->Creators()["fRandom"] = &ParticleRandom::Create;
            }
            // The key is passed back into Next on each round, so it is freed once, after the loop;
            // the values are freed inside it.
            delete key;
        }
        // The vectors must exist before Build, which registers them ahead of running the script.
        ReadData(*style);
        mSystem->Build(true);
        // A negative start time counts as 0.
        if (const std::shared_ptr<TLuaParticleSystem>& system = mSystem->GetSystem())
            system->Update(ahead > 0 ? ahead : 0);
    }
    TWindow::PostChildrenInit(style);
}

void ParticleSystemWindow::ReadData(TWindowStyle& style) {
    std::unique_ptr<TLuaTable> data(style.GetTable("data"));
    if (!data) return;
    TLuaObjectWrapper* key = nullptr;
    while (TLuaObjectWrapper* value = data->Next(&key)) {
        // Frees the value on the early continues as well as at the end of the round.
        std::unique_ptr<TLuaObjectWrapper> held(value);
        lua_State* L = key->GetState();
        key->Push();
        const bool named = lua_type(L, -1) == LUA_TSTRING;
        const str name = ToStr(L, -1);
        lua_pop(L, 1);
        value->Push();
        if (!named || !lua_istable(L, -1)) {
            lua_pop(L, 1);
            WriteLog(str::Format("ParticleWindow %s: data entry '%s' is not a name with a table of numbers",
                                 GetName().CStr(), name.CStr()));
            continue;
        }
        const int count = int(lua_objlen(L, -1));
        TLuaTable numbers(L);
        // The table's length becomes the component count. AddVector refuses and logs an empty
        // table or one of more than 4 entries, and the entry is skipped.
        if (!mSystem->AddVector(name, count)) continue;
        // Lua counts from 1 and components from 0: {0.5, 2} sets component 0 to 0.5 and component
        // 1 to 2. An entry that GetNumberAt cannot supply falls back to 0.
        for (int i = 1; i <= count; ++i)
            mSystem->SetVectorComponent(name, i - 1, float(numbers.GetNumberAt(i, 0.0)));
    }
    delete key;
}

bool ParticleSystemWindow::Update() {
    if (!mSystem || !mSystem->GetSystem()) return true;
    const DeltaTime* clock = DeltaTime::Instance();
    mSystem->GetSystem()->Update(clock ? clock->delta : 0);
    return true;
}

void ParticleSystemWindow::Draw() {
    TWindowManager* manager = TWindowManager::Instance();
    TWindowRenderer* renderer = manager ? manager->GetRenderer() : nullptr;
    // End2d is called only if this Begin2d succeeded; the particles are drawn in either case.
    const bool began = renderer && renderer->Begin2d();
    if (mSystem && mSystem->GetSystem())
        mSystem->GetSystem()->Draw(TDrawSpec(TVec2(0.0f, 0.0f), 1.0f, 1.0f, 0));
    if (began) renderer->End2d();
}

}  // namespace zvlib
