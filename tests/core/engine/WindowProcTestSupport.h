#pragma once

// A headless engine for the window procedure and frame loop tests: the
// facade over a NullApp, a window manager, the game's callbacks recording
// what they get, and the engine's callbacks installed in the framework.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/engine/DeviceCallbacks.h"
#include "core/engine/FrameworkCallbacks.h"
#include "core/engine/WindowProc.h"
#include "core/foundation/Log.h"
#include "core/host/app/null/NullApp.h"
#include "core/foundation/Settings.h"
#include "core/platform/TPlatform.h"
#include "core/platform/TPlatformData.h"
#include "tests/core/platform/TestPlatform.h"
#include "core/render/TRenderer.h"
#include "core/script/windows/TWindowManager.h"
#include "tests/core/foundation/support/TestFolder.h"

namespace VO50::test {

// Keyboard usages (the scancodes the framework reports).
constexpr int32_t kUsageA = 4;
constexpr int32_t kUsageReturn = 40;
constexpr int32_t kUsageF1 = 58;

// What the game's callbacks saw, in order ("event T K X Y M", "update",
// "draw"), and how they answer.
struct GameRecord {
    std::vector<std::string> calls;
    std::vector<TPlatformEvent> events;
    bool eventAnswer = true;
    int drawsBeforeQuit = -1;  // > 0: the draw that posts quit 0 through the facade
    std::function<void()> onDraw;
};

inline GameRecord* gGame = nullptr;

inline bool RecordEvent(TPlatformEvent* e) {
    gGame->events.push_back(*e);
    gGame->calls.push_back("event " + std::to_string(e->type) + " " + std::to_string(e->key) + " " +
                           std::to_string(e->x) + " " + std::to_string(e->y) + " " +
                           std::to_string(e->modifiers));
    return gGame->eventAnswer;
}
inline bool RecordUpdate(float) {
    gGame->calls.push_back("update");
    return true;
}
inline bool RecordDraw() {
    gGame->calls.push_back("draw");
    if (gGame->onDraw) gGame->onDraw();
    if (gGame->drawsBeforeQuit > 0 && --gGame->drawsBeforeQuit == 0)
        TPlatform::Instance()->PostQuitMessage(0);
    return true;
}

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        gGame = &game;
        TPlatformServices services;
        auto app = std::make_unique<host::NullApp>();
        nullApp = app.get();
        services.app = std::move(app);
        services.time = std::make_unique<FakeTimeSource>();
        platform = new TPlatform(new TPlatformData(std::move(services), CommandLine()));
        manager = new TWindowManager();
        Data().SetWindowManager(manager);
        TGameCallbacks& cb = Data().GetCallbacks();
        cb.event = RecordEvent;
        cb.update = RecordUpdate;
        cb.draw = RecordDraw;
        SetSoundPauseHook([this](bool paused) { sound.push_back(paused ? "pause" : "resume"); });
        InstallFrameworkCallbacks(Data());
    }

    void TearDown() override {
        // The framework's shutdown calls back into the engine: first.
        nullApp->Shutdown();
        SetSoundPauseHook({});
        SetFullScreenHook({});
        SetDeviceHooks({});
        Data().SetWindowManager(nullptr);
        delete manager;
        TRenderer::DestroyInstance();
        delete platform;  // also empties the settings
        gGame = nullptr;
    }

    virtual str CommandLine() const { return str(); }

    TPlatformData& Data() { return *platform->GetPlatformData(); }

    // Makes the window and device in a mode.
    void OpenScreen(uint32_t w = 800, uint32_t h = 600, bool full = false, bool keepAspect = false) {
        // The platform data makes the window and device through the framework.
        Data().SetScreenMode(int(w), int(h), full, keepAspect, 0);
        ASSERT_NE(nullApp->GetDevice(), nullptr);
    }

    // Runs the framework's loop until the game has drawn n frames.
    int RunFrames(int n) {
        game.drawsBeforeQuit = n;
        return RunMainLoop(Data());
    }

    static host::InputEvent Key(int32_t usage, bool down, uint32_t keys = 0) {
        host::InputEvent e;
        e.kind = down ? host::InputEvent::Kind::KeyDown : host::InputEvent::Kind::KeyUp;
        e.scancode = usage;
        e.keys = keys;
        return e;
    }
    static host::InputEvent Pointer(host::InputEvent::Kind kind, int32_t x, int32_t y, int32_t button = 0) {
        host::InputEvent e;
        e.kind = kind;
        e.x = x;
        e.y = y;
        e.button = button;
        return e;
    }
    static host::InputEvent Simple(host::InputEvent::Kind kind) {
        host::InputEvent e;
        e.kind = kind;
        return e;
    }

    GameRecord game;
    std::vector<std::string> sound;
    TPlatform* platform = nullptr;
    host::NullApp* nullApp = nullptr;
    TWindowManager* manager = nullptr;
};

}  // namespace VO50::test
