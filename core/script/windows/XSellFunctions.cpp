/*
 * Gives window scripts two Lua functions that act on the one cross-sell window held in gBound.
 * Binding stores the window and registers both functions; each call from Lua then checks gBound
 * first, so a call after unbinding only logs a line.
 */
#include "core/script/windows/XSellFunctions.h"

#include <cmath>

#include "core/foundation/Log.h"
#include "core/script/lua/Lua.h"
#include "core/script/lua/LuaBinding.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"
#include "core/script/windows/TXSellWindow.h"

namespace VO50 {

namespace {

TXSellWindow* gBound = nullptr;

int LuaSetupXSell(lua_State*) {
    if (!gBound) {
        WriteLog("SetupXSell: there is no cross-sell window");
        return 0;
    }
    gBound->SetupXSell();
    return 0;
}

int LuaLaunchGameLink(lua_State* L) {
    if (!gBound) {
        WriteLog("LaunchGameLink: there is no cross-sell window");
        return 0;
    }
    if (!lua_isnumber(L, 1)) {
        WriteLog("LaunchGameLink: the link number is no number");
        return 0;
    }
    // Truncated toward zero; anything that is no slot number stays out.
    const double n = std::trunc(lua_tonumber(L, 1));
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // before the cast to int. -0.5 has been truncated to zero by now and passes as 0.
    if (!(n >= 0 && n <= TXSellWindow::kGameLinks)) {
        WriteLog("LaunchGameLink: there is no link with that number");
        return 0;
    }
    gBound->LaunchGameLink(int(n));
    return 0;
}

}  // namespace

void BindXSellFunctions(TXSellWindow* window) {
    gBound = window;
    TWindowManager* manager = TWindowManager::Instance();
    TWindowScript* script = manager ? manager->GetScript() : nullptr;
    lua_State* L = script ? script->GetOwnState() : nullptr;
    if (!L) return;
    LuaBinding::RegisterRaw(L, "SetupXSell", &LuaSetupXSell);
    LuaBinding::RegisterRaw(L, "LaunchGameLink", &LuaLaunchGameLink);
}

void UnbindXSellFunctions(TXSellWindow* window) {
    // A window that a later one has replaced must not clear the later one's binding.
    if (gBound == window) gBound = nullptr;
}

}  // namespace VO50
