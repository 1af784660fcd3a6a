#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/script/assets/TAssetLoader.h"
#include "core/script/lua/TScript.h"
#include "core/script/windows/TWindow.h"

namespace VO50 {

class TFlashHost;
class TLuaFunction;
class TLuaTable;
class TMessage;

// The one script that runs the window Lua code: window descriptions, the
// window library, button commands and the game's menu scripts. The window
// manager hands it what no window took and runs it as a task.
//
// - Window stack: its last entry is the current window; new windows attach
//   to it. Pushing or popping a modal window resets the stack to that modal.
//   A window that is deleted leaves the stack (ForgetWindow).
// - The coroutine waits for messages in "HandleGetMessage"; while it waits,
//   a message or command resumes it at once (ReceiveMessage,
//   InjectFunction); otherwise they land in "gMessageQueue" and
//   "gCommandQueue" for the library's WaitForMessage.
// - "gDeferredCommand": a function the coroutine sets before it yields; the
//   script runs it on its own state, outside the coroutine, and resumes the
//   coroutine with its one result. Native calls that must not run on the
//   coroutine's stack (the movie host) go this way.
// - Lua text is never built from values: names, messages and commands go
//   to Lua as values.
//
// Main thread only. The bound functions report no errors: a missing window,
// a window of another class or a missing top modal makes them do nothing.
class TWindowScript : public TScript {
public:
    // Null makes a new state. Registers the native functions and the window
    // kinds, then runs the built-in window library.
    explicit TWindowScript(lua_State* L = nullptr);
    ~TWindowScript() override;

    // --- window stack ---------------------------------------------------------
    // The stack becomes the one window (empty for null).
    virtual void ResetWindowStack(TWindow* window);
    void PushWindow(TWindow* window) { mWindowStack.push_back(window); }
    // The last entry, or null.
    TWindow* GetCurrentWindow() const { return mWindowStack.empty() ? nullptr : mWindowStack.back(); }
    const std::vector<TWindow*>& GetWindowStack() const { return mWindowStack; }
    // Drops every entry of a window that is being deleted.
    void ForgetWindow(TWindow* window);

    // --- window kinds ---------------------------------------------------------
    // Defines the Lua constructor of the kind (a global function named after
    // it, which calls "Creating", sets table.typename and returns a function
    // that builds the window with "DoWindow") and keeps the factory under the
    // name, replacing an earlier one. Names must be Lua identifiers.
    virtual void DefineWindowKind(const str& name, TWindowFactory factory);
    // The factory of a kind, or null.
    TWindowFactory FindWindowKind(const str& name) const;

    // --- messages -------------------------------------------------------------
    // Takes a message and/or a command (a pinned function) that no window
    // took; either may be null, both are taken over. A coroutine waiting in
    // "HandleGetMessage" is resumed with (message[, command]) at once (a
    // command alone comes with an empty kCommandOnly message); otherwise
    // the message goes to "gMessageQueue" and the command to
    // "gCommandQueue". True.
    virtual bool ReceiveMessage(TMessage* message, TLuaFunction* command);

    // The closure on top of the effective stack: handed to the coroutine
    // when it waits in "HandleGetMessage" (resumed with nil, closure),
    // else queued in "gCommandQueue". True: the call has been taken.
    bool InjectFunction() override;
    // Resumes the coroutine, then answers its deferred commands; clears the
    // waiting flag.
    int Resume(int nArgs) override;

    // True while the coroutine waits in "HandleGetMessage".
    bool IsWaitingForMessage() const { return mWaiting; }

    // --- labels -------------------------------------------------------------------
    // While on, text windows show their labels through the string table. Off
    // until the platform has loaded its string table; text fields turn it
    // off around their own set-up.
    void SetLabelTranslation(bool on) { mLabelTranslation = on; }
    bool IsLabelTranslation() const { return mLabelTranslation; }

