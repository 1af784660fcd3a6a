// The Lua functions of the help screens: globals of the window script, each
// bound to the screen that was made last.
#include "core/script/lua/LuaBinding.h"
#include "game/screens/HelpScreen.h"
#include "game/screens/MagicHelpScreen.h"
#include "lib/frame/LuaGlobals.h"

namespace velmora {

using VO50::LuaBinding;

// ClearHelpScreenFunctions walks this list, so a name registered below must also stand here, or
// its binding is not cleared with the screen.
const char* const kHelpScreenFunctions[3] = {"MoveLeft", "MoveRight", "FadeOutHelpScreen"};

void RegisterHelpScreenFunctions(HelpScreen* screen) {
    lua_State* L = zvlib::WindowScriptState();
    if (!L) return;
    LuaBinding::Register(L, "MoveLeft", screen, &HelpScreen::MoveLeft);
    LuaBinding::Register(L, "MoveRight", screen, &HelpScreen::MoveRight);
    // The function belongs to the base class, so the screen is passed as that type to match the
    // member pointer.
    LuaBinding::Register(L, "FadeOutHelpScreen", static_cast<HelpPageScreen*>(screen),
                         &HelpPageScreen::FadeOutHelpScreen);
}

void ClearHelpScreenFunctions(HelpScreen* screen) {
    lua_State* L = zvlib::WindowScriptState();
    for (const char* name : kHelpScreenFunctions) zvlib::ClearBindingOf(L, name, screen);
}

// Uses the same global name as the help screen, so the screen made last answers
// "FadeOutHelpScreen". "MoveLeft" and "MoveRight" are not touched.
void RegisterMagicHelpFunctions(MagicHelpScreen* screen) {
    if (lua_State* L = zvlib::WindowScriptState())
        LuaBinding::Register(L, "FadeOutHelpScreen", static_cast<HelpPageScreen*>(screen),
                             &HelpPageScreen::FadeOutHelpScreen);
}

void ClearMagicHelpFunctions(MagicHelpScreen* screen) {
    // The screen is passed along so that a binding a newer screen has taken over stays in place.
    zvlib::ClearBindingOf(zvlib::WindowScriptState(), "FadeOutHelpScreen", screen);
}

}  // namespace velmora
