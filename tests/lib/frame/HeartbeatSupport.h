#pragma once

// The window system with a real window script over the settable platform
// clock, and the library's single instances on top of it.

#include <memory>
#include <string>
#include <vector>

#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/TransformManager.h"
#include "lib/frame/WindowManager.h"
#include "tests/core/platform/TestPlatform.h"
#include "tests/core/script/WindowScriptSupport.h"

namespace zvlib::test {

// An updater that counts its updates.
struct CountingUpdater : public SingletonBase {
    void Update() override { ++updates; }
    int updates = 0;
};

// A window that records its updates and its texture re-creation.
class TextureWindow : public VO50::TWindow, public TextureRecreator {
public:
    TextureWindow(std::vector<std::string>* log, const char* name) : mLog(log) { SetName(name); }
    bool Update() override {
        mLog->push_back(std::string(GetName().CStr()) + " update");
        return true;
    }
    bool RecreateTextures() override {
        mLog->push_back(std::string(GetName().CStr()) + " textures");
        return recreateResult;
    }
    bool recreateResult = true;

private:
    std::vector<std::string>* mLog;
};

class HeartbeatFixture : public VO50::test::WindowScriptFixture {
protected:
    void SetUp() override {
        WindowScriptFixture::SetUp();
        // The library runs on the real services facade, over the window
        // fixture's manager.
        facade = std::make_unique<VO50::TestPlatform>(VO50::str(), std::move(facadeApp));
        facade->Data().SetWindowManager(manager);
        facade->Data().SetDeviceReady(true);
        SetGameFocus(true);
        DeltaTime::Create();
        TransformManager::Create();
        heartbeat = WindowManager::Create();
        facade->Platform().AddTask(heartbeat);
        heartbeat->AddUpdater(TransformManager::Instance(), true);
    }
    void TearDown() override {
        WindowManager::Destroy();
        TransformManager::Destroy();
        DeltaTime::Destroy();
        SetGameFocus(true);
        facade->Data().SetWindowManager(nullptr);
        facade.reset();
        WindowScriptFixture::TearDown();
    }
    // One frame of the window system at platform time ms.
    void FrameAt(uint32_t ms) {
        facade->SetTime(ms);
        manager->Update();
    }
    DeltaTime& Clock() { return *DeltaTime::Instance(); }
    // The window tree drawn through world's renderer on a GL device of
    // w x h; false (with the reason) when no GL device can be made here.
    template <class World>
    bool UseGlScreen(World& world, int w, int h, std::string* error) {
        if (!world.UseGlDevice(w, h, error)) return false;
        facade->Data().SetScreenMode(w, h, false, false, 0);
        world.renderer->SetViewport(VO50::TRect(0, 0, w, h));
        world.renderer->PushClipRect(VO50::TRect(0, 0, w, h));
        manager->SetRenderer(nullptr);  // the tree draws through the renderer
        screen->SetSize(w, h);
        return true;
    }

    WindowManager* heartbeat = nullptr;
    // Given to the facade when set before SetUp.
    std::unique_ptr<VO50::host::App> facadeApp;
    std::unique_ptr<VO50::TestPlatform> facade;
};

}  // namespace zvlib::test
