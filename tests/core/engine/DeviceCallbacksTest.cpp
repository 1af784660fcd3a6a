#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/foundation/TAssetManager.h"
#include "core/foundation/TMutex.h"
#include "core/foundation/TTask.h"
#include "core/engine/EngineHooks.h"
#include "core/host/gpu/null/NullDevice.h"
#include "core/platform/TPlatformHooks.h"
#include "core/sound/TSoundManagerData.h"
#include "core/render/TRendererImpl.h"
#include "core/render/TSurfaceTexture.h"
#include "core/script/text/TRendererGlyphDevice.h"
#include "core/script/text/TZvMiniVecDraw.h"
#include "tests/core/engine/WindowProcTestSupport.h"

namespace VO50::test {
namespace {

using ::testing::ElementsAre;

// --- device acceptance -------------------------------------------------------------

struct AcceptCase {
    const char* name;
    void (*change)(TDeviceCaps&);
    const char* setting;  // set to "1" for the case, or null
    gpu::Format backBuffer;
    bool accepted;
    const char* line;  // the log line expected, or null for none
};

class DeviceAcceptanceTest : public ::testing::TestWithParam<AcceptCase> {
protected:
    void SetUp() override { ResetDeviceCallbackState(); }
    void TearDown() override { ClearSettings(); }
};

TEST_P(DeviceAcceptanceTest, ChecksInOrder) {
    const AcceptCase& c = GetParam();
    LogCapture log;
    if (c.setting) SetSetting(c.setting, "1");
    TDeviceCaps caps;
    if (c.change) c.change(caps);
    EXPECT_EQ(IsDeviceAcceptable(caps, c.backBuffer, true), c.accepted);
    if (c.line) {
        EXPECT_EQ(log.Count(c.line), 1) << log.Text();
    } else {
        EXPECT_EQ(log.Count("Device failed"), 0) << log.Text();
    }
}

constexpr gpu::Format kX8 = gpu::Format::X8R8G8B8;

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceAcceptanceTest,
    ::testing::Values(
        AcceptCase{"GlDevice", nullptr, nullptr, kX8, true, nullptr},
        AcceptCase{"R5G6B5BackBuffer", nullptr, nullptr, gpu::Format::R5G6B5, false, nullptr},
        AcceptCase{"A8R8G8B8BackBuffer", nullptr, nullptr, gpu::Format::A8R8G8B8, false, nullptr},
        AcceptCase{"NoAlphaCompare", [](TDeviceCaps& c) { c.alphaCompare = false; }, nullptr, kX8, false,
                   "Device failed: No support for alpha test D3DCMP_GREATEREQUAL"},
        AcceptCase{"NoAlphaCompareAlphaTestDisabled", [](TDeviceCaps& c) { c.alphaCompare = false; },
                   "disablealphatest", kX8, true, nullptr},
        AcceptCase{"NoFormats", [](TDeviceCaps& c) { c.formatsChoosable = false; }, nullptr, kX8, false,
                   nullptr},
        AcceptCase{"NoBlending", [](TDeviceCaps& c) { c.postPixelShaderBlending = false; }, nullptr, kX8,
                   false, "Device failed: No support for alpha blending."},
        AcceptCase{"NoWrapAndMip", [](TDeviceCaps& c) { c.wrapAndMip = false; }, nullptr, kX8, false,
                   "Device failed: No support for texture wrapping and mipmapping."},
        AcceptCase{"NoRenderTargets", [](TDeviceCaps& c) { c.renderTargetTextures = false; }, nullptr, kX8,
                   false, "Device failed: No support for render target textures."},
        AcceptCase{"NoDynamicTextures", [](TDeviceCaps& c) { c.dynamicTextures = false; }, nullptr, kX8,
                   false, "Device failed: No support for dynamic textures."},
        AcceptCase{"Shaders20WithNeedShaders",
                   [](TDeviceCaps& c) {
                       c.pixelShaderVersion = 0xFFFF0200;
                       c.vertexShaderVersion = 0xFFFE0200;
                   },
                   "needshaders", kX8, true, "Pixel Shader Version: ffff0200"},
        AcceptCase{"PixelShader11WithNeedShaders", [](TDeviceCaps& c) { c.pixelShaderVersion = 0xFFFF0101; },
                   "needshaders", kX8, false, "Device failed: No support for pixel shader 1.4."},
        AcceptCase{"PixelShader11WithoutNeedShaders",
                   [](TDeviceCaps& c) { c.pixelShaderVersion = 0xFFFF0101; }, nullptr, kX8, true, nullptr},
        AcceptCase{"VertexShader10WithNeedShaders",
                   [](TDeviceCaps& c) {
                       c.pixelShaderVersion = 0xFFFF0104;
                       c.vertexShaderVersion = 0xFFFE0100;
                   },
                   "needshaders", kX8, false, "Device failed: No support for vertex shader 1.1."}),
    [](const ::testing::TestParamInfo<AcceptCase>& info) { return std::string(info.param.name); });

TEST(DeviceAcceptanceLogTest, EachPixelShaderVersionIsLoggedWhenItChanges) {
    ResetDeviceCallbackState();
    LogCapture log;
    TDeviceCaps caps;
    IsDeviceAcceptable(caps, kX8, true);
    IsDeviceAcceptable(caps, kX8, false);
    EXPECT_EQ(log.Count("Pixel Shader Version: ffff0300"), 1);
    caps.pixelShaderVersion = 0xFFFF0200;
    IsDeviceAcceptable(caps, kX8, true);
    caps.pixelShaderVersion = 0xFFFF0300;
    IsDeviceAcceptable(caps, kX8, true);
    EXPECT_EQ(log.Count("Pixel Shader Version: ffff0200"), 1);
    EXPECT_EQ(log.Count("Pixel Shader Version: ffff0300"), 2);
}

// --- device events -----------------------------------------------------------------

// Records the asset manager's release and restore.
class ProbeAsset : public TAsset {
public:
    explicit ProbeAsset(std::function<void(const char*)> note) : mNote(std::move(note)) {}
    void OnDeviceLost() override { mNote("release"); }
    void OnDeviceRestored() override { mNote("restore"); }

private:
    std::function<void(const char*)> mNote;
};

// A reset task that notes its run and stays.
class NoteTask : public TTask {
public:
    explicit NoteTask(std::function<void()> note) : mNote(std::move(note)) {}
    bool Run() override {
        mNote();
        return true;
    }

private:
    std::function<void()> mNote;
};

class DeviceCallbacksTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        renderer = TRenderer::Instance();
        assets = new TAssetManager();
        Data().SetAssetManager(assets);
        probe = std::make_shared<ProbeAsset>([this](const char* what) { Note(what); });
        assets->AddAsset("probe", probe, false);
        platform->AddResetTask(new NoteTask([this] { Note("resettask"); }));
        SetDeviceHooks({[this] { ++soundUpdates; }, [this] { Note("cursor"); }});
    }
    void TearDown() override {
        nullApp->Shutdown();
        Data().SetAssetManager(nullptr);
        probe.reset();
        delete assets;
        EngineFixture::TearDown();
    }

    // A step with the back end's last device event, whether the renderer
    // lock is held and whether the window counts as active.
    void Note(const char* what) {
        TMutex* lock = GetRendererLock();
        steps.push_back(std::string(what) +
                        " event=" + std::to_string(renderer->GetImpl()->GetLastDeviceEvent()) +
                        " locked=" + std::to_string(lock && lock->GetLockCount() > 0) +
                        " active=" + std::to_string(Data().IsActive()));
    }

    TRenderer* renderer = nullptr;
    TAssetManager* assets = nullptr;
    std::shared_ptr<ProbeAsset> probe;
    std::vector<std::string> steps;
    int soundUpdates = 0;
    bool readyAtDraw = false;
};

