/*
 * Ties native windows to the Lua window code: defining a kind generates its Lua constructor and
 * keeps the factory for lookup by name, while messages and commands that no window took are
 * appended to Lua queues.
 */
#include "core/script/TWindowScript.h"

#include "core/foundation/Log.h"
#include "core/script/TLuaObjectWrapper.h"
#include "core/script/TMessage.h"

namespace VO50 {

namespace {

// Kind names become Lua function names: identifiers only, so no name can
// turn into code.
bool IsLuaIdentifier(const char* name) {
    if (!name || !*name) return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!alpha(name[0])) return false;
    for (const char* p = name + 1; *p; ++p)
        if (!alpha(*p) && !(*p >= '0' && *p <= '9')) return false;
    return true;
}

}  // namespace

TWindowScript::TWindowScript(lua_State* L) : TScript(L) {}

TWindowScript::~TWindowScript() = default;

void TWindowScript::ResetWindowStack(TWindow* window) {
    mWindowStack.clear();
    if (window) mWindowStack.push_back(window);
}

void TWindowScript::DefineWindowKind(const str& name, TWindowFactory factory) {
    if (!IsLuaIdentifier(name.CStr())) {
        WriteLog(str::Format("DefineWindowKind: '%s' is not a valid kind name", name.CStr()));
        return;
    }
    // For a kind "Foo", calling Foo{...} in Lua runs Creating and sets typename to "Foo" at once,
    // but DoWindow runs only when the returned closure is called.
    DoLuaString(str::Format("function %s( table )\tCreating( '%s', table );\ttable.typename='%s';\n\treturn "
                            "function() DoWindow( table ) end end;",
                            name.CStr(), name.CStr(), name.CStr()));
    mKinds[name] = factory;
}

TWindowFactory TWindowScript::FindWindowKind(const str& name) const {
    auto it = mKinds.find(name);
    return it == mKinds.end() ? nullptr : it->second;
}

bool TWindowScript::ReceiveMessage(TMessage* message, TLuaFunction* command) {
    lua_State* L = GetState();
    if (message) {
        PushDeliveredMessage(L, message);
        // The chunk below takes no arguments, so the message reaches it through a temporary
        // global, cleared afterwards so that only the queue refers to it.
        lua_setfield(L, LUA_GLOBALSINDEX, "gMessageToQueue");
        DoLuaString("table.insert(gMessageQueue,gMessageToQueue); gMessageToQueue=nil;");
    }
    if (command) {
        command->PushOn(L);
        lua_setfield(L, LUA_GLOBALSINDEX, "gMessageCommand");
        DoLuaString("table.insert(gCommandQueue,gMessageCommand); gMessageCommand=nil;");
        // The queue now refers to the Lua function itself, so the native handle can go.
        delete command;
    }
    return true;
}

}  // namespace VO50
