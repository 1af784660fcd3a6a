// Particle scripts come with the content: any text must compile into streams
// that spawn, animate and draw (into nothing) without touching memory
// outside the records and the value stack. A Lua instruction budget keeps
// endless script loops out of the run.
#include <cstdint>
#include <string>

#include "core/particles/TLuaParticleSystem.h"
#include "core/script/lua/TScript.h"

using namespace VO50;

namespace {

void Budget(lua_State* L, lua_Debug*) {
    luaL_error(L, "instruction budget used up");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TLuaParticleSystem::SetRandomSeed(1u);
    TLuaParticleSystem system;
    if (lua_State* L = system.GetScript() ? system.GetScript()->GetOwnState() : nullptr)
        lua_sethook(L, &Budget, LUA_MASKCOUNT, 200000);
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Text only: a name with ".lua" would be looked up as a file.
    if (text.find(".lua") != std::string::npos) return 0;
    system.LoadScript(str::FromBytes(text.data(), int(text.size())));
    system.CreateParticles(8);
    for (int i = 0; i < 4; ++i) system.Update(16);
    return 0;
}