TEST_F(DeviceCallbacksTest, CreationHandsTheDeviceToTheRendererAndResetsInOrder) {
    WindowProc(Data(), host::HostEvent{{kEventActivate, 0}, true});
    ASSERT_FALSE(Data().IsActive());
    Data().GetEventQueue().clear();
    EXPECT_FALSE(Data().IsDeviceReady());
    OpenScreen(640, 480);
    EXPECT_TRUE(Data().IsDeviceReady());
    EXPECT_EQ(renderer->GetImpl()->GetDevice(), nullApp->GetDevice());
    EXPECT_EQ(renderer->GetImpl()->GetTargetRect().right, 640);
    EXPECT_EQ(renderer->GetImpl()->GetLastDeviceEvent(), kDeviceRestored);
    // The assets come back with the window active and the lock held, before
    // the back end hears that the reset is done; the cursor after it.
    EXPECT_THAT(steps, ElementsAre("restore event=1 locked=1 active=1", "resettask event=1 locked=1 active=1",
                                   "cursor event=0 locked=1 active=1"));
    EXPECT_EQ(GetRendererLock()->GetLockCount(), 0);
    // The window was inactive: the reset queued its activation.
    ASSERT_EQ(Data().GetEventQueue().size(), 1u);
    EXPECT_EQ(Data().GetEventQueue().front().type, kEventActivate);
    EXPECT_EQ(Data().GetEventQueue().front().key, 1);
}

