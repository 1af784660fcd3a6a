#pragma once

#include <cstdint>
#include <atomic>
#include <memory>
#include <mutex>

#include "core/host/gpu/GpuResult.h"
#include "core/host/gpu/GpuTypes.h"

namespace VO50::gpu {

class GpuDeviceBase;

struct TextureDesc {
    uint32_t width = 0, height = 0;
    uint32_t levels = 1;  // level count of the chain (1 for auto-generated chains, as seen by callers)
    uint32_t usage = Usage::None;
    Format format = Format::Unknown;
    Pool pool = Pool::Managed;
    bool cube = false;  // six square faces of width x width
};

// A 2D texture or a cube texture made by a GpuDevice. Owned by the caller
// (std::unique_ptr); it must be destroyed before its device. Destroyed on
// another thread than the device's, it waits for a device call under way
// there (one that may use it) to end; the device then unbinds it.
//
// Every texture except a render target keeps its level-0 texels in CPU memory:
// locks work on that copy on any thread, and the device uploads it on the
// device's thread at the texture's next use or at the next BeginScene/Present.
// The copy is made (zeroed) at its first use, so a texture whose texels are
// handed over with AdoptTexels never holds a second image; a texture whose
// owner can make its image again may lose the copy once the device has it
// (SetTexelsReloadable).
// A render target's texels live on the device only: it cannot be locked; read
// it with GpuDevice::GetRenderTargetData.
//
// Lock rules: level 0 only, one lock at a time per texture (a second lock gives
// AlreadyLocked); ReadOnly locks do not upload at unlock; Discard is meant for
// dynamic textures and leaves the previous contents in place here. Locking a
// default-pool texture needs Usage::Dynamic. After a device loss a default-pool
// texture is lost: locks give DeviceLost, drawing with it samples white, and it
// must be destroyed before GpuDevice::Reset.
class GpuTexture final {
public:
    ~GpuTexture();
    GpuTexture(const GpuTexture&) = delete;
    GpuTexture& operator=(const GpuTexture&) = delete;

    const TextureDesc& GetDesc() const { return mDesc; }
    uint32_t GetWidth() const { return mDesc.width; }
    uint32_t GetHeight() const { return mDesc.height; }
    uint32_t GetLevelCount() const { return mDesc.levels; }
    Format GetFormat() const { return mDesc.format; }
    Pool GetPool() const { return mDesc.pool; }
    uint32_t GetUsage() const { return mDesc.usage; }
    bool IsCube() const { return mDesc.cube; }
    bool IsRenderTarget() const { return (mDesc.usage & Usage::RenderTarget) != 0; }
    bool HasMipChain() const { return mMipChain; }
    bool IsLost() const;

    // Any thread. See the class comment for the rules.
    Result LockRect(LockedRect& out, uint32_t lockFlags, CubeFace face = CubeFace::PositiveX);
    Result UnlockRect(CubeFace face = CubeFace::PositiveX);

    // Takes a whole level-0 image instead of copying it in: as a lock, a full
    // write and an unlock, without the copy. bits must hold height rows of
    // exactly GetPitch() bytes; the texture frees it with release (called
    // once, on any thread). Not for cube textures or render targets. Any
    // result but Ok leaves bits with the caller. Any thread.
    using TexelRelease = void (*)(void*);
    Result AdoptTexels(void* bits, uint32_t pitch, TexelRelease release);

    // Whether the caller can make level 0 again by itself (a picture decoded
    // from its file): once the device has the image, the device may free the
    // CPU copy, and then LockRect answers TexelsDropped until the caller gives
    // the image back with RestoreTexels. A write to the texels (an unlock
    // after a lock that was not ReadOnly, AdoptTexels) ends it. Only managed
    // 2D textures are freed. Any thread.
    void SetTexelsReloadable(bool reloadable);
    // Whether the CPU copy was freed (see SetTexelsReloadable). Any thread.
    bool AreTexelsDropped() const;
    // Gives a freed CPU copy back, as the device holds it already (nothing is
    // uploaded); the texture keeps it from then on. bits as for AdoptTexels.
    // InvalidCall unless the copy was freed; any result but Ok leaves bits
    // with the caller. Any thread.
    Result RestoreTexels(void* bits, uint32_t pitch, TexelRelease release);

    // Nothing to do on this host: uploads happen at first use anyway.
    void PreLoad() {}

    // Bytes per row of the CPU copy (4-byte aligned).
    uint32_t GetPitch() const { return mPitch; }

    // Names of the objects a device made for this texture (their meaning is
    // the device's). Kept here so that they outlive any derived part.
    struct DeviceObjects {
        uint32_t texture = 0, framebuffer = 0, depth = 0;
    };

private:
    friend class GpuDeviceBase;
    friend class GlDevice;
    friend class NullDevice;

    GpuTexture(GpuDeviceBase* device, const TextureDesc& desc, bool mipChain);

    mutable std::mutex mMutex;  // guards everything below against the device's thread
    GpuDeviceBase* mDevice;
    TextureDesc mDesc;
    bool mMipChain;  // the device keeps more than level 0
    // Makes the zeroed CPU copy when there is none yet (mMutex held); false
    // when memory is short or the texture keeps none (render targets).
    bool EnsureTexels();
    static void FreeTexels(void* bits);
    // Frees the CPU copy of a reloadable texture the device has just taken
    // whole (the device's thread, mMutex held).
    void DropTexelsAfterUpload();
    size_t TexelBytes() const { return static_cast<size_t>(mDesc.cube ? 6 : 1) * mPitch * mDesc.height; }

    uint32_t mPitch = 0;
    // faces x height x pitch; null until first needed, always null for render targets.
    std::unique_ptr<uint8_t, TexelRelease> mTexels{nullptr, &FreeTexels};
    int mLockedFace = -1;
    bool mLockReadOnly = false;
    bool mDirty = false;  // texels newer than the device copy
    bool mMipsDirty = false;
    bool mLost = false;
    bool mReloadable = false;    // see SetTexelsReloadable
    bool mDropped = false;       // the CPU copy was freed after an upload
    bool mPending = false;       // in the device's upload list (guarded by the device's list lock)
    bool mTexelsOpaque = false;  // every texel uploaded last had alpha 255 (the device's thread)
    DeviceObjects mObjects;      // owner thread only
    // Names this texture among every texture made (never reused), and
    // counts the changes of its contents (texels written, drawn into as a
    // render target, lost): a frame compared with the last one sees a
    // picture change although the texture is the same.
    const uint64_t mSerial;
    std::atomic<uint64_t> mVersion{0};
    void ContentsChanged() { mVersion.fetch_add(1, std::memory_order_relaxed); }
};

}  // namespace VO50::gpu
