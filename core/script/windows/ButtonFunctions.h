#pragma once

#include "core/foundation/str.h"
#include "core/script/lua/Lua.h"

namespace VO50 {

// The window script's Lua functions for buttons, labels and bitmaps. A
// window "found" is the first of that name in the subtree of the top modal
// window (unlimited depth). Missing windows, windows of another class and a
// missing top modal make them do nothing. Main thread only.
namespace ButtonFunctions {

// "GetLabel": the label of a text window or button; name ..
// "_is_not_found" when there is none, name ..
// "_is_not_a_TText_window_or_TButton" for another window; "" without a
// top modal.
str GetLabel(str name);
// "SetLabel": a text window or button gets the label.
void SetLabel(str name, str label);
// "_SetBitmap": an image window shows the image at the scale.
void SetBitmap(str name, str image, float scale);
// "GetButtonToggleState": the toggle state of the first window found in
// the top modal, then in each ancestor in turn; false when that is not a
// button, or nothing is found.
bool GetButtonToggleState(str name);
// "SetButtonToggleState": in the top modal and in each ancestor in turn,
// the window found, when a button, gets the toggle state.
void SetButtonToggleState(str name, bool on);
// "SetCommand"(name, function): the button found gets the function (the
// last argument) as its command. A last argument that is not a function is
// logged and ignored.
int SetCommand(lua_State* L);

}  // namespace ButtonFunctions

}  // namespace VO50