TEST_F(DeviceCallbacksTest, ALostDeviceReleasesAndTheNextFrameResetsItActive) {
    OpenScreen();
    steps.clear();
    WindowProc(Data(), host::HostEvent{{kEventActivate, 0}, true});
    sound.clear();
    nullApp->SimulateDeviceLoss();
    game.onDraw = [this] { readyAtDraw = Data().IsDeviceReady(); };
    RunFrames(1);
    EXPECT_TRUE(readyAtDraw);
    EXPECT_THAT(steps,
                ElementsAre("release event=4 locked=0 active=0", "restore event=1 locked=1 active=1",
                            "resettask event=1 locked=1 active=1", "cursor event=0 locked=1 active=1"));
    // Notice while inactive: no device-lost pause; the reset reactivates.
    EXPECT_THAT(sound, ElementsAre("pause", "resume"));
    // Both activation changes reach the game at the frame move, in order.
    std::vector<int> activations;
    for (const TPlatformEvent& e : game.events)
        if (e.type == kEventActivate) activations.push_back(e.key);
    EXPECT_THAT(activations, ElementsAre(0, 1));
}

// The glyph atlas's pages are textures of the device: let go when it is
// lost or destroyed, made again only when text is next drawn.
TEST_F(DeviceCallbacksTest, ALostOrDestroyedDeviceLetsGoOfTheGlyphAtlas) {
    OpenScreen();
    TZvMiniVecDraw* raster = TZvMiniVecDraw::Peek();
    ASSERT_NE(raster, nullptr);
    auto* glyphs = dynamic_cast<TRendererGlyphDevice*>(raster->GetDevice());
    ASSERT_NE(glyphs, nullptr);
    ASSERT_TRUE(glyphs->MakeAtlasPage(0, 64));
    ASSERT_EQ(glyphs->GetAtlasPageCount(), 1);
    nullApp->SimulateDeviceLoss();
    RunFrames(1);
    EXPECT_TRUE(Data().IsDeviceReady());
    EXPECT_EQ(glyphs->GetAtlasPageCount(), 0);
    EXPECT_EQ(raster->GetAtlasPageCount(), 0);

    ASSERT_TRUE(glyphs->MakeAtlasPage(0, 64));
    nullApp->Shutdown();
    EXPECT_EQ(glyphs->GetAtlasPageCount(), 0);
}

