/*
 * Runs a scripted particle effect as an entity of a scene. The constructor registers the creators
 * and number vectors named in the Lua table and then builds the system. Activate and Deactivate
 * switch the kActive flag and the script number "gActive" together. Update passes the parent
 * layer's position to the system, advances it and can end the effect, after which Activate builds
 * it anew.
 */
#include "lib/adventure/GameplayParticle.h"

#include "core/foundation/Log.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/script/lua/LuaUtil.h"
#include "lib/adventure/AdventureTables.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/visuals/ParticleNodes.h"
#include "lib/visuals/ParticleSystem.h"

namespace zvlib {

using VO50::TLuaObjectWrapper;
using VO50::TLuaTable;

GameplayParticle::GameplayParticle(const TLuaTable& table) : GameplayEntity(table, kParticleKind) {
    mEndWithNoParticles = table.GetBool("endwithnoparticles", false);
    mSystem = std::make_shared<ParticleSystem>(table.GetString("script", str()), nullptr, false);
    mParentLayerName = table.GetString("parentlayer", str());
    if (std::unique_ptr<TLuaTable> functions{table.GetTable("functions")}) {
        ForEachEntry(*functions, [&](TLuaObjectWrapper&, TLuaObjectWrapper& value) {
            lua_State* L = value.GetState();
            value.Push();
            const str name = VO50::ToStr(L, -1);
            lua_pop(L, 1);
            if (name == str("fSin"))
                mSystem->Creators()["fSin"] = &ParticleSin::Create;
            else if (name == str("fNormalize"))
                mSystem->Creators()["fNormalize"] = &ParticleNormalize::Create;
            else if (name == str("fRandom"))
                mSystem->Creators()["fRandom"] = &ParticleRandom::Create;
        });
    }
    if (std::unique_ptr<TLuaTable> data{table.GetTable("data")}) {
        ForEachEntry(*data, [&](TLuaObjectWrapper& key, TLuaObjectWrapper& value) {
            lua_State* L = value.GetState();
            key.Push();
            const bool named = lua_type(L, -1) == LUA_TSTRING;
            const str name = VO50::ToStr(L, -1);
            lua_pop(L, 1);
            value.Push();
            // A key counts as a name only if its Lua type is string, so a numeric key such as 1 is
            // refused even though the log line can print it.
            if (!named || !lua_istable(L, -1)) {
                lua_pop(L, 1);
                VO50::WriteLog(str::Format("GameplayParticle %s: data entry '%s' is not a name with numbers",
                                           mName.CStr(), name.CStr()));
                return;
            }
            TLuaTable numbers(L);
            const int count = numbers.Length();
            if (!mSystem->AddVector(name, count)) return;
            // Lua counts from 1 and the vector from 0: {3, 5} puts 3 in component 0 and 5 in
            // component 1.
            for (int i = 1; i <= count; ++i)
                mSystem->SetVectorComponent(name, i - 1, float(numbers.GetNumberAt(i, 0.0)));
        });
    }
    // Added even without a parent layer, and before Build like the vectors above; Update later
    // writes both components by this name.
    mSystem->AddVector("dParentOffset", 2);
    mSystem->Build(true);
    if (table.GetBool("startactive", false)) {
        GameplayParticle::Activate(false, nullptr);
        mFlags |= kEnabled;
    } else {
        mSystem->SetScriptNumber("gActive", 0.0);
        mFlags &= uint8_t(~kActive);
        mFlags |= kEnabled;
    }
}

GameplayParticle::~GameplayParticle() = default;

// gActive is set after a possible rebuild, so that it applies to the system that will run.
// Clearing mStarted makes the end test in Update wait for particles of the new run.
void GameplayParticle::Activate(bool, const GameplayCallback* cb) {
    if (mSystem->GetSystem() && mSystem->GetSystem()->IsDone()) {
        mSystem->Build(true);
        Enable(true, nullptr);
    }
    mSystem->SetScriptNumber("gActive", 1.0);
    mFlags |= kActive;
    mStarted = false;
    RememberIfSet(cb);
}

void GameplayParticle::Deactivate(bool, const GameplayCallback* cb) {
    mSystem->SetScriptNumber("gActive", 0.0);
    mFlags &= uint8_t(~kActive);
    RememberIfSet(cb);
}

// Leaves the effect built and enabled but inactive; it needs another Activate to emit.
void GameplayParticle::Rebuild() {
    Deactivate(false, nullptr);
    mSystem->Build(true);
    Enable(true, nullptr);
}

void GameplayParticle::Update(uint32_t dtMs) {
    if (HasFlag(kActive)) {
        if (mParent) {
            const TDrawSpec w = mParent->GetWorldTransform();
            mSystem->SetVectorComponent("dParentOffset", 0, w.matrix.m[2][0]);
            mSystem->SetVectorComponent("dParentOffset", 1, w.matrix.m[2][1]);
        }
        const std::shared_ptr<VO50::TLuaParticleSystem> system = mSystem->GetSystem();
        // Clamped so that the cast to int cannot turn a huge step negative: 0x80000000 becomes
        // 0x7fffffff.
        if (system) system->Update(int(std::min<uint32_t>(dtMs, 0x7fffffff)));
        const int n = system ? system->GetParticleCount() : 0;
        // A fresh run has no particles yet, so a count of 0 ends it only after some were seen: the
        // counts 0, 0, 5, 2, 0 end it at the last 0, not at the first.
        if (!mStarted && n > 0) mStarted = true;
        if (mStarted && mEndWithNoParticles && n == 0) {
            if (system) system->Done();
            mFlags &= uint8_t(~kActive);
            Disable(false, nullptr);
        }
    }
    RunDeferred();
}

void GameplayParticle::Draw(const TDrawSpec& parentSpec) {
    if (!HasFlag(kActive) || !HasFlag(kEnabled)) return;
    if (const std::shared_ptr<VO50::TLuaParticleSystem> system = mSystem->GetSystem()) {
        TDrawSpec spec;
        spec.matrix = parentSpec.matrix;
        system->Draw(spec);
    }
}

}  // namespace zvlib
