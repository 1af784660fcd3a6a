#pragma once

// Test support for the window tree and the window manager: a platform with
// the manager installed, a renderer that records what it is asked to do, a
// stand-in window script, and windows and buttons that record their calls.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/Log.h"
#include "core/foundation/TPlatformEvent.h"
#include "tests/core/script/TestScriptServices.h"
#include "core/script/windows/TButton.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TMessage.h"
#include "core/script/windows/TMessageListener.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TScreen.h"
#include "core/script/windows/TWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowRenderer.h"
#include "core/script/windows/TWindowScript.h"
#include "core/script/windows/TWindowStyle.h"

namespace VO50::test {

// One line per call, in call order, shared by everything a test records.
using CallLog = std::vector<std::string>;

inline std::string RectText(const TRect& r) {
    std::ostringstream s;
    s << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    return s.str();
}

// Keeps clip and viewport stacks as the facade does and records the frame,
// the fills and the stack calls.
class RecordingRenderer : public TWindowRenderer {
public:
    explicit RecordingRenderer(CallLog* log, int width = 800, int height = 600) : mLog(log) {
        mClip.push_back(TRect(0, 0, width, height));
        mViewport.push_back(TRect(0, 0, width, height));
    }
    bool BeginDraw() override {
        mLog->push_back("BeginDraw");
        return beginResult;
    }
    void EndDraw() override { mLog->push_back("EndDraw"); }
    void ClearZBuffer(float) override { mLog->push_back("ClearZBuffer"); }
    TRect GetClipRect() const override { return mClip.back(); }
    void PushClipRect(const TRect& r) override { mClip.push_back(r); }
    void PopClipRect() override {
        if (mClip.size() > 1) mClip.pop_back();
    }
    TRect GetViewport() const override { return mViewport.back(); }
    void PushViewport(const TRect& r) override { mViewport.push_back(r); }
    void PopViewport() override {
        if (mViewport.size() > 1) mViewport.pop_back();
    }
    void FillRect(const TRect& r, const TColor&) override { mLog->push_back("Fill " + RectText(r)); }
    bool Begin2d() override {
        mLog->push_back("Begin2d");
        return true;
    }
    void End2d() override { mLog->push_back("End2d"); }

    size_t ClipDepth() const { return mClip.size(); }
    size_t ViewportDepth() const { return mViewport.size(); }
    bool beginResult = true;

private:
    CallLog* mLog;
    std::vector<TRect> mClip;
    std::vector<TRect> mViewport;
};

// A window that records its operations as "<name> <operation> <details>"
// and answers what the test sets.
class ProbeWindow : public TWindow {
public:
    ProbeWindow(CallLog* log, const char* name, TRect rect = TRect()) : mLog(log) {
        SetName(name);
        SetPosition(rect.left, rect.top);
        SetSize(rect.right - rect.left, rect.bottom - rect.top);
    }
    ~ProbeWindow() override {
        if (destroyed) *destroyed = true;
    }

    bool OnMouseDown(const TPoint& p) override { return Note("down", p, takeMouse); }
    bool OnMouseButton(const TPoint& p, int) override { return Note("button", p, takeMouse); }
    bool OnMouseUp(const TPoint& p) override { return Note("up", p, takeMouse); }
    bool OnMouseMove(const TPoint& p) override { return Note("move", p, takeMouse); }
    bool OnMouseHover(const TPoint& p) override { return Note("hover", p, takeMouse); }
    bool OnMouseLeave() override {
        Say("leave");
        if (stopTrackingOnLeave) TrackMouseLeave(false);
        return false;
    }
    bool OnChar(str c) override {
        Say("char " + std::to_string(c.CharAt(0)));
        return takeKeys;
    }
    bool OnKeyDown(unsigned char key, int) override {
        Say("keydown " + std::to_string(key));
        return takeKeys;
    }
    bool OnKeyUp(unsigned char key) override {
        Say("keyup " + std::to_string(key));
        return takeKeys;
    }
    bool OnMessage(TMessage* m) override {
        Say("message " + std::to_string(m->GetType()) + " " + m->GetName().CStr());
        return takeMessages;
    }
    void OnFocusGained(TWindow*) override { Say("focus"); }
    void Draw() override { Say("draw"); }
    void PostDraw() override { Say("postdraw"); }
    void OnModalPopped() override { Say("popped"); }
    bool Update() override {
        Say("update");
        return --updatesLeft > 0;
    }

