#pragma once

// Test support for the window script and the window library: the window
// fixture with a real window script installed, a movie host that plays
// when told to, and two small window classes made by name from Lua.

#include <map>
#include <string>

#include "LuaTestSupport.h"
#include "core/script/windows/TFlashHost.h"
#include "core/script/lua/LuaUtil.h"
#include "RecordingSoundPlayer.h"
#include "WindowTestSupport.h"

namespace VO50::test {

// Plays when its start answer says so; records what it is asked.
class FakeMovieHost : public TFlashHost {
public:
    FakeMovieHost(const str& movie, CallLog* log, bool startAnswer)
        : TFlashHost(movie), mLog(log), mStartAnswer(startAnswer) {}
    ~FakeMovieHost() override { mLog->push_back(std::string("movie delete ") + GetMovie().CStr()); }

    bool Start(bool translate, bool interactive) override {
        mLog->push_back(std::string("movie start ") + GetMovie().CStr() + (translate ? " translate" : "") +
                        (interactive ? " interactive" : ""));
        playing = mStartAnswer;
        return mStartAnswer;
    }
    bool IsPlaying() override { return playing; }
    void SetVariable(const str& name, const str& value) override { variables[name.CStr()] = value.CStr(); }
    str GetVariable(const str& name, const str& def) override {
        auto it = variables.find(name.CStr());
        return it == variables.end() ? def : str(it->second.c_str());
    }
    void Close() override {
        mLog->push_back(std::string("movie close ") + GetMovie().CStr());
        playing = false;
    }

    bool playing = false;
    std::map<std::string, std::string> variables;

private:
    CallLog* mLog;
    bool mStartAnswer;
};

// The window script with the movie host made by the test.
class TestWindowScript : public TWindowScript {
public:
    explicit TestWindowScript(CallLog* log) : mLog(log) {}

    bool fakeMovies = false;
    bool movieStarts = true;
    FakeMovieHost* lastHost = nullptr;

protected:
    TFlashHost* CreateMovieHost(const str& file) override {
        if (!fakeMovies) return TWindowScript::CreateMovieHost(file);
        lastHost = new FakeMovieHost(file, mLog, movieStarts);
        return lastHost;
    }

private:
    CallLog* mLog;
};

// Closes its modal window when pressed, as a closing button does: its name
// goes to "gReturnValue" and a close message named with the modal name is
// posted.
class CloserWindow : public TWindow {
public:
    static TWindow* Create() { return new CloserWindow(); }
    bool OnMouseDown(const TPoint&) override {
        TWindowManager* manager = TWindowManager::Instance();
        manager->GetScript()->SetGlobalString("gReturnValue", GetName());
        TModalWindow* modal = GetParentModal();
        manager->PostMessage(new TMessage(kCloseWindow, modal ? modal->GetModalName() : str(), this));
        return true;
    }
};

// A window that refuses to be attached.
class RefusingWindow : public TWindow {
public:
    static TWindow* Create() { return new RefusingWindow(); }
    const char* GetClassName() const override { return "RefusingWindow"; }
    bool OnAttach() override { return false; }
};

// The window fixture with a real window script (owned by the platform's
// task list) and a recording sound player.
class WindowScriptFixture : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        script = new TestWindowScript(&calls);
        manager->SetScript(script);
        L = script->GetOwnState();
    }

    // Runs Lua on the script's own state, never through the coroutine.
    std::string Exec(const std::string& code) { return ExecLua(L, code); }
    // tostring of a Lua expression, evaluated on the own state.
    std::string Eval(const std::string& expression) { return EvalLua(L, expression); }
    // Starts body as the script's coroutine; it runs up to its first wait.
    int Start(const std::string& body) {
        return script->DoLuaString(("return function() " + body + " end").c_str());
    }
    bool CoroutineAlive() const { return script->GetNestedScript() != nullptr; }
    // One frame of the window manager's update.
    void Frame() { manager->Update(); }
    void Post(int type, const char* name) {
        manager->PostMessage(new TMessage(type, name, nullptr));
        manager->ProcessMessages();
    }

    TestWindowScript* script = nullptr;
    lua_State* L = nullptr;
    RecordingSoundPlayer sounds;
};

}  // namespace VO50::test
