#pragma once

#include <map>
#include <vector>

#include "core/script/TScript.h"
#include "core/script/TWindow.h"

namespace VO50 {

class TLuaFunction;
class TMessage;

// The one script that runs the window Lua code. This is the part the window
// manager calls on: the window stack (whose last entry is the current
// window that new windows attach to), the window kinds by type name, and
// the reception of the messages and commands no window took.
// Main thread only.
class TWindowScript : public TScript {
public:
    // Null makes a new state.
    explicit TWindowScript(lua_State* L = nullptr);
    ~TWindowScript() override;

    // The stack becomes the one window (empty for null).
    virtual void ResetWindowStack(TWindow* window);
    void PushWindow(TWindow* window) { mWindowStack.push_back(window); }
    // The last entry, or null.
    TWindow* GetCurrentWindow() const { return mWindowStack.empty() ? nullptr : mWindowStack.back(); }
    const std::vector<TWindow*>& GetWindowStack() const { return mWindowStack; }

    // Defines the Lua constructor of the kind (a global function named
    // after it) and keeps the factory under the name, replacing an earlier one.
    virtual void DefineWindowKind(const str& name, TWindowFactory factory);
    // The factory of a kind, or null.
    TWindowFactory FindWindowKind(const str& name) const;

    // Takes a message (and a command) that no window took; either may be
    // null. Both are queued for the script's code: the message in
    // "gMessageQueue", the command's function in "gCommandQueue". The
    // script takes ownership of both.
    virtual bool ReceiveMessage(TMessage* message, TLuaFunction* command);

private:
    std::vector<TWindow*> mWindowStack;
    std::map<str, TWindowFactory> mKinds;
};

}  // namespace VO50
