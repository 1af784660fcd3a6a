#pragma once

// Test support: the renderer's services (screen mode, display offset and
// scaling; scaling stays off) over the foundation's test services, as the
// facade would answer them. Installed while it lives.

#include <cstdint>

#include "core/host/app/ScreenLayout.h"
#include "core/render/RenderServices.h"
#include "core/render/TDebugPanelText.h"
#include "core/render/TRenderer.h"
#include "tests/core/foundation/support/TestFoundationServices.h"

namespace VO50 {

class TestRenderServices : public TestFoundationServices, public TRenderServices {
public:
    TestRenderServices() {
        SetRenderServices(this);
        // The facade's fixed video memory budget.
        SetSetting("virtualvram", "54525952");
    }
    ~TestRenderServices() override {
        if (RenderServices() == this) SetRenderServices(nullptr);
    }

    // The facade's mode rules without a window: sizes of at least one pixel,
    // multisampling 2, 4 or 6, the back buffer as the layout makes it.
    void SetScreenMode(int width, int height, bool fullScreen, bool keepAspect, int multisample) {
        mWidth = width < 1 ? 1 : width;
        mHeight = height < 1 ? 1 : height;
        mFullScreen = fullScreen;
        mKeepAspect = keepAspect;
        mMultisample = (multisample == 2 || multisample == 4 || multisample == 6) ? multisample : 0;
        const host::ScreenLayout layout = host::ComputeScreenLayout(
            static_cast<uint32_t>(mWidth), static_cast<uint32_t>(mHeight), fullScreen, keepAspect, 0, 0);
        mBackWidth = static_cast<int>(layout.backBufferWidth);
        mBackHeight = static_cast<int>(layout.backBufferHeight);
    }
    void SetBackBufferSize(int width, int height) {
        mBackWidth = width;
        mBackHeight = height;
    }

    void GetScreenMode(int* width, int* height, bool* fullScreen, bool* keepAspect,
                       int* multisample) const override {
        if (width) *width = mWidth;
        if (height) *height = mHeight;
        if (fullScreen) *fullScreen = mFullScreen;
        if (keepAspect) *keepAspect = mKeepAspect;
        if (multisample) *multisample = mMultisample;
    }
    TDisplayOffset GetDisplayOffset() const override {
        TDisplayOffset offset{(mBackWidth - mWidth) / 2, (mBackHeight - mHeight) / 2};
        if (offset.x < 0 || offset.y < 0) return TDisplayOffset{};
        return offset;
    }
    bool GetDisplayScale(float* scale) const override {
        if (scale) *scale = mScale;
        return mScaling;
    }
    bool IsViewportScaling() const override { return mScaling; }
    float GetViewportScale() const override { return mScale; }
    void SetViewportScale(float scale) override { mScale = scale; }
    void RestoreViewportScale() override { mScale = mSavedScale; }
    void ReportOutOfVideoMemory() override {}
    // The renderer's lock and "gfxnull", as the facade answers.
    TMutex* GetRendererLock() override { return ::VO50::GetRendererLock(); }
    bool IsNullDevice() override {
        TRenderer* renderer = TRenderer::Peek();
        return renderer && renderer->GetOption("gfxnull") == str("1");
    }
    // No fonts down here: the panel stays an empty box.
    std::unique_ptr<TDebugPanelText> MakeDebugPanelText() override { return nullptr; }

private:
    int mWidth = 0;
    int mHeight = 0;
    bool mFullScreen = false;
    bool mKeepAspect = false;
    int mMultisample = 0;
    int mBackWidth = 0;
    int mBackHeight = 0;
    bool mScaling = false;
    float mScale = 1.0f;
    float mSavedScale = 1.0f;
};

}  // namespace VO50