    // --- movie host -------------------------------------------------------------
    TFlashHost* GetMovieHost() const { return mMovieHost.get(); }
    // Stops and deletes a playing movie's host, the Lua stack height kept.
    void StopMovieKeepStack();

    // --- Lua functions (bound by WindowScriptFunctions) -----------------------
    int RandRange(int lo, int hi);
    float RandFloat();
    void PostCreate(TLuaTable* table, str typeName);
    void RegisterHotkey(str key, str buttonName);
    str TagHotKey(str key, str label, str ignored);
    void SetPosition(str name, int x, int y);
    // Starts the sound once a frame: later calls for its file in the same
    // frame are not made.
    void PlaySound(str name);
    void SetWindowName(str name);
    void FillRect(TLuaTable* rect, TLuaTable* colour);
    int GetTimer();
    void DoSelectLayer(int layer);
    bool SetWindowVisible(str name, bool visible);
    void PopWindow();
    void RealSetFocus(str name);
    bool StringToClipboard(str text);
    void UpdateWindow();
    str PushModal(str name);
    void ClearModalChildren();
    int GetWindowDepth();
    void DoPopModal(str name);
    TMessage* CreateCloseMessage();
    str GetString(str label, str a1, str a2, str a3, str a4, str a5);
    bool IsMoviePlaying();
    bool IsMovieReady();
    void StopMovie();
    str GetMovieVariable(str name, str def);
    bool SetMovieVariable(str name, str value);
    void DestroyWindow(str name);
    void DoFitToChildren();
    // Raw functions: they read and push what they like.
    int HandleGetMessage(lua_State* L);
    int GenericCreate(lua_State* L);
    int PostMessage(lua_State* L);
    int PostMessageToParent(lua_State* L);
    int StartMovie(lua_State* L);
    int StripKeyFromLabel(lua_State* L);

    // --- images and asset loaders (bound by WindowScriptFunctions) --------------
    // The window of that name in the top modal is a TImage with a texture.
    bool ImageLoaded(str name);
    // Forgets which loaders were started; they stay registered.
    void LoaderReset();
    // Runs the list script file's table list in the loader registered under
    // "file:list" (made when missing) and starts it.
    void Load(str file, str list);
    // Deletes the loader registered under "file:list", when there is one.
    void Unload(str file, str list);

protected:
    // Makes the host for a movie file; the stand-in host never starts.
    virtual TFlashHost* CreateMovieHost(const str& file);

private:
    // Attaches a new window to the current window, the description table
    // on top of L; a refused window is replaced by a plain one.
    void AttachWindow(lua_State* L, TWindow* window, bool fallback);
    // Appends the value on top of the own state to the global array of
    // that name (table.insert's rule); popped.
    void AppendToQueue(const char* queue);
    // Pushes what ReceiveMessage delivers (see there) onto L.
    void PushMessageValue(lua_State* L, TMessage* message);
    // Posts the Lua message at index 1 as a wrapper, targeted at window.
    int PostLuaMessage(lua_State* L, bool toParent);

    std::vector<TWindow*> mWindowStack;
    std::map<str, TWindowFactory> mKinds;
    bool mWaiting = false;
    bool mLabelTranslation = false;
    int mWaitDepth = -1;
    std::unique_ptr<TFlashHost> mMovieHost;
    std::vector<TAssetLoader*> mStartedLoaders;  // not owned
    std::map<str, std::unique_ptr<TAssetLoader>> mLoaders;
    // The sound files PlaySound started in the window manager's update
    // mSoundsFrame.
    std::set<str> mSoundsStarted;
    uint64_t mSoundsFrame = 0;
};

// Registers the window script's native functions on its own state; the
// table of function sets in WindowScriptFunctions.cpp is where the control
// classes add theirs.
void RegisterWindowScriptFunctions(TWindowScript& script);

// Defines the built-in window kinds, in their fixed order.
void DefineBuiltInWindowKinds(TWindowScript& script);

}  // namespace VO50
