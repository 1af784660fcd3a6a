/*
 * Gives a particle script its native functions. A call from Lua reaches a method of the host bound
 * to that state; it reads its arguments from the Lua stack, finds the running system through
 * Current, forwards to it and returns how many results it left on the stack. The host's current
 * pointer is the shared state here and has to be set before script code runs. The random functions
 * and the member reader work without a system.
 */
#include "core/particles/ParticleScriptFunctions.h"

#include <cmath>
#include <cstring>

#include "core/foundation/TMersenneTwister.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/script/lua/LuaBinding.h"
#include "core/script/lua/LuaUtil.h"

namespace VO50 {

namespace {

// Anything that is neither a number nor a numeric string reads as 0, which is what lua_tonumber
// answers for it.
float Number(lua_State* L, int i) {
    return float(lua_tonumber(L, i));
}

int Integer(lua_State* L, int i) {
    return LuaBinding::Arg<int>::Get(L, i);
}

// The system the call acts on; a Lua error when none runs (a shared state
// whose last system went).
TLuaParticleSystem& Current(lua_State* L, TParticleScriptHost& host) {
    // luaL_error does not return, so the dereference below is reached only with a system.
    if (!host.current) luaL_error(L, "no particle system is running this script");
    return *host.current;
}

// Argument 1 is the option's name and the numbers follow from argument 2. Slots past the given
// count stay 0: with two values 3 and 4 the system gets 3, 4, 0, 0.
int SetOption(lua_State* L, TParticleScriptHost& host, int values) {
    TLuaParticleSystem& system = Current(L, host);
    float v[4] = {0, 0, 0, 0};
    for (int i = 0; i < values; ++i) v[i] = Number(L, 2 + i);
    system.SetRendererOption(ToStr(L, 1), v[0], v[1], v[2], v[3]);
    return 0;
}

int RandomRange(lua_State* L) {
    const double low = lua_tonumber(L, 1), high = lua_tonumber(L, 2);
    TMersenneTwister* random = TLuaParticleSystem::GetRandom();
    const double u = random ? random->NextDouble() : 0.0;
    // The + 1 makes high reachable: for 1 to 6, u = 0.5 gives 1 + trunc(3.0) = 4 and u = 0.99
    // gives 1 + trunc(5.94) = 6. Without a generator u is 0 and the answer is low.
    lua_pushnumber(L, low + std::trunc(u * (high - low + 1.0)));
    return 1;
}

int RandomFloat(lua_State* L) {
    TMersenneTwister* random = TLuaParticleSystem::GetRandom();
    lua_pushnumber(L, random ? random->NextFloat() : 0.0f);
    return 1;
}

}  // namespace

bool ReadParticleMember(lua_State* L, int index, uint32_t* payload) {
    // A light userdata has another type code and is refused here; the length check keeps the copy
    // inside the block.
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) < sizeof(uint32_t)) return false;
    std::memcpy(payload, lua_touserdata(L, index), sizeof(uint32_t));
    return true;
}

int TParticleScriptHost::SetRendererOption1(lua_State* L) {
    return SetOption(L, *this, 1);
}
int TParticleScriptHost::SetRendererOption2(lua_State* L) {
    return SetOption(L, *this, 2);
}
int TParticleScriptHost::SetRendererOption3(lua_State* L) {
    return SetOption(L, *this, 3);
}
int TParticleScriptHost::SetRendererOption4(lua_State* L) {
    return SetOption(L, *this, 4);
}

int TParticleScriptHost::SetNumParticles(lua_State* L) {
    Current(L, *this).SetNumParticles(Integer(L, 1));
    return 0;
}

int TParticleScriptHost::SetTexture(lua_State* L) {
    Current(L, *this).SetTexture(ToStr(L, 1));
    return 0;
}

int TParticleScriptHost::CreateParticles(lua_State* L) {
    Current(L, *this).CreateParticles(Number(L, 1));
    return 0;
}

int TParticleScriptHost::Allocate(lua_State* L) {
    return Current(L, *this).Allocate(L);
}

int TParticleScriptHost::CompileParam(lua_State* L) {
    return Current(L, *this).CompileParam(L);
}

int TParticleScriptHost::GetParticleMemberParts(lua_State* L) {
    uint32_t payload = 0;
    if (!ReadParticleMember(L, 1, &payload)) return 0;
    // The cast brings the sign back: payload 0x0001FFFF yields index -1 and size 1. A value that
    // is no member returns no results at all.
    lua_pushnumber(L, int16_t(payload & 0xFFFFu));
    lua_pushnumber(L, uint16_t(payload >> 16));
    return 2;
}

int TParticleScriptHost::GetParticleCount(lua_State* L) {
    lua_pushnumber(L, Current(L, *this).GetParticleCount());
    return 1;
}

int TParticleScriptHost::AccumulateInitStream(lua_State* L) {
    Current(L, *this).AccumulateInitStream();
    return 0;
}

int TParticleScriptHost::AccumulateAnimStream(lua_State* L) {
    Current(L, *this).AccumulateAnimStream();
    return 0;
}

int TParticleScriptHost::Done(lua_State* L) {
    Current(L, *this).Done();
    return 0;
}

void RegisterParticleRandomFunctions(lua_State* L) {
    LuaBinding::RegisterRaw(L, "RandomRange", &RandomRange);
    LuaBinding::RegisterRaw(L, "RandomFloat", &RandomFloat);
}

void RegisterParticleSystemFunctions(lua_State* L, TParticleScriptHost* host) {
    using H = TParticleScriptHost;
    static const struct {
        const char* name;
        int (H::*function)(lua_State*);
    } kFunctions[] = {
        {"SetRendererOption1", &H::SetRendererOption1},
        {"SetRendererOption2", &H::SetRendererOption2},
        {"SetRendererOption3", &H::SetRendererOption3},
        {"SetRendererOption4", &H::SetRendererOption4},
        {"SetNumParticles", &H::SetNumParticles},
        {"_SetTexture", &H::SetTexture},
        {"CreateParticles", &H::CreateParticles},
        {"Allocate", &H::Allocate},
        {"CompileParam", &H::CompileParam},
        {"GetParticleMemberParts", &H::GetParticleMemberParts},
        {"GetParticleCount", &H::GetParticleCount},
        {"AccumulateInitStream", &H::AccumulateInitStream},
        {"AccumulateAnimStream", &H::AccumulateAnimStream},
        {"Done", &H::Done},
    };
    for (const auto& f : kFunctions) LuaBinding::RegisterRaw(L, f.name, host, f.function);
}

}  // namespace VO50