    // Sets the unchangeable focus-on-click bit, as a focus-taking control's
    // constructor does.
    void MakeFocusOnClick() { AddConstructionFlags(kWindowFocusOnClick); }

    bool takeMouse = false;
    bool takeKeys = false;
    bool takeMessages = false;
    bool stopTrackingOnLeave = false;
    int updatesLeft = 1;
    bool* destroyed = nullptr;

private:
    bool Note(const char* what, const TPoint& p, bool answer) {
        Say(std::string(what) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
        return answer;
    }
    void Say(const std::string& text) { mLog->push_back(std::string(GetName().CStr()) + " " + text); }

    CallLog* mLog;
};

// A modal window that records like a probe.
class ProbeModal : public TModalWindow {
public:
    ProbeModal(CallLog* log, const char* name) : mLog(log) { SetName(name); }
    void Draw() override { mLog->push_back(std::string(GetName().CStr()) + " draw"); }
    void OnModalPopped() override { mLog->push_back(std::string(GetName().CStr()) + " popped"); }

private:
    CallLog* mLog;
};

// A button whose press is recorded; the answer is set by the test.
class ProbeButton : public TButton {
public:
    ProbeButton(CallLog* log, const char* name, uint32_t flags = 0) : mLog(log) {
        SetName(name);
        SetSize(10, 10);
        if (flags) SetFlags(GetFlags() | flags);
    }
    bool DoPress() override {
        mLog->push_back(std::string(GetName().CStr()) + " press");
        return pressResult;
    }
    bool pressResult = true;

private:
    CallLog* mLog;
};

// Stands in for the window script: records what reaches it.
class StandInScript : public TWindowScript {
public:
    explicit StandInScript(CallLog* log) : mLog(log) {}
    bool ReceiveMessage(TMessage* message, TLuaFunction* command) override {
        if (message)
            mLog->push_back("script " + std::to_string(message->GetType()) + " " + message->GetName().CStr());
        delete message;
        delete command;
        return true;
    }
    void ResetWindowStack(TWindow* window) override {
        TWindowScript::ResetWindowStack(window);
        mLog->push_back(std::string("stack ") + (window ? window->GetName().CStr() : "none"));
    }
    int Resume(int nArgs) override {
        mLog->push_back("script resume " + std::to_string(nArgs));
        return 0;
    }

private:
    CallLog* mLog;
};

// Hears targetless messages; takes them when told to.
class ProbeListener : public TMessageListener {
public:
    ProbeListener(CallLog* log, bool take) : mLog(log), mTake(take) {}
    bool OnMessage(TMessage* m) override {
        mLog->push_back("listener " + std::to_string(m->GetType()) + " " + m->GetName().CStr());
        return mTake;
    }

private:
    CallLog* mLog;
    bool mTake;
};

inline TPlatformEvent MakeEvent(int type, int x = 0, int y = 0, int key = 0, int modifiers = 0) {
    TPlatformEvent e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.key = key;
    e.modifiers = modifiers;
    return e;
}

// A platform with a window manager, a recording renderer (800 x 600) and a
// screen window; the log file in a temporary folder.
class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zvwindowXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mDir = pattern;
        SetLogFolder(mDir.c_str());
        gSwallowNextChar = false;
        platform = std::make_unique<TestScriptServices>();
        platform->SetDeviceReady(true);
        manager = new TWindowManager();
        platform->SetWindowManager(manager);
        renderer = std::make_unique<RecordingRenderer>(&calls);
        manager->SetRenderer(renderer.get());
        screen = new TScreen();
        manager->SetScreen(screen);
    }
    void TearDown() override {
        delete manager;
        platform->SetWindowManager(nullptr);
        platform.reset();
        SetLogFolder(nullptr);
        std::filesystem::remove_all(mDir);
    }

    std::string Log() const {
        std::ifstream in(mDir + "/logfile.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Installs the stand-in script (the platform's task list owns it).
    StandInScript* InstallScript() {
        auto* script = new StandInScript(&calls);
        manager->SetScript(script);
        return script;
    }

    void Send(int type, int x = 0, int y = 0, int key = 0, int modifiers = 0) {
        TPlatformEvent e = MakeEvent(type, x, y, key, modifiers);
        manager->HandleEvent(&e);
    }

    // The entries that start with prefix, in order.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }

    std::string mDir;
    CallLog calls;
    std::unique_ptr<TestScriptServices> platform;
    TWindowManager* manager = nullptr;
    std::unique_ptr<RecordingRenderer> renderer;
    TScreen* screen = nullptr;
};

}  // namespace VO50::test
