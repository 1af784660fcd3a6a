// The Lua functions of the text scroll: globals of the window script bound
// to the scroll that was made last.
#include "core/script/lua/LuaBinding.h"
#include "game/screens/ZVTextScroll.h"
#include "lib/frame/LuaGlobals.h"

namespace velmora {

using VO50::LuaBinding;

const char* const kTextScrollFunctions[3] = {"PauseTextScroll", "ResumeTextScroll", "RestartTextScroll"};

void RegisterTextScrollFunctions(ZVTextScroll* scroll) {
    lua_State* L = zvlib::WindowScriptState();
    if (!L) return;
    LuaBinding::Register(L, "PauseTextScroll", scroll, &ZVTextScroll::PauseTextScroll);
    LuaBinding::Register(L, "ResumeTextScroll", scroll, &ZVTextScroll::ResumeTextScroll);
    LuaBinding::Register(L, "RestartTextScroll", scroll, &ZVTextScroll::RestartTextScroll);
}

void ClearTextScrollFunctions(ZVTextScroll* scroll) {
    lua_State* L = zvlib::WindowScriptState();
    for (const char* name : kTextScrollFunctions) zvlib::ClearBindingOf(L, name, scroll);
}

}  // namespace velmora
