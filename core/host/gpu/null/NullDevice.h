#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/host/gpu/GpuDeviceBase.h"

namespace VO50::gpu {

// A device that draws nothing but keeps every state it is given, records the
// draws, fills its targets on Clear (so read-back shows the clear colour) and
// fires its events like a real one. Capabilities, adapter text and format
// support can be set by tests of the engine above. Its owner thread is the
// thread that constructs it.
class NullDevice final : public GpuDeviceBase {
public:
    struct DrawRecord {
        PrimitiveType type;
        uint32_t primitiveCount;
        uint32_t elementCount;
        uint32_t vertexCount;
        bool indexed;
        VertexFormat format;
        GpuTexture* texture;  // stage 0
        GpuTexture* target;   // nullptr: back buffer
        bool toonProgram;     // drawn with the toon program (constants below)
        ToonConstants toon;
        GpuTexture* ramp;     // stage 2
        GpuTexture* surface;  // stage 3
    };

    explicit NullDevice(uint32_t width = 800, uint32_t height = 600, DeviceEventListener listener = {});
    ~NullDevice() override;

    void SetCaps(const Caps& caps) { SetCapsInternal(caps); }
    void SetAdapterDescription(std::string text) { mAdapter = std::move(text); }
    // Which formats report support, for plain textures and for render targets.
    void SetFormatSupported(Format format, bool renderTarget, bool supported);

    std::string GetAdapterDescription() const override { return mAdapter; }
    bool CheckTextureFormat(Format format, uint32_t usage) const override {
        return FormatSupported(format, usage);
    }
    void SetCursorPosition(int32_t x, int32_t y) override;
    void GetCursorPosition(int32_t& x, int32_t& y) const override;

    const std::vector<DrawRecord>& Draws() const { return mDraws; }
    uint32_t CursorHotX() const { return mCursorHotX; }
    uint32_t CursorHotY() const { return mCursorHotY; }
    const std::vector<uint32_t>& CursorImage() const { return mCursorImage; }

protected:
    bool FormatSupported(Format format, uint32_t usage) const override;
    Result DoPresent() override;
    Result DoClear(uint32_t flags, uint32_t color, float z) override;
    Result DoDraw(const DrawCall& call) override;
    Result DoReadTarget(GpuTexture* target, uint8_t* dst, uint32_t pitch) override;
    Result DoSetCursor(uint32_t hotX, uint32_t hotY, uint32_t width, uint32_t height,
                       const uint32_t* argb) override;
    void DoResetCursor() override;
    void DoReleaseTexture(GpuTexture::DeviceObjects& objects) override;
    bool DoResizeBackBuffer(uint32_t width, uint32_t height) override;

private:
    std::vector<uint32_t>* ColorOf(GpuTexture* target);

    std::string mAdapter = "Null device";
    uint32_t mFormatBits[2] = {};  // bit per Format value: plain, render target
    std::vector<uint32_t> mBack;
    std::mutex mTargetsMutex;  // texture release may come from any thread
    std::map<uint32_t, std::vector<uint32_t>> mTargets;
    uint32_t mNextTarget = 1;
    std::vector<DrawRecord> mDraws;
    uint32_t mCursorHotX = 0, mCursorHotY = 0;
    std::vector<uint32_t> mCursorImage;
    int32_t mMouseX = 0, mMouseY = 0;
};

}  // namespace VO50::gpu
