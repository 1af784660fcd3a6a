#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/Log.h"
#include "core/host/gpu/gl/GlDevice.h"
#include "core/host/gpu/null/NullDevice.h"
#include "tests/core/render/support/TestRenderServices.h"
#include "core/render/TRendererFrame.h"
#include "core/render/TRendererImpl.h"

namespace VO50::test {

// A texture over one device texture: a plain managed one, a dynamic or a
// render target in the default pool (dropped on loss, made again on reset).
// The image may be smaller than the device texture (padded).
class TestTexture : public TTexture {
public:
    enum Kind { kManaged, kRenderTarget, kDynamic };

    // A surface size of 0 means the same as the image's, so only padded textures need to pass one.
    // The device is kept by reference and must outlive the texture.
    TestTexture(gpu::GpuDevice& device, Kind kind, unsigned width, unsigned height, unsigned surfaceWidth = 0,
                unsigned surfaceHeight = 0)
        : mDevice(device),
          mKind(kind),
          mWidth(width),
          mHeight(height),
          mSurfaceWidth(surfaceWidth ? surfaceWidth : width),
          mSurfaceHeight(surfaceHeight ? surfaceHeight : height) {
        Create();
    }

    bool Create() {
        uint32_t usage = mKind == kRenderTarget ? gpu::Usage::RenderTarget
                         : mKind == kDynamic    ? gpu::Usage::Dynamic
                                                : gpu::Usage::None;
        // Managed textures survive a device loss; the other two kinds are in the default pool and
        // have to be released before the device can be reset.
        gpu::Pool pool = mKind == kManaged ? gpu::Pool::Managed : gpu::Pool::Default;
        return mDevice.CreateTexture(mSurfaceWidth, mSurfaceHeight, 1, usage, gpu::Format::A8R8G8B8, pool,
                                     mTexture) == gpu::Result::Ok;
    }
    void OnDeviceLost() override {
        if (mKind != kManaged) mTexture.reset();
    }
    void OnDeviceRestored() override {
        // A managed texture still has its device texture here, so it is left alone with its
        // contents. The others come back without their old pixels.
        if (!mTexture) Create();
    }
    bool IsDefaultPool() const { return mKind != kManaged; }

    // Every texel of the device texture set to one colour.
    void Fill(uint32_t argb) {
        uint32_t* p = nullptr;
        int pitch = 0;
        // Fails for a render target, which Lock refuses. The loops cover the padding too, and step
        // rows by pitch, which may exceed the width.
        ASSERT_TRUE(Lock(&p, &pitch, 0));
        for (unsigned y = 0; y < mSurfaceHeight; ++y)
            for (unsigned x = 0; x < mSurfaceWidth; ++x) p[y * pitch + x] = argb;
        Unlock();
    }

