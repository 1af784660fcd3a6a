// The magic tab's Lua functions: globals of the window script bound to the
// tab, answers of the play-again dialog.
#include "core/script/lua/LuaBinding.h"
#include "game/journal/JournalMagicTab.h"
#include "lib/frame/LuaGlobals.h"

namespace velmora {

void RegisterMagicTabFunctions(JournalMagicTab* tab) {
    lua_State* L = zvlib::WindowScriptState();
    if (!L) return;
    VO50::LuaBinding::Register(L, "JournalMagicTabReplay", tab, &JournalMagicTab::AnswerReplay);
    VO50::LuaBinding::Register(L, "JournalMagicTabClose", tab, &JournalMagicTab::AnswerClose);
}

void ClearMagicTabFunctions(JournalMagicTab* tab) {
    lua_State* L = zvlib::WindowScriptState();
    if (!L) return;
    zvlib::ClearBindingOf(L, "JournalMagicTabReplay", tab);
    zvlib::ClearBindingOf(L, "JournalMagicTabClose", tab);
}

}  // namespace velmora
