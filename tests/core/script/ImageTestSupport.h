#pragma once

// Test support for the image windows: the texture world (platform, memory
// image files, asset manager, renderer facade) with a window manager, a
// screen and one modal window on top, Lua description tables, and a PNG of
// four coloured quadrants whose drawn pixels can be traced back to it.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "core/script/windows/TImage.h"
#include "core/script/lua/TScript.h"
#include "tests/core/render/support/TextureTestSupport.h"
#include "tests/core/script/TestScriptServices.h"

namespace VO50::test {

// 16 x 8, opaque: red top left, green top right, blue bottom left, white
// bottom right.
constexpr uint32_t kQuadW = 16, kQuadH = 8;
inline uint32_t QuadrantColor(bool right, bool bottom) {
    if (!bottom) return right ? 0xFF00FF00u : 0xFFFF0000u;
    return right ? 0xFFFFFFFFu : 0xFF0000FFu;
}
inline uint32_t Quadrants(uint32_t x, uint32_t y) {
    return QuadrantColor(x >= kQuadW / 2, y >= kQuadH / 2);
}

class ImageWorld : public ::testing::Test {
protected:
    static constexpr int kScreenW = 64, kScreenH = 48;

    // With gl the tree draws through the facade on an offscreen GL device;
    // otherwise on the null device, recorded.
    void MakeWorld(bool gl) {
        if (gl) {
            std::string error;
            ASSERT_TRUE(world.UseGlDevice(kScreenW, kScreenH, &error)) << "no GL device: " << error;
            world.renderer->SetViewport(TRect(0, 0, kScreenW, kScreenH));
            world.renderer->PushClipRect(TRect(0, 0, kScreenW, kScreenH));
        } else {
            world.UseNullDevice();
            world.platform.SetScreenMode(kScreenW, kScreenH, false, false, 0);
        }
        world.platform.SetDeviceReady(true);
        manager = new TWindowManager();
        world.platform.SetWindowManager(manager);
        if (!gl) {
            recorder = std::make_unique<RecordingRenderer>(&calls, kScreenW, kScreenH);
            manager->SetRenderer(recorder.get());
        }
        screen = new TScreen();
        manager->SetScreen(screen);
        modal = new TModalWindow();
        modal->SetName("modal");
        manager->PushModal(modal);
        script = std::make_unique<TScript>();
    }
    void TearDown() override {
        delete manager;
        world.platform.SetWindowManager(nullptr);
        script.reset();
    }

    // A style's table from a Lua expression.
    std::unique_ptr<TLuaTable> Table(const std::string& expression) {
        lua_State* L = script->GetOwnState();
        EXPECT_EQ(luaL_dostring(L, ("return " + expression).c_str()), 0) << expression;
        return std::make_unique<TLuaTable>(L);
    }

    // A window made by its factory and initialised from the description,
    // as the window script does, inside the parent (the modal window).
    template <class W>
    W* Make(const std::string& description, TWindow* parent = nullptr) {
        auto* window = static_cast<W*>(W::Create());
        (parent ? parent : modal)->AddChild(window, true);
        auto table = Table(description);
        TWindowStyle style(table.get());
        window->Init(&style);
        window->PostChildrenInit(&style);
        return window;
    }

    void Send(int type, int x, int y) {
        TPlatformEvent e = MakeEvent(type, x, y);
        manager->HandleEvent(&e);
    }

    std::vector<uint32_t> Screen() {
        std::vector<uint32_t> px;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(world.device->ReadBackBuffer(px, w, h), gpu::Result::Ok);
        EXPECT_EQ(w, uint32_t(kScreenW));
        EXPECT_EQ(h, uint32_t(kScreenH));
        return px;
    }

    // Each channel within tolerance; the back buffer keeps no alpha.
    static bool Near(uint32_t got, uint32_t want, int tolerance) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
            if (a - b > tolerance || b - a > tolerance) return false;
        }
        return true;
    }

    TextureWorldWith<TestScriptServices> world;  // destroyed last
    CallLog calls;
    std::unique_ptr<RecordingRenderer> recorder;
    std::unique_ptr<TScript> script;
    TWindowManager* manager = nullptr;
    TScreen* screen = nullptr;
    TModalWindow* modal = nullptr;
};

}  // namespace VO50::test
