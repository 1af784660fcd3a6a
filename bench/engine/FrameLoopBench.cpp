#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/engine/FrameworkCallbacks.h"
#include "core/host/app/null/NullApp.h"
#include "core/host/app/sdl/SdlApp.h"
#include "core/platform/TPlatform.h"
#include "core/platform/TPlatformData.h"
#include "core/render/TRenderer.h"
#include "core/script/windows/TScreen.h"
#include "core/script/windows/TWindowManager.h"

namespace {

using namespace VO50;

// The framework's loop runs once per App (a posted quit stays), so each
// benchmark runs one loop for kFrames frames and reports the time per frame.
constexpr int kFrames = 2000;

int gFramesLeft = 0;
std::chrono::steady_clock::time_point gFirstFrame;

bool GameEvent(TPlatformEvent* event) {
    if (TWindowManager* manager = TWindowManager::Instance()) manager->HandleEvent(event);
    return true;
}
bool GameUpdate(float) {
    if (TWindowManager* manager = TWindowManager::Instance()) manager->Update();
    return true;
}
bool GameDraw() {
    if (TWindowManager* manager = TWindowManager::Instance()) manager->Draw();
    // Timed from the second frame on, so start-up is not counted.
    if (gFramesLeft == kFrames) gFirstFrame = std::chrono::steady_clock::now();
    if (--gFramesLeft == 0) TPlatform::Instance()->PostQuitMessage(0);
    return true;
}

// An idle game: a window tree of the bare screen drawn through the renderer
// each frame (without a screen the window manager quits).
void RunIdleLoop(benchmark::State& state, std::unique_ptr<host::App> app) {
    host::App* framework = app.get();
    // A frame's own cost, not the frame cap's pace.
    framework->SetFrameCap(false);
    TPlatformServices services;
    services.app = std::move(app);
    auto* platform = new TPlatform(new TPlatformData(std::move(services), str()));
    TPlatformData& data = *platform->GetPlatformData();
    auto* manager = new TWindowManager();
    data.SetWindowManager(manager);
    TRenderer::Instance();
    data.GetCallbacks().event = GameEvent;
    data.GetCallbacks().update = GameUpdate;
    data.GetCallbacks().draw = GameDraw;
    InstallFrameworkCallbacks(data);

    host::ScreenMode mode;
    mode.width = 800;
    mode.height = 600;
    std::string error;
    if (!framework->SetScreenMode(mode, &error)) {
        state.SkipWithError(("no screen: " + error).c_str());
    } else {
        TRenderer::Instance()->SetViewport(TRect(0, 0, 800, 600));
        manager->SetScreen(new TScreen());
        for (auto _ : state) {
            gFramesLeft = kFrames + 1;
            RunMainLoop(data);
            if (gFramesLeft != 0) state.SkipWithError("the loop ended early");
            const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - gFirstFrame;
            state.SetIterationTime(spent.count() / kFrames);
            state.counters["frames"] = kFrames;
            state.counters["loop_ms"] = spent.count() * 1000.0;
        }
    }
    framework->Shutdown();
    data.SetWindowManager(nullptr);
    delete manager;
    TRenderer::DestroyInstance();
    delete platform;
}

void BM_IdleFrameNullApp(benchmark::State& state) {
    RunIdleLoop(state, std::make_unique<host::NullApp>());
}
BENCHMARK(BM_IdleFrameNullApp)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_IdleFrameSdlApp(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    host::SdlAppOptions options;
    options.visible = false;
    auto app = std::make_unique<host::SdlApp>(options);
    if (!app->Started()) {
        state.SkipWithError(("no SDL: " + app->StartError()).c_str());
        return;
    }
    RunIdleLoop(state, std::move(app));
}
BENCHMARK(BM_IdleFrameSdlApp)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
