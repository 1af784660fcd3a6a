/*
 * Keeps the CPU copy of a texture's level-0 texels and tracks how it relates to the device's copy.
 * Writers go through LockRect and UnlockRect or hand over a whole image with AdoptTexels; both
 * mark the texels dirty, raise the content version and notify the device. A reloadable copy may be
 * freed after upload and returned by RestoreTexels. mMutex guards this state, while the
 * notifications to the device are made without holding it.
 */
#include "core/host/gpu/GpuTexture.h"

#include "core/host/gpu/GpuDeviceBase.h"
#include "core/host/gpu/TexelMemory.h"

#include <cstdlib>

namespace VO50::gpu {

uint32_t FormatBytesPerPixel(Format f) {
    switch (f) {
        case Format::A8R8G8B8:
        case Format::X8R8G8B8:
        case Format::A8B8G8R8:
        case Format::X8B8G8R8:
        case Format::A2B10G10R10:
        case Format::A2R10G10B10:
            return 4;
        case Format::R8G8B8:
            return 3;
        case Format::R5G6B5:
        case Format::X1R5G5B5:
        case Format::A1R5G5B5:
        case Format::A4R4G4B4:
        case Format::X4R4G4B4:
        case Format::A8R3G3B2:
            return 2;
        case Format::A8:
            return 1;
        case Format::Unknown:
            break;
    }
    return 0;
}

namespace {
// Atomic because textures may be made on several threads; relaxed order is enough, since only
// uniqueness matters.
std::atomic<uint64_t> gNextSerial{1};
}

GpuTexture::GpuTexture(GpuDeviceBase* device, const TextureDesc& desc, bool mipChain)
    : mDevice(device),
      mDesc(desc),
      mMipChain(mipChain),
      mSerial(gNextSerial.fetch_add(1, std::memory_order_relaxed)) {
    // Rounds the row up to a multiple of 4: 5 texels of R8G8B8 take 15 bytes, and (15 + 3) & ~3
    // gives 16.
    mPitch = (desc.width * FormatBytesPerPixel(desc.format) + 3u) & ~3u;
}

void GpuTexture::FreeTexels(void* bits) {
    FreeTexelMemory(bits);
}

bool GpuTexture::EnsureTexels() {
    if (mTexels) return true;
    // A freed copy is not zeros: the caller gives it back.
    if (IsRenderTarget() || mDropped) return false;
    // Zeroed by the system for a large block: fresh pages are not written twice.
    mTexels = {static_cast<uint8_t*>(AllocateTexelMemory(TexelBytes(), true)), &FreeTexels};
    return mTexels != nullptr;
}

GpuTexture::~GpuTexture() {
    if (mDevice) mDevice->OnTextureDestroyed(this);
}

bool GpuTexture::IsLost() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLost;
}

Result GpuTexture::LockRect(LockedRect& out, uint32_t lockFlags, CubeFace face) {
    uint32_t f = static_cast<uint32_t>(face);
    if (f > 5 || (!mDesc.cube && f != 0)) return Result::InvalidCall;
    if (IsRenderTarget()) return Result::InvalidCall;
    if (mDesc.pool == Pool::Default && !(mDesc.usage & Usage::Dynamic)) return Result::InvalidCall;
    // Draws the device still holds must see the texels as they are now.
    if (!(lockFlags & Lock::ReadOnly) && mDevice) mDevice->OnTextureWillChange(this);
    std::lock_guard<std::mutex> lock(mMutex);
    if (mLost) return Result::DeviceLost;
    if (mLockedFace >= 0) return Result::AlreadyLocked;
    // Tested before EnsureTexels, which also returns false for a dropped copy and would make this
    // look like OutOfMemory.
    if (mDropped) return Result::TexelsDropped;
    if (!EnsureTexels()) return Result::OutOfMemory;
    mLockedFace = static_cast<int>(f);
    mLockReadOnly = (lockFlags & Lock::ReadOnly) != 0;
    out.pitch = static_cast<int32_t>(mPitch);
    // Faces lie one after another: in a 4x4 A8R8G8B8 cube the pitch is 16, so face 2 starts at 2 *
    // 16 * 4 = 128.
    out.bits = mTexels.get() + static_cast<size_t>(f) * mPitch * mDesc.height;
    return Result::Ok;
}

Result GpuTexture::AdoptTexels(void* bits, uint32_t pitch, TexelRelease release) {
    if (!bits || !release || pitch != mPitch || mDesc.cube || IsRenderTarget()) return Result::InvalidCall;
    if (mDesc.pool == Pool::Default && !(mDesc.usage & Usage::Dynamic)) return Result::InvalidCall;
    if (mDevice) mDevice->OnTextureWillChange(this);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mLost) return Result::DeviceLost;
        if (mLockedFace >= 0) return Result::AlreadyLocked;
        ContentsChanged();
        // The assignment frees the previous image with its own release function before storing the
        // new one, so blocks from different allocators never mix.
        mTexels = {static_cast<uint8_t*>(bits), release};
        mDropped = false;
        mReloadable = false;
        mDirty = true;
        if (mDesc.usage & Usage::AutoGenMipMap) mMipsDirty = true;
    }
    if (mDevice) mDevice->OnTextureChanged(this);
    return Result::Ok;
}

void GpuTexture::SetTexelsReloadable(bool reloadable) {
    std::lock_guard<std::mutex> lock(mMutex);
    mReloadable = reloadable;
}

bool GpuTexture::AreTexelsDropped() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mDropped;
}

Result GpuTexture::RestoreTexels(void* bits, uint32_t pitch, TexelRelease release) {
    if (!bits || !release || pitch != mPitch) return Result::InvalidCall;
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mDropped) return Result::InvalidCall;
    // Neither mDirty nor the version changes, because the picture is the same one the device
    // already has.
    mTexels = {static_cast<uint8_t*>(bits), release};
    mDropped = false;
    // Wanted once, likely wanted again (a hit mask read at every click).
    mReloadable = false;
    return Result::Ok;
}

void GpuTexture::DropTexelsAfterUpload() {
    // A dirty copy is newer than the device's and must stay until uploaded; a locked one is still
    // reachable through the caller's pointer.
    if (!mReloadable || mDropped || !mTexels || mDirty || mLockedFace >= 0 || mDesc.cube ||
        mDesc.pool != Pool::Managed || (mDesc.usage & (Usage::Dynamic | Usage::RenderTarget)))
        return;
    mTexels.reset();
    mDropped = true;
}

Result GpuTexture::UnlockRect(CubeFace face) {
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The face must be the one that was locked; a mismatch leaves the lock in place.
        if (mLockedFace < 0 || mLockedFace != static_cast<int>(face)) return Result::NotLocked;
        mLockedFace = -1;
        // If the device was lost during the lock, the lock still ends but nothing is marked for
        // upload.
        if (!mLockReadOnly && !mLost) {
            mReloadable = false;  // the texels are no longer the caller's image
            mDirty = true;
            ContentsChanged();
            if (mDesc.usage & Usage::AutoGenMipMap) mMipsDirty = true;
            changed = true;
        }
        mLockReadOnly = false;
    }
    // Called after the inner scope releases mMutex: std::mutex is not recursive, so a callback
    // taking it on this thread would deadlock.
    if (changed && mDevice) mDevice->OnTextureChanged(this);
    return Result::Ok;
}

}  // namespace VO50::gpu
