#include "core/host/gpu/GpuTexture.h"

#include "core/host/gpu/GpuDeviceBase.h"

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

GpuTexture::GpuTexture(GpuDeviceBase* device, const TextureDesc& desc, bool mipChain)
    : device_(device), desc_(desc), mipChain_(mipChain) {
    pitch_ = (desc.width * FormatBytesPerPixel(desc.format) + 3u) & ~3u;
}

void GpuTexture::FreeTexels(void* bits) {
    std::free(bits);
}

bool GpuTexture::EnsureTexels() {
    if (texels_) return true;
    if (IsRenderTarget()) return false;
    // calloc: fresh pages from the system are not written twice.
    texels_ = {static_cast<uint8_t*>(std::calloc(TexelBytes(), 1)), &FreeTexels};
    return texels_ != nullptr;
}

GpuTexture::~GpuTexture() {
    if (device_) device_->OnTextureDestroyed(this);
}

bool GpuTexture::IsLost() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lost_;
}

Result GpuTexture::LockRect(LockedRect& out, uint32_t lockFlags, CubeFace face) {
    uint32_t f = static_cast<uint32_t>(face);
    if (f > 5 || (!desc_.cube && f != 0)) return Result::InvalidCall;
    if (IsRenderTarget()) return Result::InvalidCall;
    if (desc_.pool == Pool::Default && !(desc_.usage & Usage::Dynamic)) return Result::InvalidCall;
    std::lock_guard<std::mutex> lock(mutex_);
    if (lost_) return Result::DeviceLost;
    if (lockedFace_ >= 0) return Result::AlreadyLocked;
    if (!EnsureTexels()) return Result::OutOfMemory;
    lockedFace_ = static_cast<int>(f);
    lockReadOnly_ = (lockFlags & Lock::ReadOnly) != 0;
    out.pitch = static_cast<int32_t>(pitch_);
    out.bits = texels_.get() + static_cast<size_t>(f) * pitch_ * desc_.height;
    return Result::Ok;
}

Result GpuTexture::AdoptTexels(void* bits, uint32_t pitch, TexelRelease release) {
    if (!bits || !release || pitch != pitch_ || desc_.cube || IsRenderTarget()) return Result::InvalidCall;
    if (desc_.pool == Pool::Default && !(desc_.usage & Usage::Dynamic)) return Result::InvalidCall;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (lost_) return Result::DeviceLost;
        if (lockedFace_ >= 0) return Result::AlreadyLocked;
        texels_ = {static_cast<uint8_t*>(bits), release};
        dirty_ = true;
        if (desc_.usage & Usage::AutoGenMipMap) mipsDirty_ = true;
    }
    if (device_) device_->OnTextureChanged(this);
    return Result::Ok;
}

Result GpuTexture::UnlockRect(CubeFace face) {
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (lockedFace_ < 0 || lockedFace_ != static_cast<int>(face)) return Result::NotLocked;
        lockedFace_ = -1;
        if (!lockReadOnly_ && !lost_) {
            dirty_ = true;
            if (desc_.usage & Usage::AutoGenMipMap) mipsDirty_ = true;
            changed = true;
        }
        lockReadOnly_ = false;
    }
    if (changed && device_) device_->OnTextureChanged(this);
    return Result::Ok;
}

void GpuTexture::GenerateMipSubLevels() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!mipChain_) return;
        mipsDirty_ = true;
    }
    if (device_) device_->OnTextureChanged(this);
}

}  // namespace VO50::gpu
