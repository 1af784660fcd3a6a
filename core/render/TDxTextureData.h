#pragma once

#include <cstdint>
#include <memory>

#include "core/host/gpu/GpuDevice.h"
#include "core/render/TTextureData.h"

namespace VO50 {

// Texture data over the GPU device of the renderer's back end
// (TRendererImpl::Instance): one device texture, a converted copy while a
// texture whose format is not A8R8G8B8 is locked, and a system-memory copy
// for reading a render target.
//
// Failing device calls log "DX Error: %s (0x%x), File %s, Line %d" with the
// file "dxtexturedata"; out of video memory calls the platform's hook first.
class TDxTextureData final : public TTextureData {
public:
    TDxTextureData() = default;
    ~TDxTextureData() override;

    void Release() override;
    void Restore() override;
    bool SetPixels(unsigned width, unsigned height, const uint32_t* pixels) override;
    bool AdoptPixels(unsigned width, unsigned height, uint32_t*& pixels) override;
    bool Create(unsigned width, unsigned height, bool clear) override;
    void CopyTo(int x, int y, const int32_t* sourceRect,
                const std::shared_ptr<TTexture>& destination) override;
    void Clear() override;
    bool Lock(uint32_t** pixels, int* pitch, int mode) override;
    void Unlock() override;
    void PreLoad() override;
    void AllowPixelsReload() override;
    bool HasDeviceTexture() const override { return texture != nullptr; }

    // The device texture (its level 0 is the surface); null without one.
    gpu::GpuTexture* GetSurface() const { return texture.get(); }
    // padded := the image is smaller than its device texture; the UV scales
    // follow (offsets stay 0).
    void UpdateSourceRect();

    // Picks the alpha, render-target and opaque formats the device supports
    // from the candidate lists. False when one of the three is missing. Main
    // thread, before textures are made.
    static bool ChooseFormats(const gpu::GpuDevice& device);
    static gpu::Format GetAlphaFormat();
    static gpu::Format GetRenderTargetFormat();
    static gpu::Format GetOpaqueFormat();

    std::unique_ptr<gpu::GpuTexture> texture;
    unsigned levelCount = 0;
    std::unique_ptr<uint32_t[]> lockCopy;
    bool readOnlyLock = false;
    std::unique_ptr<gpu::GpuTexture> systemSurface;

private:
    // Locks the device texture, decoding the picture's file again when the
    // device freed its copy in our memory.
    gpu::Result LockSurface(gpu::LockedRect& rect, uint32_t lockFlags);
    bool ReloadPixels();

    bool systemLocked = false;  // systemSurface is handed out in place
};

// Channel masks of a device format; bits 0 for a format without an entry.
struct TFormatMasks {
    uint32_t red = 0, green = 0, blue = 0, alpha = 0;
    int bits = 0;
};
TFormatMasks GetFormatMasks(gpu::Format format);

// Writes width x height engine pixels into a locked surface of the given
// description by its channel masks (alpha false: the alpha channel opaque).
// A narrower image gets its last column repeated once to its right, a shorter
// one its last row once below it, so filtering at the border sees the image.
// False only on the loader thread while its load is cancelled.
bool WritePixels(const gpu::LockedRect& rect, const gpu::TextureDesc& desc, unsigned width, unsigned height,
                 bool alpha, const uint32_t* pixels);
// The reverse: width x height surface pixels into engine pixels (pitch =
// width). False (and a log line) for a format without channel masks.
bool ExtractSurface(gpu::Format format, unsigned width, unsigned height, bool alpha, uint32_t* pixels,
                    const gpu::LockedRect& rect);

}  // namespace VO50
