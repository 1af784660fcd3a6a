#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TAsset.h"
#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"

namespace VO50 {

namespace gpu {
class GpuTexture;
}

// An image that the engine can draw, lock, copy and save: the asset class
// behind surface textures, atlas rectangles, animated textures and the null
// texture. The renderer's back end needs only the size, lock and device side.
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

    // Draws the quad the record describes with the renderer's 2D effect;
    // nothing outside a 2D block.
    virtual void Draw(const TDrawSpec& spec) {}
    // Draw with `flags` and `sourceRect` in place of the record's own: an
    // atlas rectangle draws its page this way without copying the record.
    // This default copies it and calls Draw.
    virtual void DrawWith(const TDrawSpec& spec, uint32_t flags, const int32_t sourceRect[4]);
    // A draw record at (x, y) with alpha, scale, flags and a rotation in
    // radians; nothing outside a 2D block. "fixdrawsprite" forces blend mode 0.
    virtual void DrawSprite(float x, float y, float alpha, float scale, float rotation, uint32_t flags);
    // Copies this texture's pixels (all, or the source rectangle of four
    // ints: left, top, right, bottom; null for all) into the destination at
    // (x, y), clipped to both.
    virtual void CopyTo(int x, int y, const int32_t* sourceRect,
                        const std::shared_ptr<TTexture>& destination) {}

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
    // Every pixel to 0 (transparent black).
    virtual void Clear() {}
    // ".jpg" or ".png" (by name) only; quality 0..1 for JPEG. False on failure.
    virtual bool Save(const str& fileName, float quality) { return false; }

    // The four corners of the quad a draw record makes (in target pixels,
    // fan order) and, when texture is not null, the start and end texture
    // points.
    virtual void BuildQuad(const TDrawSpec& spec, TVec2 corners[4], TVec2 texture[2]) const;
    // This texture's BuildQuad with `flags` and `sourceRect` in place of the record's own.
    void BuildQuadWith(const TDrawSpec& spec, uint32_t flags, const int32_t sourceRect[4], TVec2 corners[4],
                       TVec2 texture[2]) const;
    virtual bool IsRotated() const { return false; }
    virtual bool IsNoRotate() const { return false; }
    // Where this texture's own 0..1 coordinates lie in the device texture that
    // is finally bound: rect = (u offset, v offset, u scale, v scale), so
    // (u, v) becomes (u offset + u * u scale, v offset + v * v scale). False
    // when nothing needs remapping.
    virtual bool GetSourceRect(float rect[4], bool* rotated) const { return false; }

    // Size of the device texture (larger than the image when padded to a
    // power of two); (0, 0) without one.
    virtual void GetSurfaceSize(unsigned* width, unsigned* height) const {
        *width = 0;
        *height = 0;
    }

    // --- device side -----------------------------------------------------------
    // The atlas page whose pixels an atlas rectangle shows; empty for every
    // other texture.
    virtual std::shared_ptr<TTexture> GetAtlasPage() const { return {}; }
    // The device texture that holds this texture's pixels, loading it first
    // when it is not loaded; null when there is none (not loaded, lost, slow).
    virtual gpu::GpuTexture* GetDeviceTexture() { return nullptr; }

    // --- factories ------------------------------------------------------------------
    // The cached asset of exactly this name when it is a texture; never loads.
    static std::shared_ptr<TTexture> Find(const str& name);
    // Find, else a new surface texture queued for the background loader.
    static std::shared_ptr<TTexture> Get(const str& name);
    static std::shared_ptr<TTexture> GetWithMask(const str& name, const str& maskName);
    // A registered, cleared blank texture; kind as TSurfaceTexture::CreateBlank.
    static std::shared_ptr<TTexture> Create(unsigned width, unsigned height, bool alpha, int kind);

    // Reads the engine setting "noflipcenter" (the platform calls it once at
    // start-up); with it on every quad mirrors inside its own rectangle, as
    // with kDrawMirrorInQuad.
    static void ReadNoFlipCenter();

    // Moves whenever the texels of some texture may have changed (a load, a
    // lock for writing, a render target drawn, a device texture made again),
    // so that an answer read from drawn pixels holds while it stands still.
    // Any thread.
    static uint64_t GetTexelsSerial();
    static void NoteTexelsChanged();
    // A render target whose pixels are nobody's picture (the hit test's
    // scratch target): drawing into it does not move the serial.
    void SetScratchTarget(bool scratch) { mScratchTarget = scratch; }
    bool IsScratchTarget() const { return mScratchTarget; }

private:
    bool mScratchTarget = false;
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

// The null texture, made on first use; later calls return copies.
inline std::shared_ptr<TTexture> GetNullTexture() {
    return TNullTexture::Get();
}

// The image file of an asset name: the name itself when its file exists and
// ends in ".pvr", ".jpg", ".png" or ".jp2"; else the first of those
// extensions appended to the file part (options kept after it) that exists;
// else empty, and a log line naming the missing file unless quiet (a probe
// among places an image may be). Any thread.
str ResolveImageFile(const str& name, bool quiet = false);

// Registers TTexture::Get as the asset manager's loader of ".jpg", ".png",
// ".jp2" and ".pvr" files.
void RegisterTextureLoaders();

}  // namespace VO50
