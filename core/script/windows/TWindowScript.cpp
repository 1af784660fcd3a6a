/*
 * Runs the script side of the window system: a Lua coroutine that waits for messages, and the
 * native functions with which scripts build, find and change windows. Messages and functions
 * arrive through ReceiveMessage and InjectFunction, which resume the coroutine when it waits and
 * otherwise append to global Lua queues. GenericCreate attaches a new window to the last entry of
 * the window stack and then pushes it, so later windows nest inside it until PopWindow. Functions
 * that take a window name search below that entry or below the manager's top modal window,
 * depending on the function.
 */
#include "core/script/windows/TWindowScript.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/foundation/Log.h"
#include "core/foundation/TStringTable.h"
#include "core/script/windows/TFlashHost.h"
#include "core/foundation/FoundationServices.h"
#include "core/script/ScriptServices.h"
#include "core/script/lua/LuaNumbers.h"
#include "core/script/lua/LuaUtil.h"
#include "core/script/windows/TButton.h"
#include "core/script/windows/TLayeredWindow.h"
#include "core/script/lua/TLuaMessageWrapper.h"
#include "core/script/lua/TLuaObjectWrapper.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TLuaThread.h"
#include "core/script/lua/TMessage.h"
#include "core/script/lua/TScriptWatch.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TScreen.h"
#include "core/script/windows/TSoundPlayer.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowRenderer.h"
#include "core/script/windows/TWindowStyle.h"
#include "core/script/windows/WindowLibrary.h"

