#include "core/foundation/Settings.h"
#include "core/script/windows/ButtonFunctions.h"
#include "core/script/lua/LuaBinding.h"
#include "core/script/windows/TButton.h"
#include "core/script/windows/TImage.h"
#include "core/script/lua/TMessage.h"
#include "core/script/lua/TScriptWatch.h"
#include "core/script/windows/TSlider.h"
#include "core/script/windows/TText.h"
#include "core/script/windows/TTextEdit.h"
#include "core/script/windows/TWindow.h"
#include "core/script/windows/TWindowScript.h"
#include "core/script/windows/TXSellWindow.h"

// The window script's Lua globals: one registration per native function,
// no logic here. The control classes (buttons, text, images, sliders, text
// edits) and the scripted asset loader bring their own function sets and
// kinds; they join the two tables below.

namespace VO50 {

namespace {

using T = TWindowScript;

// pcall's answers for a command (true and its result, or false and its
// error), with the command as a boundary of the run: a command stopped by
// the script watch ends here, and the loop that runs it goes on.
int RunCommand(lua_State* L) {
    luaL_checkany(L, 1);
    lua_settop(L, 1);
    const int status = TScriptWatch::CallAtBoundary(L, 0, 1);
    lua_pushboolean(L, status == 0);
    lua_insert(L, 1);
    return 2;
}

void RegisterWindowFunctions(T& s, lua_State* L) {
    LuaBinding::Register(L, "PostCreate", &s, &T::PostCreate);
    LuaBinding::Register(L, "SetPosition", &s, &T::SetPosition);
    LuaBinding::Register(L, "SetWindowName", &s, &T::SetWindowName);
    LuaBinding::Register(L, "FillRect", &s, &T::FillRect);
    LuaBinding::Register(L, "DoSelectLayer", &s, &T::DoSelectLayer);
    LuaBinding::Register(L, "SetWindowVisible", &s, &T::SetWindowVisible);
    LuaBinding::Register(L, "PopWindow", &s, &T::PopWindow);
    LuaBinding::Register(L, "RealSetFocus", &s, &T::RealSetFocus);
    LuaBinding::Register(L, "UpdateWindow", &s, &T::UpdateWindow);
    LuaBinding::Register(L, "PushModal", &s, &T::PushModal);
    LuaBinding::Register(L, "ClearModalChildren", &s, &T::ClearModalChildren);
    LuaBinding::Register(L, "GetWindowDepth", &s, &T::GetWindowDepth);
    LuaBinding::Register(L, "DoPopModal", &s, &T::DoPopModal);
    LuaBinding::Register(L, "DestroyWindow", &s, &T::DestroyWindow);
    LuaBinding::Register(L, "DoFitToChildren", &s, &T::DoFitToChildren);
    LuaBinding::Register(L, "_RegisterHotkey", &s, &T::RegisterHotkey);
    LuaBinding::RegisterRaw(L, "GenericCreate", &s, &T::GenericCreate);
}

void RegisterMessageFunctions(T& s, lua_State* L) {
    LuaBinding::RegisterRaw(L, "HandleGetMessage", &s, &T::HandleGetMessage);
    LuaBinding::RegisterRaw(L, "_RunCommand", &RunCommand);
    LuaBinding::Register(L, "CreateNamedMessage", &CreateNamedMessage);
    LuaBinding::Register(L, "CreateCloseMessage", &s, &T::CreateCloseMessage);
    LuaBinding::RegisterRaw(L, "PostMessage", &s, &T::PostMessage);
    LuaBinding::RegisterRaw(L, "PostMessageToParent", &s, &T::PostMessageToParent);
}

void RegisterTextFunctions(T& s, lua_State* L) {
    LuaBinding::Register(L, "TagHotKey", &s, &T::TagHotKey);
    LuaBinding::RegisterRaw(L, "StripKeyFromLabel", &s, &T::StripKeyFromLabel);
    LuaBinding::Register(L, "_GetString", &s, &T::GetString);
}

void RegisterPlatformFunctions(T& s, lua_State* L) {
    LuaBinding::Register(L, "RandRange", &s, &T::RandRange);
    LuaBinding::Register(L, "RandFloat", &s, &T::RandFloat);
    LuaBinding::Register(L, "PlaySound", &s, &T::PlaySound);
    LuaBinding::Register(L, "GetTimer", &s, &T::GetTimer);
    LuaBinding::Register(L, "GetConfig", &GetSetting);
    LuaBinding::Register(L, "IsEnabled", &IsSettingTrue);
    LuaBinding::Register(L, "StringToClipboard", &s, &T::StringToClipboard);
}

void RegisterMovieFunctions(T& s, lua_State* L) {
    LuaBinding::RegisterRaw(L, "_StartMovie", &s, &T::StartMovie);
    LuaBinding::Register(L, "_IsMoviePlaying", &s, &T::IsMoviePlaying);
    LuaBinding::Register(L, "IsMovieReady", &s, &T::IsMovieReady);
    LuaBinding::Register(L, "StopMovie", &s, &T::StopMovie);
    LuaBinding::Register(L, "_GetMovieVariable", &s, &T::GetMovieVariable);
    LuaBinding::Register(L, "_SetMovieVariable", &s, &T::SetMovieVariable);
}

void RegisterButtonFunctions(T&, lua_State* L) {
    LuaBinding::Register(L, "GetLabel", &ButtonFunctions::GetLabel);
    LuaBinding::Register(L, "SetLabel", &ButtonFunctions::SetLabel);
    LuaBinding::Register(L, "_SetBitmap", &ButtonFunctions::SetBitmap);
    LuaBinding::Register(L, "GetButtonToggleState", &ButtonFunctions::GetButtonToggleState);
    LuaBinding::Register(L, "SetButtonToggleState", &ButtonFunctions::SetButtonToggleState);
    LuaBinding::RegisterRaw(L, "SetCommand", &ButtonFunctions::SetCommand);
}

void RegisterImageAndLoaderFunctions(T& s, lua_State* L) {
    LuaBinding::Register(L, "ImageLoaded", &s, &T::ImageLoaded);
    LuaBinding::Register(L, "LoaderReset", &s, &T::LoaderReset);
    LuaBinding::Register(L, "_Load", &s, &T::Load);
    LuaBinding::Register(L, "_Unload", &s, &T::Unload);
}

using FunctionSet = void (*)(T&, lua_State*);

// Every set of native functions the window script binds.
const FunctionSet kFunctionSets[] = {
    &RegisterPlatformFunctions,       &RegisterWindowFunctions, &RegisterTextFunctions,
    &RegisterMessageFunctions,        &RegisterMovieFunctions,  &RegisterButtonFunctions,
    &RegisterImageAndLoaderFunctions,
};

struct Kind {
    const char* name;
    TWindowFactory factory;
};

// The built-in kinds in their order: the controls come first ("Slider",
// "Bitmap", "Button", "Text", "TextEdit"), then the cross-sell window, the
// plain window last.
const Kind kBuiltInKinds[] = {
    {"Slider", &TSlider::Create}, {"Bitmap", &TImage::Create},      {"Button", &TButton::Create},
    {"Text", &TText::Create},     {"TextEdit", &TTextEdit::Create}, {"XSellWindow", &TXSellWindow::Create},
    {"Window", &TWindow::Create},
};

}  // namespace

void RegisterWindowScriptFunctions(TWindowScript& script) {
    lua_State* L = script.GetOwnState();
    if (!L) return;
    for (FunctionSet set : kFunctionSets) set(script, L);
}

void DefineBuiltInWindowKinds(TWindowScript& script) {
    for (const Kind& kind : kBuiltInKinds) script.DefineWindowKind(kind.name, kind.factory);
}

}  // namespace VO50
