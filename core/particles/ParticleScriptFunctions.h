#pragma once

#include <cstdint>

#include "core/script/lua/Lua.h"

namespace VO50 {

class TLuaParticleSystem;

// The particle system a Lua state's native functions act on. One host per
// state: a system's own, or the one of the shared state. The system sets
// `current` whenever it runs Lua and clears it when it is deleted, so a
// function called later reaches a live system or none.
struct TParticleScriptHost {
    TLuaParticleSystem* current = nullptr;

    int SetRendererOption1(lua_State* L);
    int SetRendererOption2(lua_State* L);
    int SetRendererOption3(lua_State* L);
    int SetRendererOption4(lua_State* L);
    int SetNumParticles(lua_State* L);
    int SetTexture(lua_State* L);
    int CreateParticles(lua_State* L);
    int Allocate(lua_State* L);
    int CompileParam(lua_State* L);
    int GetParticleMemberParts(lua_State* L);
    int GetParticleCount(lua_State* L);
    int AccumulateInitStream(lua_State* L);
    int AccumulateAnimStream(lua_State* L);
    int Done(lua_State* L);
};

// "RandomRange" and "RandomFloat", drawn from the particle generator.
void RegisterParticleRandomFunctions(lua_State* L);
// The system's functions, in their order, bound to the host.
void RegisterParticleSystemFunctions(lua_State* L, TParticleScriptHost* host);

// The member payload of a Lua value: a full userdata of at least four
// bytes (low 16 bits the signed index, high 16 bits the size). False for
// anything else.
bool ReadParticleMember(lua_State* L, int index, uint32_t* payload);

}  // namespace VO50