// The device's cursor follows the platform's cursor-visible flag: hidden
// while the game draws its own pointer, shown when the system's is wanted,
// and the flag holds for a device made or reset after it was set.
TEST_F(DeviceCallbacksTest, TheDeviceCursorIsShownOrHiddenAsThePlatformSays) {
    const TPlatformHooks engine = MakeEngineHooks();
    SetAudioOutputFactory({});
    TPlatformHooks hooks;
    hooks.applyCursor = engine.applyCursor;
    hooks.showCursor = engine.showCursor;
    SetPlatformHooks(hooks);
    SetDeviceHooks({[] {}, [] { TPlatform::Instance()->ApplyCursorImage(); }});
    platform->ShowCursor(false);
    OpenScreen();
    gpu::NullDevice* device = nullApp->Device();
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->IsCursorShown());
    platform->ShowCursor(true);
    EXPECT_TRUE(device->IsCursorShown());
    platform->ShowCursor(false);
    EXPECT_FALSE(device->IsCursorShown());
    // A lost device comes back with its cursor still hidden.
    nullApp->SimulateDeviceLoss();
    RunFrames(1);
    EXPECT_FALSE(device->IsCursorShown());
    SetPlatformHooks({});
}

// A pointer picture already loaded is used as it is, each time it is set:
// loaded again, its device texture would be made anew on the loader thread
// while the device still had the old one bound, and a painted picture has no
// file to load from.
TEST_F(DeviceCallbacksTest, ALoadedPointerPictureIsNotLoadedAgain) {
    const TPlatformHooks engine = MakeEngineHooks();
    SetAudioOutputFactory({});
    TPlatformHooks hooks;
    hooks.applyCursor = engine.applyCursor;
    hooks.showCursor = engine.showCursor;
    SetPlatformHooks(hooks);
    OpenScreen();
    const std::shared_ptr<TSurfaceTexture> picture =
        TSurfaceTexture::CreateBlank(16, 16, true, 0, false, true);
    ASSERT_NE(picture, nullptr);
    gpu::GpuTexture* const drawn = picture->GetDeviceTexture();
    ASSERT_NE(drawn, nullptr);
    for (int i = 0; i < 2; ++i) {
        platform->SetCursorImage(picture, 2, 3);
        EXPECT_EQ(picture->GetState(), TAsset::kLoaded) << i;
    }
    RunFrames(2);
    EXPECT_EQ(picture->GetState(), TAsset::kLoaded);
    EXPECT_EQ(picture->GetDeviceTexture(), drawn);
    platform->SetCursorImage(nullptr, 0, 0);
    SetPlatformHooks({});
}

TEST_F(DeviceCallbacksTest, ShutdownMarksTheSettingThenReleasesAndDropsTheDevice) {
    OpenScreen();
    steps.clear();
    EXPECT_FALSE(IsSettingTrue("shutdown"));
    nullApp->Shutdown();
    EXPECT_EQ(GetSetting("shutdown"), str("1"));
    EXPECT_THAT(steps, ElementsAre("release event=4 locked=0 active=1", "release event=3 locked=0 active=1"));
    EXPECT_FALSE(Data().IsDeviceReady());
    EXPECT_EQ(renderer->GetImpl()->GetDevice(), nullptr);
    EXPECT_EQ(renderer->GetOption("gfxnull"), str("1"));
}

TEST_F(DeviceCallbacksTest, FrameMoveDeliversQueuedEventsThenUpdatesAndSoundEverySecondFrame) {
    OpenScreen();
    WindowProc(Data(), host::HostEvent{{kEventClose, 0, 7, 8}, true});
    RunFrames(4);
    ASSERT_GE(game.calls.size(), 3u);
    EXPECT_EQ(game.calls[0], "event 0 0 7 8 0");
    EXPECT_EQ(game.calls[1], "update");
    EXPECT_EQ(game.calls[2], "draw");
    EXPECT_EQ(soundUpdates, 2);
}

TEST_F(DeviceCallbacksTest, AQuitPostedByTheEngineEndsTheLoopWithItsCode) {
    OpenScreen();
    game.onDraw = [] { TPlatform::Instance()->PostQuitMessage(3); };
    EXPECT_EQ(RunMainLoop(Data()), 3);
    EXPECT_THAT(game.calls, ElementsAre("update", "draw"));
}

