#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TAsset.h"
#include "core/foundation/TVec.h"
#include "core/foundation/str.h"

namespace VO50 {

namespace gpu {
class GpuTexture;
}

struct TDrawSpec;

// An image that the engine can draw, lock, copy and save: the asset class
// behind surface textures, atlas rectangles and animated textures.
//
// The operations that only a concrete texture can answer refuse by default
// (draw nothing, lock nothing, size 0), so a texture that lacks a feature
// fails safely instead of crashing.
//
// Main thread, except where a method says otherwise.
class TTexture : public TAsset {
public:
    static TTypeId TypeId();

    const char* GetClassName() const override { return "TTexture"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TAsset::IsClass(id); }

    // Draws one quad from a draw record; only inside a 2D block.
    virtual void Draw(const TDrawSpec& spec) {}
    // A draw record at (x, y) with alpha, scale, flags and a rotation in
    // radians; nothing outside a 2D block. "fixdrawsprite" forces blend mode 0.
    virtual void DrawSprite(float x, float y, float alpha, float scale, float rotation, uint32_t flags);
    // Copies this texture's pixels (all, or the source rectangle of four
    // ints: left, top, right, bottom; null for all) into the destination at (x, y).
    virtual void CopyTo(int x, int y, const int* sourceRect, const std::shared_ptr<TTexture>& destination) {}

    // Engine pixels (0xAARRGGBB words); pitch counts pixels. Modes: 0 read and
    // write, 1 read only, 2 write only. False when the texture cannot be locked
    // (a render target in modes 0 and 2, no pixels, already locked).
    virtual bool Lock(uint32_t** pixels, int* pitch, int mode) = 0;
    virtual void Unlock() = 0;
    virtual bool IsLocked() const { return false; }

    virtual unsigned GetWidth() const = 0;
    virtual unsigned GetHeight() const = 0;
    virtual str GetName() const { return str(); }
    // Slow textures keep their pixels in system memory only and are drawn untextured.
    virtual bool IsSlow() const { return false; }
    virtual bool IsRenderTarget() const = 0;
    virtual bool HasAlpha() const { return false; }
    virtual void Clear() {}
    // ".jpg" or ".png" only; quality 0..1 for JPEG.
    virtual bool Save(const str& fileName, float quality) { return false; }

    // The four corners of the quad a draw record makes (in target pixels,
    // fan order) and, when texture is not null, the start and end texture
    // points.
    virtual void BuildQuad(const TDrawSpec& spec, TVec2 corners[4], TVec2 texture[2]) const;
    virtual bool IsRotated() const { return false; }
    virtual bool IsNoRotate() const { return false; }
    // Where this texture's own 0..1 coordinates lie in the device texture that
    // is finally bound: rect = (u offset, v offset, u scale, v scale), so
    // (u, v) becomes (u offset + u * u scale, v offset + v * v scale). False
    // when nothing needs remapping.
    virtual bool GetSourceRect(float rect[4], bool* rotated) const { return false; }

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
    static TTypeId TypeId();
    static const std::shared_ptr<TTexture>& Get();

    const char* GetClassName() const override { return "TNullTexture"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TTexture::IsClass(id); }

    bool Lock(uint32_t**, int*, int) override { return false; }
    void Unlock() override {}
    unsigned GetWidth() const override { return 0; }
    unsigned GetHeight() const override { return 0; }
    bool IsRenderTarget() const override { return false; }
    bool IsNoRotate() const override { return true; }
};

// The start-up switch "noflipcenter": every quad mirrors inside its own
// rectangle, as with kDrawFlipInPlace. Set once by the platform.
void SetNoFlipCenter(bool on);
bool GetNoFlipCenter();

// TNullTexture::Get under the name the texture code uses.
inline std::shared_ptr<TTexture> GetNullTexture() { return TNullTexture::Get(); }

}  // namespace VO50
