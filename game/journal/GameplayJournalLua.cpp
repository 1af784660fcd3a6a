/*
 * Exposes one journal's button handlers to the window scripts as global Lua functions, and removes
 * them again. Both functions work from the same name table and do nothing when there is no window
 * script state.
 */
#include "core/script/lua/LuaBinding.h"
#include "game/journal/GameplayJournal.h"
#include "lib/frame/LuaGlobals.h"

namespace velmora {

namespace {

// Registration picks names by index, so the order here must match the calls below: swapping two
// entries would make one button run another's handler.
const char* const kNames[] = {"JournalCloseButtonPressed", "JournalHelpButtonPressed",
                              "JournalSkipButtonPressed",  "TabMagicButtonPressed",
                              "TabGoalsButtonPressed",     "TabMapButtonPressed"};

}  // namespace

void RegisterJournalFunctions(GameplayJournal* journal) {
    lua_State* L = zvlib::WindowScriptState();
    if (!L) return;
    using VO50::LuaBinding;
    // Unlike the other five, this handler takes an argument, notify.
    LuaBinding::Register(L, kNames[0], journal, &GameplayJournal::CloseButtonPressed);
    LuaBinding::Register(L, kNames[1], journal, &GameplayJournal::HelpButtonPressed);
    LuaBinding::Register(L, kNames[2], journal, &GameplayJournal::SkipButtonPressed);
    LuaBinding::Register(L, kNames[3], journal, &GameplayJournal::TabMagicButtonPressed);
    LuaBinding::Register(L, kNames[4], journal, &GameplayJournal::TabGoalsButtonPressed);
    LuaBinding::Register(L, kNames[5], journal, &GameplayJournal::TabMapButtonPressed);
}

void ClearJournalFunctions(GameplayJournal* journal) {
    lua_State* L = zvlib::WindowScriptState();
    if (!L) return;
    for (const char* name : kNames) zvlib::ClearBindingOf(L, name, journal);
    // The arrows' names belong to the goals tab, which clears its own.
}

}  // namespace velmora