    bool Lock(uint32_t** pixels, int* pitch, int mode) override {
        // Fails as well between a loss and the restore, while there is no device texture.
        if (!mTexture || mKind == kRenderTarget) return false;
        gpu::LockedRect r;
        if (mTexture->LockRect(r, mode == 1 ? gpu::Lock::ReadOnly : gpu::Lock::None) != gpu::Result::Ok)
            return false;
        *pixels = static_cast<uint32_t*>(r.bits);
        *pitch = r.pitch / 4;
        // The device gives the pitch in bytes, the caller gets it in 4-byte texels: 256 bytes
        // become 64.
        return true;
    }
    void Unlock() override {
        if (mTexture) mTexture->UnlockRect();
    }
    unsigned GetWidth() const override { return mWidth; }
    unsigned GetHeight() const override { return mHeight; }
    bool IsRenderTarget() const override { return mKind == kRenderTarget; }
    gpu::GpuTexture* GetDeviceTexture() override { return mTexture.get(); }
    void GetSurfaceSize(unsigned* w, unsigned* h) const override {
        *w = mTexture ? mSurfaceWidth : 0;
        *h = mTexture ? mSurfaceHeight : 0;
    }
    gpu::GpuTexture* Device() const { return mTexture.get(); }

private:
    gpu::GpuDevice& mDevice;
    Kind mKind;
    unsigned mWidth, mHeight, mSurfaceWidth, mSurfaceHeight;
    std::unique_ptr<gpu::GpuTexture> mTexture;
};

// A rectangle of an atlas page: only the page is bound on the device.
class TestAtlasRect : public TTexture {
public:
    explicit TestAtlasRect(std::shared_ptr<TTexture> page) : mPage(std::move(page)) {}
    bool Lock(uint32_t**, int*, int) override { return false; }
    void Unlock() override {}
    unsigned GetWidth() const override { return 1; }
    unsigned GetHeight() const override { return 1; }
    bool IsRenderTarget() const override { return false; }
    std::shared_ptr<TTexture> GetAtlasPage() const override { return mPage; }

private:
    std::shared_ptr<TTexture> mPage;
};

// The part of the facade the screen fill uses, kept as small as the tests
// need: frames, 2D blocks with the 2D defaults, 3D blocks.
class TestFrame : public TRendererFrame {
public:
    explicit TestFrame(TRendererImpl& impl) : mImpl(impl) {}
    bool IsDrawing() const override { return mDrawing; }
    bool BeginDraw() override { return mDrawing = mImpl.BeginDraw(); }
    // The block flags are not cleared here. A 2D or 3D block left open makes the next Begin2d or
    // Begin3d refuse, so end it first.
    void EndDraw() override {
        mImpl.EndDraw();
        mDrawing = false;
    }
    // A render-target pass, as the facade opens it.
    bool BeginTarget(const std::shared_ptr<TTexture>& t) { return mDrawing = mImpl.BeginRenderTarget(t); }
    void EndTarget() {
        mImpl.EndRenderTarget();
        mDrawing = false;
    }
    bool IsIn2d() const override { return mIn2d; }
    bool Begin2d() override {
        // Blocks don't nest, and one opens only inside a draw or a target pass that began
        // successfully.
        if (mIn2d || mIn3d || !mDrawing) return false;
        mImpl.SetColorWrite(true);
        mImpl.SetAlphaWrite(true);
        mImpl.SetAddressing(3, 3, 0);
        mImpl.SetBlend(0);
        mImpl.SetAlphaRef(1);
        mImpl.SetFilter(1);
        mImpl.SetDepthTest(false);
        mImpl.SetDepthWrite(false);
        mImpl.SetCull(1);
        mImpl.SetView(TMat4());
        mImpl.SetWorld(TMat4());
        mImpl.Set2dStates();
        mImpl.SetOrthoProjection(0.0f, 1.0f);
        return mIn2d = true;
    }
    void End2d() override { mIn2d = false; }
    bool IsIn3d() const override { return mIn3d; }
    bool Begin3d() override {
        if (mIn2d || mIn3d || !mDrawing) return false;
        mImpl.SetView(TMat4());
        mImpl.SetWorld(TMat4());
        mImpl.SetProjection(TMat4());
        // The block counts as open only if the 3D states were accepted; the three matrices are
        // already reset to identity by then.
        return mIn3d = mImpl.Set3dStates();
    }
    void End3d() override { mIn3d = false; }
    TMat4 GetViewMatrix() const override { return mImpl.GetView(); }
    TMat4 GetWorldMatrix() const override { return mImpl.GetWorld(); }
    TMat4 GetProjectionMatrix() const override { return mImpl.GetProjection(); }
    void SetViewMatrix(const TMat4& m) override { mImpl.SetView(m); }
    void SetWorldMatrix(const TMat4& m) override { mImpl.SetWorld(m); }
    void SetProjectionMatrix(const TMat4& m) override { mImpl.SetProjection(m); }

private:
    TRendererImpl& mImpl;
    bool mDrawing = false, mIn2d = false, mIn3d = false;
};

// A log file in a fresh folder; Lines() gives the messages without their
// time stamps.
class RenderLogCapture {
public:
    RenderLogCapture() {
        // Process id plus a counter keeps test processes running side by side, and several
        // captures in one process, out of each other's folders.
        mFolder = std::filesystem::temp_directory_path() /
                  ("zv_render_log_" + std::to_string(::getpid()) + "_" + std::to_string(sCounter++));
        std::filesystem::create_directories(mFolder);
        SetLogFolder(mFolder.string().c_str());
    }
    ~RenderLogCapture() {
        // The log leaves the folder before it is deleted. The error code overload keeps a failed
        // removal from throwing out of the destructor.
        SetLogFolder(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(mFolder, ec);
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        std::ifstream in(std::string(GetLogPath().CStr()));
        std::string line;
        while (std::getline(in, line)) {
            // The search starts at column 20 to get past the time stamp. With ": " found at 22 the
            // message starts at 24, and any later ": " stays part of it. Lines without one from
            // there on are skipped.
            size_t at = line.find(": ", 20);
            if (at != std::string::npos) out.push_back(line.substr(at + 2));
        }
        return out;
    }
    bool Has(const std::string& text) const {
        // The whole message must match, not a part of it. The file is read again on each call, so
        // later messages are seen.
        for (const std::string& l : Lines())
            if (l == text) return true;
        return false;
    }

private:
    static inline int sCounter = 0;
    std::filesystem::path mFolder;
};

// Engine-side pieces every back-end test needs: the platform, a log, the
// back end with a frame, and the device events it received.
struct BackendParts {
    TestRenderServices platform;
    RenderLogCapture log;
    std::vector<int> events;
    std::vector<std::shared_ptr<TestTexture>> textures;  // dropped and rebuilt around a loss
    TRendererImpl impl;
    // Members are destroyed in reverse order, so the frame and the renderer go before the
    // textures, the log and the platform.
    TestFrame frame{impl};

    gpu::DeviceEventListener Listener() {
        // The lambda keeps a pointer to this object, which must stay in place for as long as the
        // device can call it.
        return [this](gpu::DeviceEvent e) {
            const int code = static_cast<int>(e);
            events.push_back(code);
            // On a loss the textures let go of their device objects before the renderer hears of
            // it; on a reset they exist again before it does.
            if (e == gpu::DeviceEvent::Lost)
                for (auto& t : textures) t->OnDeviceLost();
            if (e == gpu::DeviceEvent::Reset)
                for (auto& t : textures) t->OnDeviceRestored();
            impl.HandleDeviceEvent(code);
        };
    }
};

inline int Channel(uint32_t c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

inline bool Near(uint32_t a, uint32_t b, int tol) {
    // Alpha is compared like the colours, and the tolerance is inclusive: 0x80 against 0x82 passes
    // with 2 and fails with 1.
    for (int s = 0; s < 32; s += 8)
        if (std::abs(Channel(a, s) - Channel(b, s)) > tol) return false;
    return true;
}

inline std::string Hex(uint32_t v) {
    std::ostringstream o;
    // No prefix and no leading zeros: 0x000000FF prints as "ff".
    o << std::hex << v;
    return o.str();
}

}  // namespace VO50::test
