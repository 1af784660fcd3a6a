/*
 * Binds the two page-turning methods of a goals tab to Lua globals in the window script's state,
 * and later clears them for that same tab; without a script state both functions do nothing.
 */
#include "core/script/lua/LuaBinding.h"
#include "game/journal/JournalGoalsTab.h"
#include "lib/frame/LuaGlobals.h"

namespace velmora {

void RegisterGoalsTabFunctions(JournalGoalsTab* tab) {
    lua_State* L = zvlib::WindowScriptState();
    if (!L) return;
    VO50::LuaBinding::Register(L, "GoalsTabLeftArrow", tab, &JournalGoalsTab::LeftArrow);
    VO50::LuaBinding::Register(L, "GoalsTabRightArrow", tab, &JournalGoalsTab::RightArrow);
}

void ClearGoalsTabFunctions(JournalGoalsTab* tab) {
    lua_State* L = zvlib::WindowScriptState();
    if (!L) return;
    zvlib::ClearBindingOf(L, "GoalsTabLeftArrow", tab);
    zvlib::ClearBindingOf(L, "GoalsTabRightArrow", tab);
}

}  // namespace velmora
