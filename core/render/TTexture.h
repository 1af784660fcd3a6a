#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/str.h"

namespace VO50 {

namespace gpu {
class GpuTexture;
}

// The drawable image as the renderer's back end sees it. The texture classes
// (surface textures, atlas rectangles, animated textures) derive from it and
// fill in the rest of the asset interface; the back end needs only this part.
//
// Main thread, except where a method says otherwise.
class TTexture : public std::enable_shared_from_this<TTexture> {
public:
    virtual ~TTexture() = default;

    // Engine pixels (0xAARRGGBB words); pitch counts pixels. Modes: 0 read and
    // write, 1 read only, 2 write only. False when the texture cannot be locked
    // (a render target in modes 0 and 2, no pixels, already locked).
    virtual bool Lock(uint32_t** pixels, int* pitch, int mode) = 0;
    virtual void Unlock() = 0;
    virtual bool IsLocked() const { return false; }

    virtual unsigned GetWidth() const = 0;
    virtual unsigned GetHeight() const = 0;
    virtual str GetName() const { return str(); }
    virtual bool IsRenderTarget() const = 0;

    // --- device side -----------------------------------------------------------
    // The atlas page whose pixels an atlas rectangle shows; empty for every
    // other texture.
    virtual std::shared_ptr<TTexture> GetAtlasPage() const { return {}; }
    // The device texture that holds this texture's pixels, loading it first
    // when it is not loaded; null when there is none (not loaded, lost, slow).
    virtual gpu::GpuTexture* GetDeviceTexture() { return nullptr; }
    // Size of the device texture (larger than the image when padded to a
    // power of two); (0, 0) without one.
    virtual void GetSurfaceSize(unsigned* width, unsigned* height) const {
        *width = 0;
        *height = 0;
    }
};

// The one shared texture that draws nothing and reports zero size; the unset
// texture of state blocks.
class TNullTexture final : public TTexture {
public:
    static const std::shared_ptr<TTexture>& Get();

    bool Lock(uint32_t**, int*, int) override { return false; }
    void Unlock() override {}
    unsigned GetWidth() const override { return 0; }
    unsigned GetHeight() const override { return 0; }
    bool IsRenderTarget() const override { return false; }
};

}  // namespace VO50