namespace VO50 {

namespace {

// Kind names become global function names: identifiers only.
bool IsLuaIdentifier(const char* name) {
    if (!name || !*name) return false;
    // The ranges are spelled out, so the answer does not depend on the C locale: "Tab2" passes,
    // "2Tab" and "my-kind" do not.
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!alpha(name[0])) return false;
    for (const char* p = name + 1; *p; ++p)
        if (!alpha(*p) && !(*p >= '0' && *p <= '9')) return false;
    return true;
}

// The constructor of a kind; the kind's name comes in as a value, so no
// name ever becomes Lua text.
const char kKindConstructorText[] =
    "local name = ...\n"
    "return function(table)\n"
    "  Creating(name, table)\n"
    "  table.typename = name\n"
    "  return function() DoWindow(table) end\n"
    "end\n";

// The function under its nArgs arguments, called with "_ALERT" as handler.
int ProtectedCall(lua_State* L, int nArgs, int nResults) {
    if (!MakeRoomForCall(L, nArgs)) return LUA_ERRRUN;
    // The slot of the function: with 3 values on the stack and 1 argument it is 2. Inserting the
    // handler there moves function and arguments up by one, so the same index then names the
    // handler for lua_pcall.
    const int func = lua_gettop(L) - nArgs;
    RawGetGlobal(L, "_ALERT");
    TScriptWatch::WrapErrorHandler(L);
    lua_insert(L, func);
    int status;
    {
        // The block ends the life of entry before ExplainStop looks at the status.
        const TScriptWatch::Protected entry(L);
        status = lua_pcall(L, nArgs, nResults, func);
    }
    status = TScriptWatch::ExplainStop(L, status, func);
    // The handler lies below whatever the call left, so it is taken out from under the results or
    // the error value.
    lua_remove(L, func);
    return status;
}

// How deep the state's calls are nested: compared to tell that a waiting
// coroutine still waits where it began to.
int CallDepth(lua_State* L) {
    // A real depth is 0 or more, so -1 cannot be mistaken for one.
    if (!L) return -1;
    lua_Debug ar;
    // lua_getstack fails at the first level that does not exist: with levels 0, 1 and 2 active the
    // loop stops at 3, the number of nested calls.
    int depth = 0;
    while (lua_getstack(L, depth, &ar)) ++depth;
    return depth;
}

// The longest wait a script may ask for (about 12 days): the task's times
// are ints that must not overflow when a wait is added to them.
constexpr int kLongestWait = 1 << 30;

// A flag given as a boolean or as a number (0 is false).
bool ToFlag(lua_State* L, int index) {
    // Lua counts the number 0 as true, so lua_toboolean alone would turn a 0 into a set flag.
    if (lua_type(L, index) == LUA_TNUMBER) return lua_tonumber(L, index) != 0;
    return lua_toboolean(L, index) != 0;
}

// A description value of one axis resolved against the parent's extent.
int ResolveCoordinate(int value, int parentExtent, int size) {
    // Three bands: below 40000 the value is a plain offset, from 120000 up it is measured from the
    // parent's far edge, and between them from the centred position. With a parent of 800 and a
    // size of 200, kCenter + 10 gives 300 + 10 = 310, while kMax - 50 gives 750; the size plays no
    // part at the far edge.
    if (value < 40000) return value;
    if (value >= 120000) return value - kMax + parentExtent;
    return (parentExtent - size) / 2 + (value - kCenter);
}

unsigned AsciiLower(unsigned c) {
    // Just A to Z change ('Q', 81, becomes 'q', 113); accented and other characters are compared
    // as they are.
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

TWindowManager* Manager() {
    return TWindowManager::Instance();
}

TModalWindow* TopModal() {
    TWindowManager* manager = Manager();
    // Null both without a manager and without a modal window, so callers need one test for the
    // two.
    return manager ? manager->GetTopModal() : nullptr;
}

TWindow* FindInTopModal(const str& name) {
    TModalWindow* top = TopModal();
    return top ? top->FindChild(name, -1) : nullptr;
}

// Clears the waiting flag when a wait ends in a Lua error (a cancelled
// coroutine, or a wait outside any coroutine).
struct WaitGuard {
    bool* waiting;
    ~WaitGuard() {
        // Relies on the Lua error unwinding the C++ frames, so that this destructor runs; a null
        // pointer disarms it.
        if (waiting) *waiting = false;
    }
};

}  // namespace

TWindowScript::TWindowScript(lua_State* L) : TScript(L) {
    lua_State* own = GetOwnState();
    if (!own) return;
    // Functions and kinds come before the library text is run, so that its top-level code can
    // already use them.
    RegisterWindowScriptFunctions(*this);
    DefineBuiltInWindowKinds(*this);
    RegisterMessageMetatable(own);
    const int top = lua_gettop(own);
    if (luaL_loadbuffer(own, kWindowLibraryText, kWindowLibraryLength, "gScreenInit") == 0)
        lua_pcall(own, 0, LUA_MULTRET, 0);
    // The chunk may leave several results (LUA_MULTRET) or an error value; restoring the height
    // drops either.
    lua_settop(own, top);
}

TWindowScript::~TWindowScript() {
    // The coroutine unwinds while the whole object is still there: its
    // native frames may belong to this script.
    DeleteNested();
    // Closed before it is deleted, the same order as in StopMovie.
    if (mMovieHost) {
        mMovieHost->Close();
        mMovieHost.reset();
    }
    if (TWindowManager* manager = Manager())
        if (manager->GetScript() == this) manager->SetScript(nullptr);
    // Collecting here, in the destructor's body, lets finalizers run while the members of this
    // object still exist.
    if (lua_State* own = GetOwnState()) lua_gc(own, LUA_GCCOLLECT, 0);
}

// --- window stack ---------------------------------------------------------------------

void TWindowScript::ResetWindowStack(TWindow* window) {
    // The entries are not owned: clearing the stack deletes no window.
    mWindowStack.clear();
    if (window) mWindowStack.push_back(window);
}

void TWindowScript::ForgetWindow(TWindow* window) {
    // The same window can be on the stack more than once, as PushWindow does not check, so all its
    // entries go. If it was the current window, the entry below takes over.
    mWindowStack.erase(std::remove(mWindowStack.begin(), mWindowStack.end(), window), mWindowStack.end());
}

// --- window kinds ---------------------------------------------------------------------

void TWindowScript::DefineWindowKind(const str& name, TWindowFactory factory) {
    if (!IsLuaIdentifier(name.CStr())) {
        WriteLog(str::Format("DefineWindowKind: '%s' is not a valid kind name", name.CStr()));
        return;
    }
    lua_State* L = GetOwnState();
    if (!L) return;
    const int top = lua_gettop(L);
    // Running the chunk with the name as its argument returns the constructor as a closure over
    // that name. The - 1 leaves out the text's terminating zero.
    if (luaL_loadbuffer(L, kKindConstructorText, sizeof kKindConstructorText - 1, "DefineWindowKind") == 0) {
        lua_pushlstring(L, name.CStr(), size_t(name.ByteLength()));
        if (lua_pcall(L, 1, 1, 0) == 0 && lua_isfunction(L, -1)) {
            lua_pushlstring(L, name.CStr(), size_t(name.ByteLength()));
            // lua_rawset wants the key below the value, so the name is moved under the function.
            // The raw store also passes by any metatable on the globals.
            lua_insert(L, -2);
            lua_rawset(L, LUA_GLOBALSINDEX);
        }
    }
    // Drops whatever a failed step left behind, such as an error message or a result that is no
    // function.
    lua_settop(L, top);
    mKinds[name] = factory;
}

TWindowFactory TWindowScript::FindWindowKind(const str& name) const {
    auto it = mKinds.find(name);
    return it == mKinds.end() ? nullptr : it->second;
}

// --- messages and the coroutine ------------------------------------------------------

void TWindowScript::PushMessageValue(lua_State* L, TMessage* message) {
    // A command without a message still gets one in front of it, so the coroutine finds the
    // message first and the command second in every case.
    if (message)
        PushDeliveredMessage(L, message);
    else
        PushMessage(L, new TMessage(kCommandOnly, str(), nullptr));
}

void TWindowScript::AppendToQueue(const char* queue) {
    lua_State* L = GetOwnState();
    RawGetGlobal(L, queue);
    if (!lua_istable(L, -1)) {
        WriteLog(str::Format("TWindowScript: %s is not a table; a queued entry is dropped", queue));
        // Takes off both the value that is no table and the entry itself, so the stack ends one
        // lower on this path too.
        lua_pop(L, 2);
        return;
    }
    lua_insert(L, -2);
    // After the insert the table lies below the entry, at -2. A queue of 3 entries gets the new
    // one at index 4; lua_rawseti pops the entry, and the table is popped after it.
    lua_rawseti(L, -2, int(lua_objlen(L, -2)) + 1);
    lua_pop(L, 1);
}

bool TWindowScript::ReceiveMessage(TMessage* message, TLuaFunction* command) {
    // Owns the command from the first line on, so that every return path releases it.
    std::unique_ptr<TLuaFunction> pinned(command);
    if (!GetOwnState()) {
        // The message has been handed over, so with no state to deliver it to it is deleted here.
        delete message;
        return true;
    }
    // The flag alone is not enough: the coroutine must also be suspended for a resume to be
    // possible.
    if (mWaiting && IsSuspended()) {
        lua_State* L = GetState();
        PushMessageValue(L, message);
        int count = 1;
        if (pinned) {
            pinned->PushOn(L);
            // The function now lies on the coroutine's stack, which keeps it alive, so the pin can
            // go before the resume runs script code.
            pinned.reset();
            ++count;
        }
        // Resume clears the flag, and a new HandleGetMessage sets it again during the run. If the
        // coroutine ended or failed instead of yielding, nothing is waiting any more.
        if (Resume(count) != LUA_YIELD) mWaiting = false;
        return true;
    }
    lua_State* own = GetOwnState();
    if (message) {
        PushDeliveredMessage(own, message);
        AppendToQueue("gMessageQueue");
    }
    if (pinned) {
        pinned->PushOn(own);
        AppendToQueue("gCommandQueue");
    }
    return true;
}

bool TWindowScript::InjectFunction() {
    lua_State* L = GetState();
    // The depth was recorded when the coroutine last yielded. A different depth means that it no
    // longer stands in that wait, and the closure goes to the queue instead.
    if (mWaiting && IsSuspended() && CallDepth(L) == mWaitDepth) {
        // Nil takes the place of the message: inserted below the closure, it makes
        // HandleGetMessage return (nil, closure).
        lua_pushnil(L);
        lua_insert(L, -2);
        // The closure is consumed whether the coroutine yields again or
        // ends: it must not be run a second time by the caller.
        Resume(2);
        return true;
    }
    lua_State* own = GetOwnState();
    // AppendToQueue works on the own state's stack, so a closure lying on the coroutine's stack is
    // moved over first.
    if (L != own) lua_xmove(L, own, 1);
    AppendToQueue("gCommandQueue");
    return true;
}

int TWindowScript::Resume(int nArgs) {
    // The deferred commands answered below are one run with the resume: the
    // frame loop does not turn in between.
    const TScriptWatch::Run run;
    // Cleared before the coroutine runs, since it stops waiting now; setting it after the resume
    // would wipe out a new wait begun inside it.
    mWaiting = false;
    int result = TScript::Resume(nArgs);
    // Measured once the coroutine has stopped again; InjectFunction compares against this value.
    mWaitDepth = CallDepth(GetState());
    // Each yield that leaves a deferred command is answered at once with the
    // command's result; a loop, so a script that keeps deferring cannot
    // deepen the native stack.
    lua_State* own = GetOwnState();
    while (result == LUA_YIELD && own) {
        RawGetGlobal(own, "gDeferredCommand");
        if (!lua_isfunction(own, -1)) {
            lua_pop(own, 1);
            break;
        }
        // The global is emptied before the command runs, so the same command cannot be found again
        // at the next yield, while one set during the call is kept for it.
        lua_pushliteral(own, "gDeferredCommand");
        lua_pushnil(own);
        lua_rawset(own, LUA_GLOBALSINDEX);
        if (ProtectedCall(own, 0, 1) != 0) {
            // An error value is replaced by nil: the coroutine is waiting for one result and is
            // resumed with exactly one either way.
            lua_pop(own, 1);
            lua_pushnil(own);
        }
        lua_State* co = GetState();
        // The result was left on the own state and has to be on the coroutine's stack for the
        // resume.
        if (co != own) lua_xmove(own, co, 1);
        mWaiting = false;
        result = TScript::Resume(1);
        mWaitDepth = CallDepth(GetState());
    }
    return result;
}

int TWindowScript::HandleGetMessage(lua_State* L) {
    // Called from outside the script's coroutine (a command, an event) it
    // cannot wait: refused before it touches the wait of the coroutine
    // that does.
    if (!TLuaThread::CanYield(L))
        return luaL_error(L, "HandleGetMessage: only a running script waits for messages");
    // With exactly one argument the script is also given an interval; with none or several Stop is
    // called instead.
    if (lua_gettop(L) == 1)
        SetInterval(
            CheckedInt(lua_tonumber(L, 1), "the wait of HandleGetMessage", 0, -kLongestWait, kLongestWait),
            1);
    else
        Stop();
    // The arguments go, so that gYieldResult is the one value on the stack when the coroutine
    // yields.
    lua_settop(L, 0);
    RawGetGlobal(L, "gYieldResult");
    mWaiting = true;
    mWaitDepth = CallDepth(GetState());
    // Armed just before the yield: if Yield leaves by an error, the flag set above does not stay
    // behind and make ReceiveMessage believe in a wait that is over.
    WaitGuard guard{&mWaiting};
    const int count = TLuaThread::Yield(L, 1);
    // After a normal return Resume has already cleared the flag, so the guard has nothing left to
    // do.
    guard.waiting = nullptr;
    return count;
}

// --- windows ------------------------------------------------------------------------------

int TWindowScript::GenericCreate(lua_State* L) {
    lua_settop(L, 1);
    if (!lua_istable(L, 1)) return 0;
    // A copy is pushed for TLuaTable, as AttachWindow later expects the description itself on top
    // of L.
    lua_pushvalue(L, 1);
    TLuaTable table(L);
    TWindowStyle style(&table);
    const str typeName = style.GetString("typename", str());
    TWindowFactory factory = FindWindowKind(typeName);
    TWindow* window = factory ? factory() : nullptr;
    if (!window) return 0;
    // Both flags are set before the window joins the tree, so it is marked as unfinished from its
    // first moment there; AttachWindow takes them off again if the parent refuses it.
    window->SetFlags(window->GetFlags() | kWindowInitPending | kWindowPostInitPending);
    AttachWindow(L, window, true);
    return 0;
}

void TWindowScript::AttachWindow(lua_State* L, TWindow* window, bool fallback) {
    TWindow* current = GetCurrentWindow();
    if (!current) {
        WriteLog(str::Format("GenericCreate: no window to attach '%s' to", window->GetClassName()));
        // No parent has seen this window, so it is deleted directly, unlike a refused one below.
        delete window;
        return;
    }
    if (current->AddChild(window, true)) {
        lua_pushvalue(L, -1);
        TLuaTable table(L);
        TWindowStyle style(&table);
        window->Init(&style);
        // Pushed after Init, so that windows created from here on become its children; PopWindow
        // brings the parent back.
        mWindowStack.push_back(window);
        // Read after Init, so the globals hold the size the description led to.
        lua_pushnumber(L, window->GetWidth());
        lua_setglobal(L, "gDialogWidth");
        lua_pushnumber(L, window->GetHeight());
        lua_setglobal(L, "gDialogHeight");
        return;
    }
    // AddChild has handed the refused window to the deferred deletion. The
    // description's children still need a window to go to.
    window->SetFlags(window->GetFlags() & ~uint32_t(kWindowInitPending | kWindowPostInitPending));
    // The replacement is tried with fallback false, so a parent that refuses that one too ends the
    // recursion after a single extra round.
    if (!fallback) return;
    TWindow* plain = TWindow::Create();
    plain->SetFlags(plain->GetFlags() | kWindowInitPending | kWindowPostInitPending);
    // The plain window is initialised from the same description, still on top of L, and takes the
    // refused window's place on the stack.
    AttachWindow(L, plain, false);
}

void TWindowScript::PostCreate(TLuaTable* table, str) {
    // Works on the current window, so it has to run before PopWindow takes the finished window off
    // the stack.
    TWindow* current = GetCurrentWindow();
    if (!current || !table) return;
    TWindowStyle style(table);
    current->PostChildrenInit(&style);
}

void TWindowScript::SetPosition(str name, int x, int y) {
    TWindow* window = FindInTopModal(name);
    if (!window) return;
    // Centred and far-edge values need a parent's size; a window without a parent gets the numbers
    // unchanged.
    if (TWindow* parent = window->GetParent()) {
        x = ResolveCoordinate(x, parent->GetWidth(), window->GetWidth());
        y = ResolveCoordinate(y, parent->GetHeight(), window->GetHeight());
    }
    window->SetPosition(x, y);
    if (TWindowManager* manager = Manager()) manager->MarkRedraw();
}

void TWindowScript::SetWindowName(str name) {
    if (TWindow* current = GetCurrentWindow()) current->SetName(name);
}

void TWindowScript::FillRect(TLuaTable* rect, TLuaTable* colour) {
    TWindowManager* manager = Manager();
    if (!manager || !rect || !colour) return;
    TRect r(rect->GetIntAt(1, 0), rect->GetIntAt(2, 0), rect->GetIntAt(3, 0), rect->GetIntAt(4, 0));
    const TColor c(float(colour->GetNumberAt(1, 0)), float(colour->GetNumberAt(2, 0)),
                   float(colour->GetNumberAt(3, 0)), float(colour->GetNumberAt(4, 0)));
    // Trimmed to the screen first, so the clip rectangle pushed below does not reach past it.
    if (TScreen* screen = manager->GetScreen()) r.Intersect(r, screen->GetRect());
    TWindowRenderer* renderer = manager->GetRenderer();
    // A pushed clip rectangle replaces the one below, so the fill is bounded by its own rectangle
    // and not by the clip in force; the pop brings that one back.
    renderer->PushClipRect(r);
    renderer->FillRect(r, c);
    renderer->PopClipRect();
}

void TWindowScript::DoSelectLayer(int layer) {
    if (TLayeredWindow* layered = WindowCast<TLayeredWindow>(GetCurrentWindow())) layered->SelectLayer(layer);
}

bool TWindowScript::SetWindowVisible(str name, bool visible) {
    // Searches outward from the top modal window through its parents, so the match nearest to the
    // top wins. SetPosition, by contrast, does not look beyond the top modal.
    for (TWindow* w = TopModal(); w; w = w->GetParent()) {
        TWindow* found = w->FindChild(name, -1);
        if (!found) continue;
        const uint32_t flags = found->GetFlags();
        found->SetFlags(visible ? flags | kWindowVisible : flags & ~uint32_t(kWindowVisible));
        if (!visible)
            if (TButton* button = WindowCast<TButton>(found)) button->OnMouseLeave();
        if (TWindowManager* manager = Manager()) manager->MarkRedraw();
        return true;
    }
    return false;
}

void TWindowScript::PopWindow() {
    // The bottom entry stays, so unbalanced pops cannot leave new windows without a parent:
    // [modal, panel] becomes [modal], and a further call changes nothing.
    if (mWindowStack.size() > 1) mWindowStack.pop_back();
}

void TWindowScript::RealSetFocus(str name) {
    TWindow* current = GetCurrentWindow();
    TWindowManager* manager = Manager();
    if (!current || !manager) return;
    // A name that is not found passes null on to SetFocus.
    manager->SetFocus(current->FindChild(name, -1));
}

void TWindowScript::UpdateWindow() {
    if (TWindowManager* manager = Manager()) manager->MarkRedraw();
}

str TWindowScript::PushModal(str name) {
    TWindowManager* manager = Manager();
    if (!manager) return str();
    auto* modal = new TModalWindow();
    modal->SetName(name);
    manager->PushModal(modal);
    // Read back from the modal window after the push, so the caller gets the name the window goes
    // by and not just its own argument.
    return modal->GetModalName();
}

void TWindowScript::ClearModalChildren() {
    TModalWindow* top = TopModal();
    if (!top) return;
    // The modal window itself stays in place: its tasks and children go, and it is left with no
    // size at the origin.
    top->ClearTasks();
    top->DeleteChildren();
    top->SetSize(0, 0);
    top->SetPosition(0, 0);
}

int TWindowScript::GetWindowDepth() {
    int depth = 0;
    // The top modal window counts too: one whose parent has no parent gives 2, and no modal window
    // gives 0.
    for (TWindow* w = TopModal(); w; w = w->GetParent()) ++depth;
    return depth;
}

void TWindowScript::DoPopModal(str name) {
    if (TWindowManager* manager = Manager()) manager->DoPopModal(name);
}

TMessage* TWindowScript::CreateCloseMessage() {
    // With no current window the name stays empty: no modal window takes
    // such a close message, it reaches the script.
    TWindow* current = GetCurrentWindow();
    // The serial is written in hexadecimal, padded with spaces and not zeros to eight characters:
    // 255 becomes six spaces and "ff".
    const str name = current ? str::Format("%8x", unsigned(current->GetSerial())) : str();
    return new TMessage(kCloseWindow, name, nullptr);
}

int TWindowScript::PostLuaMessage(lua_State* L, bool toParent) {
    TLuaMessageWrapper* wrapper = TLuaMessageWrapper::FromLua(L, 1);
    if (!wrapper) {
        WriteLog(toParent ? "PostMessageToParent: the argument is not a message"
                          : "PostMessage: the argument is not a message");
        return 0;
    }
    TWindowManager* manager = Manager();
    if (!manager) {
        // Nobody takes the wrapper without a manager, so it is deleted here.
        delete wrapper;
        return 0;
    }
    if (toParent) {
        TModalWindow* top = manager->GetTopModal();
        // The target is the window below the top modal one; without a top modal window it is null.
        wrapper->SetWindow(top ? top->GetParent() : nullptr);
    }
    manager->PostMessage(wrapper);
    return 0;
}

int TWindowScript::PostMessage(lua_State* L) {
    return PostLuaMessage(L, false);
}

int TWindowScript::PostMessageToParent(lua_State* L) {
    return PostLuaMessage(L, true);
}

void TWindowScript::DestroyWindow(str name) {
    TWindow* current = GetCurrentWindow();
    TWindowManager* manager = Manager();
    if (!current || !manager) return;
    TWindow* found = current->FindChild(name, -1);
    if (!found) return;
    TWindow* parent = found->GetParent();
    if (!parent) return;
    // The window leaves the tree at once, so later searches by name miss it; its deletion is left
    // to the manager. A window without a parent is not touched at all.
    parent->RemoveChild(found);
    manager->SafeDestroyWindow(found);
}

void TWindowScript::DoFitToChildren() {
    if (TWindow* current = GetCurrentWindow()) current->FitToChildren();
}

void TWindowScript::RegisterHotkey(str key, str buttonName) {
    if (key.IsEmpty()) return;
    if (TModalWindow* top = TopModal()) top->RegisterHotkey(key, buttonName);
}

// --- text -----------------------------------------------------------------------------------

str TWindowScript::TagHotKey(str key, str label, str) {
    if (key.IsEmpty()) return label;
    // The last character of the key decides, so "@F" and "f" mean the same; StripKeyFromLabel
    // makes keys of the first form.
    const unsigned wanted = AsciiLower(key.CharAt(key.Length() - 1));
    const int length = label.Length();
    for (int i = 0; i < length; ++i) {
        const unsigned c = label.CharAt(i);
        if (AsciiLower(c) != wanted) continue;
        str out = label.Substring(0, i);
        out += "<u>";
        // The label's own character goes in, not the lowered one, and just the first match is
        // marked: "@F" with "Off" gives "O<u>f</u>f".
        out.AppendChar(c);
        out += "</u>";
        out += label.Substring(i + 1);
        return out;
    }
    return label;
}

int TWindowScript::StripKeyFromLabel(lua_State* L) {
    // The label is the last argument, whatever comes before it; with no arguments both results are
    // empty.
    const int top = lua_gettop(L);
    str label = top > 0 ? ToStr(L, top) : str();
    str key;
    const int length = label.Length();
    for (int i = 0; i < length; ++i) {
        if (label.CharAt(i) != '&') continue;
        // "&Save" gives "Save" and "@S", and "A && B" gives "A & B" and "@&". At the end of the
        // label or before a character above 127 the mark is still removed, but the key stays
        // empty.
        if (i + 1 < length && label.CharAt(i + 1) <= 127) key = str("@").ConcatChar(label.CharAt(i + 1));
        label.Erase(i, 1);
        break;
    }
    lua_pushlstring(L, label.CStr(), size_t(label.ByteLength()));
    lua_pushlstring(L, key.CStr(), size_t(key.ByteLength()));
    return 2;
}

str TWindowScript::GetString(str label, str a1, str a2, str a3, str a4, str a5) {
    // A leading '#' marks text to be shown as it is: "#OK" gives "OK" without a look at the string
    // table.
    if (label.IsNotEmpty() && label.CharAt(0) == '#') return label.Substring(1);
    TScriptServices* services = ScriptServices();
    TStringTable* table = services ? services->GetStringTable() : nullptr;
    // Without a table the label comes back unchanged and the arguments are not filled in.
    if (!table) return label;
    return table->GetString(label, a1, a2, a3, a4, a5);
}

// --- platform --------------------------------------------------------------------------------

int TWindowScript::RandRange(int lo, int hi) {
    TScriptServices* services = ScriptServices();
    return services ? services->RandRange(lo, hi) : lo;
}

float TWindowScript::RandFloat() {
    TScriptServices* services = ScriptServices();
    return services ? services->RandFloat() : 0.0f;
}

int TWindowScript::GetTimer() {
    TFoundationServices* services = FoundationServices();
    return services ? int(services->GetTime()) : 0;
}

bool TWindowScript::StringToClipboard(str text) {
    TScriptServices* services = ScriptServices();
    return services && services->SetClipboardText(text);
}

void TWindowScript::PlaySound(str name) {
    // Each call starts an instance that plays to its end: a sound asked for
    // again and again in one frame (a loop) starts once, whatever options
    // follow its file name.
    TWindowManager* manager = Manager();
    const uint64_t frame = manager ? manager->GetUpdateCount() : 0;
    // A changed update count means a new frame, so the record of started sounds begins again.
    if (frame != mSoundsFrame) {
        mSoundsFrame = frame;
        mSoundsStarted.clear();
    }
    const int options = name.FindChar('?');
    str file = name;
    // "click.wav?a" and "click.wav?b" both count as "click.wav"; the full name, options included,
    // still goes to GetSound.
    if (options >= 0) file.Erase(options);
    if (mSoundsStarted.count(file)) return;
    TSoundPlayer& player = TSoundPlayer::Instance();
    if (std::shared_ptr<TSoundPlayer::Sound> sound = player.GetSound(name, false)) {
        // Noted once the sound has been obtained, so a file that gave none is tried again at the
        // next call.
        mSoundsStarted.insert(file);
        player.Play(sound, 0);
    }
}

// --- movie host --------------------------------------------------------------------------------

TFlashHost* TWindowScript::CreateMovieHost(const str& file) {
    return new TFlashHost(file);
}

int TWindowScript::StartMovie(lua_State* L) {
    const str file = ToStr(L, 1);
    const bool translate = ToFlag(L, 2);
    const bool interactive = ToFlag(L, 3);
    bool started = false;
    // An empty name starts nothing and also leaves a running movie alone; the script gets false.
    if (file.IsNotEmpty()) {
        // One host at a time: a movie still running is closed first.
        StopMovie();
        mMovieHost.reset(CreateMovieHost(file));
        started = mMovieHost && mMovieHost->Start(translate, interactive);
        // A host that did not start is dropped, so IsMovieReady does not report it.
        if (!started) mMovieHost.reset();
    }
    lua_pushboolean(L, started ? 1 : 0);
    return 1;
}

bool TWindowScript::IsMoviePlaying() {
    return mMovieHost && mMovieHost->IsPlaying();
}

bool TWindowScript::IsMovieReady() {
    // True as soon as a host exists, even if it is no longer playing; IsMoviePlaying asks the host
    // itself.
    return mMovieHost != nullptr;
}

void TWindowScript::StopMovie() {
    if (!mMovieHost) return;
    mMovieHost->Close();
    mMovieHost.reset();
}

str TWindowScript::GetMovieVariable(str name, str def) {
    // This test also covers a missing host, so the pointer can be used below.
    if (!IsMoviePlaying()) return def;
    return mMovieHost->GetVariable(name, def);
}

bool TWindowScript::SetMovieVariable(str name, str value) {
    if (!IsMoviePlaying()) return false;
    mMovieHost->SetVariable(name, value);
    return true;
}

void TWindowScript::StopMovieKeepStack() {
    lua_State* L = GetState();
    const int top = L ? lua_gettop(L) : 0;
    StopMovie();
    // Brings the stack back to its height before the stop, so a caller in the middle of a Lua call
    // finds its own values where it left them.
    if (L) lua_settop(L, top);
}

}  // namespace VO50