// Frame render: the bars around a letterboxed game are blanked; a window is
// left to the game's drawing.
TEST_F(DeviceCallbacksTest, FrameRenderBlanksTheLetterboxOnlyInFullScreenWithKeepAspect) {
    struct Case {
        bool full;
        bool keepAspect;
        bool cleared;
    };
    for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        SCOPED_TRACE(std::to_string(c.full) + std::to_string(c.keepAspect));
        OpenScreen(1024, 768, c.full, c.keepAspect);
        gpu::GpuDevice& device = *nullApp->GetDevice();
        ASSERT_FALSE(gpu::Failed(device.Clear(gpu::ClearFlag::Target, 0xFF123456u, 1.0f, 0)));
        gpu::Viewport inner{10, 20, 30, 40, 0.0f, 1.0f};
        ASSERT_FALSE(gpu::Failed(device.SetViewport(inner)));
        bool drew = false;
        game.onDraw = [&] { drew = true; };
        OnFrameRender(Data(), device, 0.0, 0.0f);
        EXPECT_TRUE(drew);
        std::vector<uint32_t> pixels;
        uint32_t w = 0, h = 0;
        ASSERT_FALSE(gpu::Failed(device.ReadBackBuffer(pixels, w, h)));
        ASSERT_FALSE(pixels.empty());
        // The back buffer has no alpha: black reads back opaque.
        const uint32_t expected = c.cleared ? 0xFF000000u : 0xFF123456u;
        EXPECT_EQ(pixels[0], expected);
        EXPECT_EQ(pixels[pixels.size() - 1], expected);
        const gpu::Viewport after = device.GetViewport();
        EXPECT_EQ(after.x, 10u);
        EXPECT_EQ(after.width, 30u);
        game.onDraw = nullptr;
    }
}

// A full-screen start of the 1024 x 768 game on desktops of other shapes:
// the back buffer takes the desktop's shape, the game's screen is centred
// in it, and the device takes every viewport the start sets (none refused,
// so no error line in the log); a frame draws the game's screen there.
TEST_F(DeviceCallbacksTest, AFullScreenStartOnAnyDesktopLogsNoRefusedViewport) {
    struct Case {
        uint32_t w, h;
        uint32_t x, y;  // where the game's screen starts in the back buffer
    };
    for (const Case c : {Case{1280, 800, 102, 0}, Case{1366, 768, 171, 0}, Case{1920, 1080, 170, 0},
                         Case{1280, 1024, 0, 25}, Case{1024, 768, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        LogCapture log;
        nullApp->SetDesktopSize(c.w, c.h);
        OpenScreen(1024, 768, true, true);
        gpu::GpuDevice& device = *nullApp->GetDevice();
        OnFrameRender(Data(), device, 0.0, 0.0f);
        const gpu::Viewport v = device.GetViewport();
        EXPECT_EQ(std::vector<uint32_t>({v.x, v.y, v.width, v.height}),
                  std::vector<uint32_t>({c.x, c.y, 1024, 768}));
        EXPECT_EQ(log.Count("DX Error"), 0) << log.Text();
    }
}

// --- the loop's shape through the engine's callbacks ----------------------------

TEST_F(DeviceCallbacksTest, AnEmptyQueueRendersAtOnce) {
    OpenScreen();
    EXPECT_EQ(RunFrames(1), 0);
    EXPECT_THAT(game.calls, ElementsAre("update", "draw"));
}

TEST_F(DeviceCallbacksTest, TwoTimerMessagesInARowRenderOneFrame) {
    OpenScreen();
    std::vector<size_t> pendingAtDraw;
    game.onDraw = [&] { pendingAtDraw.push_back(nullApp->PendingMessages()); };
    nullApp->PushTimer();
    nullApp->PushTimer();
    nullApp->PushTimer();
    RunFrames(1);
    // The frame came after the second timer, with the third still queued.
    EXPECT_THAT(pendingAtDraw, ElementsAre(1u));
}

}  // namespace
}  // namespace VO50::test
