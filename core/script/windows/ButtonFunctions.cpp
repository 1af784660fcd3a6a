/*
 * Looks up windows by name for Lua and hands label, image, toggle and command changes on to them.
 * Nothing is cached: a lookup starts from the current top modal, so the same name can reach
 * another window once a dialog opens or closes. Labels go to the installed window hook first, and
 * to TButton only when the hook is unset or refuses the window. The toggle functions also climb
 * the parent chain, which the others do not.
 */
#include "core/script/windows/ButtonFunctions.h"

#include "core/foundation/Log.h"
#include "core/script/lua/LuaUtil.h"
#include "core/script/windows/TButton.h"
#include "core/script/lua/TLuaObjectWrapper.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowControlHooks.h"
#include "core/script/windows/TWindowManager.h"

namespace VO50::ButtonFunctions {

namespace {

TModalWindow* TopModal() {
    TWindowManager* manager = TWindowManager::Instance();
    return manager ? manager->GetTopModal() : nullptr;
}

TWindow* FindInTopModal(const str& name) {
    TModalWindow* top = TopModal();
    return top ? top->FindChild(name, -1) : nullptr;
}

}  // namespace

str GetLabel(str name) {
    TModalWindow* top = TopModal();
    if (!top) return str();
    TWindow* found = top->FindChild(name, -1);
    if (!found) return name + "_is_not_found";
    str label;
    if (auto get = WindowControlHooks().getLabel)
        if (get(found, &label)) return label;
    if (TButton* button = WindowCast<TButton>(found)) return button->GetLabel();
    return name + "_is_not_a_TText_window_or_TButton";
}

void SetLabel(str name, str label) {
    TWindow* found = FindInTopModal(name);
    if (!found) return;
    if (auto set = WindowControlHooks().setLabel)
        if (set(found, label)) return;
    if (TButton* button = WindowCast<TButton>(found)) button->SetLabel(label);
}

void SetBitmap(str name, str image, float scale) {
    TWindow* found = FindInTopModal(name);
    if (found && WindowControlHooks().setImage) WindowControlHooks().setImage(found, image, scale);
}

bool GetButtonToggleState(str name) {
    for (TWindow* w = TopModal(); w; w = w->GetParent()) {
        TWindow* found = w->FindChild(name, -1);
        if (!found) continue;
        TButton* button = WindowCast<TButton>(found);
        return button && button->GetToggleState();
    }
    return false;
}

void SetButtonToggleState(str name, bool on) {
    // An ancestor's subtree contains the modal too, so the same button can be found more than
    // once; it just gets the same value again.
    for (TWindow* w = TopModal(); w; w = w->GetParent())
        if (TButton* button = WindowCast<TButton>(w->FindChild(name, -1))) button->SetToggleState(on);
}

int SetCommand(lua_State* L) {
    const int last = lua_gettop(L);
    const str name = last >= 1 ? ToStr(L, 1) : str();
    if (last < 1 || lua_type(L, last) != LUA_TFUNCTION) {
        WriteLog(str::Format("SetCommand: the command of button '%s' is not a function", name.CStr()));
        return 0;
    }
    lua_pushvalue(L, last);
    // The wrapper needs exactly one owner: the LuaAction given to the button, or the delete below
    // when the name leads to no button.
    auto* command = new TLuaFunction(L);
    if (TButton* button = WindowCast<TButton>(FindInTopModal(name)))
        button->SetAction(new TButton::LuaAction(command));
    else
        delete command;
    return 0;
}

}  // namespace VO50::ButtonFunctions
