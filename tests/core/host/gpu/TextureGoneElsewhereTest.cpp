// A texture that another thread destroys while the device's own thread uses
// it inside a call (a draw, the uploads at a scene's start, a kept draw
// replayed at present): the destruction waits for the call, which never
// reads the texture once freed; the next call finds it unbound.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/host/gpu/GpuDeviceBase.h"

namespace VO50::gpu {
namespace {

struct WatchedVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

// A back end that, inside its calls, runs a hook and then reads the textures
// it works with, as a real one uploads and binds them (under each texture's
// lock, through WithTexels). It counts the textures released meanwhile.
class WatchingDevice final : public GpuDeviceBase {
public:
    WatchingDevice() { SetBackBufferSize(16, 16); }
    ~WatchingDevice() override {
        FireShutdownEvents();
        DetachTextures();
    }

    std::string GetAdapterDescription() const override { return "watching"; }
    bool CheckTextureFormat(Format format, uint32_t usage) const override {
        return FormatSupported(format, usage);
    }
    void SetCursorPosition(int32_t, int32_t) override {}
    void GetCursorPosition(int32_t& x, int32_t& y) const override { x = y = 0; }

    // Runs inside the next call that reads textures, before it reads them.
    std::function<void()> inCall;
    std::atomic<int> released{0};
    bool releasedInCall = false;  // set by the hook
    int reads = 0;                // textures read inside calls
    int drawsWithTexture = 0;     // draws that found a texture bound at stage 0

protected:
    bool FormatSupported(Format format, uint32_t) const override { return format == Format::A8R8G8B8; }
    Result DoBeginScene() override {
        std::vector<GpuTexture*> uploads;
        TakePendingUploads(uploads);
        RunHook();
        for (GpuTexture* t : uploads) Read(*t);
        return Result::Ok;
    }
    Result DoClear(uint32_t, uint32_t, float) override { return Result::Ok; }
    Result DoDraw(const DrawCall&) override {
        if (GetState().textures[0]) ++drawsWithTexture;
        RunHook();
        if (GpuTexture* t = GetState().textures[0]) Read(*t);
        return Result::Ok;
    }
    Result DoReadTarget(GpuTexture*, uint8_t*, uint32_t) override { return Result::Ok; }
    Result DoSetCursor(uint32_t, uint32_t, uint32_t, uint32_t, const uint32_t*) override {
        return Result::Ok;
    }
    void DoReleaseTexture(GpuTexture::DeviceObjects& objects) override {
        objects = GpuTexture::DeviceObjects();
        ++released;
    }
    bool DoResizeBackBuffer(uint32_t, uint32_t) override { return true; }

private:
    void RunHook() {
        if (auto hook = std::exchange(inCall, {})) hook();
    }
    void Read(GpuTexture& t) {
        // A texture released during the hook is not read: the test has
        // failed already, and reading it would read freed memory.
        if (releasedInCall) return;
        if (WithTexels(t, [](GpuTexture&) {})) ++reads;
    }
};

class TextureGoneElsewhere : public ::testing::Test {
protected:
    std::unique_ptr<GpuTexture> Make() {
        std::unique_ptr<GpuTexture> t;
        EXPECT_EQ(device.CreateTexture(4, 4, 1, Usage::None, Format::A8R8G8B8, Pool::Managed, t), Result::Ok);
        return t;
    }
    void Draw() {
        const WatchedVertex v[4] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0},
                                    {8, 0, 0, 1, 0xFFFFFFFFu, 1, 0},
                                    {8, 8, 0, 1, 0xFFFFFFFFu, 1, 1},
                                    {0, 8, 0, 1, 0xFFFFFFFFu, 0, 1}};
        EXPECT_EQ(device.DrawPrimitiveUP(PrimitiveType::TriangleFan, 2, v, sizeof v[0]), Result::Ok);
    }
    // Inside the next call, another thread destroys the texture. The call
    // gives it a while to finish: a destruction that does not wait for the
    // call ends well within it (a slow machine can only hide the fault, never
    // fail the mended code).
    void DestroyElsewhereInTheNextCall(std::unique_ptr<GpuTexture>& texture) {
        device.inCall = [this, &texture] {
            std::atomic<bool> started{false};
            destroyer = std::thread([&texture, &started] {
                started = true;
                texture.reset();
            });
            while (!started.load()) std::this_thread::yield();
            const int before = device.released.load();
            for (int i = 0; i < 100 && device.released.load() == before; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            device.releasedInCall = device.released.load() != before;
        };
    }

    WatchingDevice device;
    std::thread destroyer;
};

TEST_F(TextureGoneElsewhere, ATextureDestroyedElsewhereWaitsForTheCallThatUsesIt) {
    enum Call { kDraw, kUploads, kReplay };
    for (const Call call : {kDraw, kUploads, kReplay}) {
        SCOPED_TRACE(call == kDraw ? "draw" : call == kUploads ? "uploads" : "replayed at present");
        device.releasedInCall = false;
        device.reads = device.drawsWithTexture = 0;
        ASSERT_TRUE(device.SetPartialRedraw(call == kReplay));
        ASSERT_EQ(device.SetVertexFormat(VertexFormat::Screen), Result::Ok);
        std::unique_ptr<GpuTexture> texture = Make();
        ASSERT_TRUE(texture);
        const int releasedBefore = device.released.load();
        if (call == kUploads) {
            // Made and written: waiting in the upload list for the scene.
            DestroyElsewhereInTheNextCall(texture);
            ASSERT_EQ(device.BeginScene(), Result::Ok);
        } else {
            ASSERT_EQ(device.BeginScene(), Result::Ok);
            ASSERT_EQ(device.SetTexture(0, texture.get()), Result::Ok);
            device.reads = 0;  // its upload at the scene's start
            DestroyElsewhereInTheNextCall(texture);
            Draw();
            if (call == kReplay) {
                EXPECT_EQ(device.drawsWithTexture, 0);  // kept for present
            }
        }
        if (call != kUploads) device.EndScene();
        if (call == kReplay) {
            EXPECT_EQ(device.Present(), Result::Ok);
        }
        ASSERT_TRUE(destroyer.joinable());
        destroyer.join();
        EXPECT_FALSE(device.releasedInCall);
        EXPECT_EQ(device.reads, 1);
        EXPECT_EQ(device.released.load(), releasedBefore + 1);
        EXPECT_EQ(texture, nullptr);
        // The next draw finds the stage empty.
        if (call == kUploads) device.EndScene();
        ASSERT_EQ(device.BeginScene(), Result::Ok);
        device.drawsWithTexture = 0;
        Draw();
        device.EndScene();
        EXPECT_EQ(device.Present(), Result::Ok);
        EXPECT_EQ(device.drawsWithTexture, 0);
    }
}

}  // namespace
}  // namespace VO50::gpu
