/*
 * Keeps an image in a device texture and moves pixels between the engine's 32-bit ARGB layout and
 * the surface's format. Create settles size, format and pool, then SetPixels copies an image in or
 * AdoptPixels hands over its memory. Lock gives out either the surface itself or a converted copy
 * in lockCopy, and Unlock closes the one or writes back the other, so a successful Lock needs its
 * Unlock before the next. The chosen formats are shared by all textures, and changes to texels are
 * announced through TTexture::NoteTexelsChanged.
 */
#include "core/render/TDxTextureData.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/foundation/Log.h"
#include "core/foundation/DXErrorTable.h"
#include "core/foundation/TLoader.h"
#include "core/foundation/TypedFormat.h"
#include "core/render/RenderServices.h"
#include "core/host/gpu/TexelMemory.h"
#include "core/render/ImageCodecs.h"
#include "core/render/TRendererImpl.h"
#include "core/render/TTexture.h"
#include "core/render/TRenderer.h"

namespace VO50 {

using gpu::Format;
using gpu::Result;

namespace {

constexpr const char* kSourceName = "dxtexturedata";

// Unknown means not chosen yet; Create tests this one and runs ChooseFormats for all three.
std::atomic<Format> gAlphaFormat{Format::Unknown};
std::atomic<Format> gRenderTargetFormat{Format::Unknown};
std::atomic<Format> gOpaqueFormat{Format::Unknown};

// In order of preference, as the first format the device supports wins. A8R8G8B8 leads because
// Lock can give it out without converting.
constexpr Format kAlphaCandidates[] = {Format::A8R8G8B8,   Format::A8B8G8R8, Format::A1R5G5B5,
                                       Format::A4R4G4B4,   Format::A8R3G3B2, Format::A2B10G10R10,
                                       Format::A2R10G10B10};
// X8R8G8B8 leads because its texels differ from the engine's pixels only in the top byte, which
// spares WritePixels the channel packing.
constexpr Format kOpaqueCandidates[] = {Format::X8R8G8B8, Format::X8B8G8R8, Format::R8G8B8,
                                        Format::R5G6B5,   Format::X1R5G5B5, Format::X4R4G4B4};

// Reports a failed device call; true when it failed.
bool Report(Result r, int line) {
    if (gpu::Succeeded(r)) return false;
    if (r == Result::OutOfVideoMemory)
        if (TRenderServices* services = RenderServices()) services->ReportOutOfVideoMemory();
    LogDXError(static_cast<int>(r), kSourceName, line);
    return true;
}
// A macro so that __LINE__ names the place of the call. True means failure, so an if around it is
// the error path.
#define ZV_DX(call) Report((call), __LINE__)

gpu::GpuDevice* Device() {
    TRendererImpl* impl = TRendererImpl::Instance();
    return impl ? impl->GetDevice() : nullptr;
}

bool DeviceReady() {
    TRendererImpl* impl = TRendererImpl::Instance();
    gpu::GpuDevice* device = impl ? impl->GetDevice() : nullptr;
    return device && impl->IsDeviceReady() && !device->IsLost();
}

// The loader thread gives up device work while its load is cancelled.
bool Cancelled() {
    TLoader* loader = TLoader::Instance();
    return loader && loader->IsCancelled();
}

// Smallest power of two that is at least side and at least 2 (side <= 2^31).
unsigned RoundUpPow2(unsigned side) {
    // For example 1 becomes 2, 100 becomes 128 and 256 stays 256.
    return std::max(2u, std::bit_ceil(side));
}

int ChannelWidth(uint32_t mask) {
    return std::popcount(mask);
}
int ChannelShift(uint32_t mask) {
    // countr_zero gives 32 for an empty mask, and shifting a 32-bit value by 32 is undefined, so
    // an absent channel shifts by 0.
    return mask ? std::countr_zero(mask) : 0;
}

// An 8-bit value placed in a channel: narrower channels keep the top bits,
// wider ones get it in their top bits.
uint32_t PackChannel(uint32_t v, uint32_t mask) {
    if (!mask) return 0;
    const int w = ChannelWidth(mask);
    // 0x80 for the red of R5G6B5 (mask 0xF800, 5 bits) becomes 0x10 here and 0x8000 after the
    // shift below. A 10-bit channel turns 0xFF into 0x3FC.
    v = w <= 8 ? v >> (8 - w) : v << (w - 8);
    return (v << ChannelShift(mask)) & mask;
}

// A channel as 8 bits, its top bit on bit 7 (low bits zero when narrower).
uint32_t UnpackChannel(uint32_t pixel, uint32_t mask) {
    const int w = ChannelWidth(mask);
    uint32_t v = (pixel & mask) >> ChannelShift(mask);
    // The reverse of PackChannel up to the lost bits: red 0x8000 in R5G6B5 gives 0x10, then 0x80.
    // A full 5-bit channel reads as 0xF8, not 0xFF, so a round trip through a narrow format can
    // darken a pixel.
    return w >= 8 ? v >> (w - 8) : v << (8 - w);
}

}  // namespace

// ------------------------------------------------------------ format table

TFormatMasks GetFormatMasks(Format format) {
    // The values are the red, green, blue and alpha masks, then the bits per pixel. Zero bits mark
    // a format without a layout here, which WritePixels and ExtractSurface test before they
    // compute an address.
    switch (format) {
        case Format::R8G8B8:
            return {0xFF0000, 0xFF00, 0xFF, 0, 24};
        case Format::A8R8G8B8:
            return {0xFF0000, 0xFF00, 0xFF, 0xFF000000, 32};
        case Format::X8R8G8B8:
            return {0xFF0000, 0xFF00, 0xFF, 0, 32};
        case Format::R5G6B5:
            return {0xF800, 0x7E0, 0x1F, 0, 16};
        case Format::X1R5G5B5:
            return {0x7C00, 0x3E0, 0x1F, 0, 16};
        case Format::A1R5G5B5:
            return {0x7C00, 0x3E0, 0x1F, 0x8000, 16};
        case Format::A4R4G4B4:
            return {0xF00, 0xF0, 0xF, 0xF000, 16};
        case Format::X4R4G4B4:
            return {0xF00, 0xF0, 0xF, 0, 16};
        case Format::A2B10G10R10:
            return {0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, 32};
        case Format::A8B8G8R8:
            return {0xFF, 0xFF00, 0xFF0000, 0xFF000000, 32};
        case Format::X8B8G8R8:
            return {0xFF, 0xFF00, 0xFF0000, 0, 32};
        case Format::A2R10G10B10:
            return {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 32};
        default:
            return {};
    }
}

bool WritePixels(const gpu::LockedRect& rect, const gpu::TextureDesc& desc, unsigned width, unsigned height,
                 bool alpha, const uint32_t* pixels) {
    // A cancelled load returns false with the surface untouched.
    if (Cancelled()) return false;
    const TFormatMasks m = GetFormatMasks(desc.format);
    const int bytes = m.bits / 8;
    if ((m.bits != 16 && m.bits != 24 && m.bits != 32) || !rect.bits || !pixels) return true;
    // Never past the surface, whatever the caller says.
    width = std::min(width, desc.width);
    height = std::min(height, desc.height);
    // On an empty image, width - 1 and height - 1 below would wrap round to huge indices.
    if (!width || !height) return true;
    // An image smaller than its surface gets its last column and row repeated once, so filtering
    // at the edge blends with the same colour and not with padding. A 100 x 60 image on a 128 x 64
    // surface fills 101 columns and 61 rows.
    const unsigned outWidth = width < desc.width ? width + 1 : width;
    const unsigned outHeight = height < desc.height ? height + 1 : height;
    // Without image alpha every alpha bit of the format is set; formats without alpha have a zero
    // mask, so this adds nothing.
    const uint32_t opaque = alpha ? 0 : m.alpha;
    // The engine's own layout: whole rows at a time.
    if (desc.format == Format::A8R8G8B8 || desc.format == Format::X8R8G8B8) {
        // The pixel 0x12345678 is stored as 0x00345678 in X8R8G8B8, as 0xFF345678 in A8R8G8B8
        // without image alpha, and unchanged with it, where a plain row copy will do.
        const uint32_t keep =
            desc.format == Format::X8R8G8B8 ? 0x00FFFFFFu : (alpha ? 0xFFFFFFFFu : 0x00FFFFFFu);
        const uint32_t set = desc.format == Format::A8R8G8B8 && !alpha ? 0xFF000000u : 0u;
        for (unsigned y = 0; y < outHeight; ++y) {
            const uint32_t* src = pixels + size_t(std::min(y, height - 1)) * width;
            uint32_t* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(rect.bits) +
                                                        size_t(y) * size_t(rect.pitch));
            if (keep == 0xFFFFFFFFu)
                std::memcpy(dst, src, size_t(width) * 4);
            else
                for (unsigned x = 0; x < width; ++x) dst[x] = (src[x] & keep) | set;
            // Taken from the finished texel, which already has its top byte adjusted.
            if (outWidth > width) dst[width] = dst[width - 1];
        }
        return true;
    }
    for (unsigned y = 0; y < outHeight; ++y) {
        const uint32_t* src = pixels + size_t(std::min(y, height - 1)) * width;
        uint8_t* dst = static_cast<uint8_t*>(rect.bits) + size_t(y) * size_t(rect.pitch);
        for (unsigned x = 0; x < outWidth; ++x) {
            const uint32_t p = src[std::min(x, width - 1)];
            uint32_t v = PackChannel(p & 0xFF, m.blue) | PackChannel((p >> 8) & 0xFF, m.green) |
                         PackChannel((p >> 16) & 0xFF, m.red);
            v |= alpha ? PackChannel(p >> 24, m.alpha) : opaque;
            uint8_t* d = dst + size_t(x) * bytes;
            if (bytes == 4) {
                std::memcpy(d, &v, 4);
            } else if (bytes == 2) {
                const uint16_t s = static_cast<uint16_t>(v);
                std::memcpy(d, &s, 2);
            } else {
                // Three single bytes, lowest first, so 0x112233 is stored as 33 22 11. A four-byte
                // store would spill into the next texel and, at the end of a row, past it.
                d[0] = uint8_t(v);
                d[1] = uint8_t(v >> 8);
                d[2] = uint8_t(v >> 16);
            }
        }
    }
    return true;
}

bool ExtractSurface(Format format, unsigned width, unsigned height, bool alpha, uint32_t* pixels,
                    const gpu::LockedRect& rect) {
    // The size isn't clipped here as it is in WritePixels: the locked surface must cover width x
    // height, and pixels must have room for that many values.
    const TFormatMasks m = GetFormatMasks(format);
    if (m.bits == 0) {
        WriteLog(TypedFormat("ExtractSurface Encountered unknown format: %d", static_cast<int>(format)));
        return false;
    }
    const int bytes = m.bits / 8;
    for (unsigned y = 0; y < height; ++y) {
        const uint8_t* src = static_cast<const uint8_t*>(rect.bits) + size_t(y) * size_t(rect.pitch);
        // The output rows follow each other without gaps, while the surface's rows are rect.pitch
        // bytes apart.
        uint32_t* dst = pixels + size_t(y) * width;
        for (unsigned x = 0; x < width; ++x) {
            const uint8_t* s = src + size_t(x) * bytes;
            uint32_t p = 0;
            if (bytes == 4) {
                std::memcpy(&p, s, 4);
            } else if (bytes == 2) {
                uint16_t h = 0;
                std::memcpy(&h, s, 2);
                p = h;
            } else {
                p = uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16);
            }
            // A format without alpha bits reads as opaque.
            const uint32_t a = (bytes != 3 && alpha && m.alpha) ? UnpackChannel(p, m.alpha) : 255u;
            dst[x] = (a << 24) | (UnpackChannel(p, m.red) << 16) | (UnpackChannel(p, m.green) << 8) |
                     UnpackChannel(p, m.blue);
        }
    }
    return true;
}

// ------------------------------------------------------------------ formats

bool TDxTextureData::ChooseFormats(const gpu::GpuDevice& device) {
    // Reset first, so a second run on another device keeps nothing the new one may not support.
    gAlphaFormat = gRenderTargetFormat = gOpaqueFormat = Format::Unknown;
    for (Format f : kAlphaCandidates)
        if (device.CheckTextureFormat(f, gpu::Usage::None)) {
            gAlphaFormat = f;
            break;
        }
    // Searched apart from the alpha format, since a device may sample a format it can't render to;
    // the two can end up different.
    for (Format f : kAlphaCandidates)
        if (device.CheckTextureFormat(f, gpu::Usage::RenderTarget)) {
            gRenderTargetFormat = f;
            break;
        }
    for (Format f : kOpaqueCandidates)
        if (device.CheckTextureFormat(f, gpu::Usage::None)) {
            gOpaqueFormat = f;
            break;
        }
    return gAlphaFormat != Format::Unknown && gRenderTargetFormat != Format::Unknown &&
           gOpaqueFormat != Format::Unknown;
}

Format TDxTextureData::GetAlphaFormat() {
    return gAlphaFormat;
}
Format TDxTextureData::GetRenderTargetFormat() {
    return gRenderTargetFormat;
}
Format TDxTextureData::GetOpaqueFormat() {
    return gOpaqueFormat;
}

// --------------------------------------------------------------- lifecycle

TDxTextureData::~TDxTextureData() {
    lockCopy.reset();
    Release();
}

// Width, height and flags survive, so Restore can create the texture again at the same size.
void TDxTextureData::Release() {
    TTexture::NoteTexelsChanged();
    // An open lock on the system surface is closed before the surface goes, and the flag is
    // cleared so that a later Unlock doesn't try again.
    if (systemLocked && systemSurface) systemSurface->UnlockRect();
    systemLocked = false;
    texture.reset();
    systemSurface.reset();
}

void TDxTextureData::PreLoad() {
    if (texture) texture->PreLoad();
}

void TDxTextureData::UpdateSourceRect() {
    const bool padded = width != textureWidth || height != textureHeight;
    SetFlag(kTexPadded, padded);
    uvRect[0] = uvRect[1] = 0.0f;
    // The share of the texture that the image covers: 100 x 60 in 128 x 64 gives 0.78125 and
    // 0.9375. It reads the sizes set by Create, so it has to run after them.
    uvRect[2] = padded && textureWidth ? float(width) / float(textureWidth) : 1.0f;
    uvRect[3] = padded && textureHeight ? float(height) / float(textureHeight) : 1.0f;
}

bool TDxTextureData::Create(unsigned w, unsigned h, bool clear) {
    TTexture::NoteTexelsChanged();
    width = w;
    height = h;
    // The decoders stop at this side too; beyond it the rounding below and
    // the device's allocation could overflow.
    if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide) {
        WriteLog(TypedFormat("TDxTextureData::Create refused a %dx%d texture", int(w), int(h)));
        textureWidth = textureHeight = 0;
        return false;
    }
    TRendererImpl* impl = TRendererImpl::Instance();
    // Scratch textures (kTexSlow) keep the exact image size, whatever the device's limits.
    if (!HasFlag(kTexSlow) && impl) {
        if (impl->IsPow2Only()) {
            w = RoundUpPow2(w);
            h = RoundUpPow2(h);
        }
        // Squaring comes after the rounding, so the larger side is already a power of two: 100 x
        // 60 goes to 128 x 64 and then 128 x 128.
        if (impl->IsSquareOnly() && w != h) w = h = std::max(w, h);
    }
    textureWidth = w;
    textureHeight = h;
    texture.reset();
    systemSurface.reset();

    // Success without a texture: the sizes are recorded, but nothing exists on the device yet. A
    // caller that needs the texture must test for it, as Restore does.
    if (!DeviceReady()) return true;
    gpu::GpuDevice* device = Device();
    if (gAlphaFormat.load() == Format::Unknown) ChooseFormats(*device);

    const bool renderTarget = HasFlag(kTexRenderTarget);
    const Format format = renderTarget         ? gRenderTargetFormat.load()
                          : HasFlag(kTexAlpha) ? gAlphaFormat.load()
                                               : gOpaqueFormat.load();
    // Mipmapped textures pass a level count of 0 below and others 1; the number really made is
    // read back into levelCount.
    const bool mipmap = HasFlag(kTexMipmap) && !HasFlag(kTexSlow);
    uint32_t usage = mipmap ? gpu::Usage::AutoGenMipMap : gpu::Usage::None;
    if (renderTarget)
        usage |= gpu::Usage::RenderTarget;
    else if (HasFlag(kTexDynamic))
        usage |= gpu::Usage::Dynamic;
    // Direct3D's rules allow neither dynamic nor render-target textures in the managed pool, so
    // these go to the default pool. kTexSlow outranks both, and the next line then strips the
    // usages that the scratch pool can't take.
    const gpu::Pool pool = HasFlag(kTexSlow)                        ? gpu::Pool::Scratch
                           : (HasFlag(kTexDynamic) || renderTarget) ? gpu::Pool::Default
                                                                    : gpu::Pool::Managed;
    if (HasFlag(kTexSlow)) usage &= ~(gpu::Usage::Dynamic | gpu::Usage::RenderTarget);
    if (ZV_DX(device->CreateTexture(w, h, mipmap ? 0 : 1, usage, format, pool, texture))) {
        texture.reset();
        return false;
    }
    levelCount = texture->GetLevelCount();
    // Render targets are left out because Clear does nothing for them: their lock is for reading
    // only.
    if (clear && !renderTarget) Clear();
    return true;
}

void TDxTextureData::Restore() {
    TTexture::NoteTexelsChanged();
    // A named texture that keeps no surface isn't rebuilt here; the rest covers unnamed textures
    // and those with kept pixels.
    if (name.IsNotEmpty() && !HasFlag(kTexKeepSurface)) return;
    if (!texture) {
        // Cleared on creation, so a texture without kept pixels comes back blank rather than
        // undefined.
        if (!Create(width, height, true) || !texture) {
            WriteLog(TypedFormat("TDxTextureData::Restore: Failed to restore %dx%d texture (%d,%d)",
                                 int(width), int(height)));
            if (TRendererImpl* impl = TRendererImpl::Instance())
                impl->HandleMessage("failure", "texture:create");
            return;
        }
    }
    if (HasFlag(kTexKeepSurface) && keptPixels && texture) SetPixels(width, height, keptPixels);
}

// ------------------------------------------------------------------- pixels

void TDxTextureData::AllowPixelsReload() {
    // Only texels that decoding the file gives again may be dropped. Without a name there is no
    // file, and dynamic textures and render targets hold what was written or drawn at run time.
    if (texture && name.IsNotEmpty() && !HasFlag(kTexKeepSurface) && !HasFlag(kTexDynamic) &&
        !HasFlag(kTexRenderTarget))
        texture->SetTexelsReloadable(true);
}

bool TDxTextureData::ReloadPixels() {
    // Decoding the same file with the same options gives the same pixels,
    // and writing them as Load did gives the texels the device holds.
    TTextureDecode image = DecodeTextureImage(name, maskName, flags, flags2);
    const gpu::TextureDesc& desc = texture->GetDesc();
    const uint32_t pitch = texture->GetPitch();
    // A file that now decodes to another size is refused, since its rows wouldn't match the width
    // and height used below.
    if (image.result != TTextureDecode::kDecoded || image.width != width || image.height != height) {
        WriteLog(TypedFormat("TDxTextureData: could not read %s again for its pixels", name));
        return false;
    }
    // Cleared: the padding outside the image reads as it did before.
    void* bits = gpu::AllocateTexelMemory(size_t(pitch) * desc.height, true);
    if (!bits) {
        WriteLog(TypedFormat("TDxTextureData: out of memory for the pixels of %s", name));
        return false;
    }
    // A plain memory block dressed as a lock, so WritePixels fills it just as it would fill the
    // surface.
    gpu::LockedRect rect;
    rect.bits = bits;
    rect.pitch = int32_t(pitch);
    if (!WritePixels(rect, desc, width, height, HasFlag(kTexAlpha), image.pixels) ||
        texture->RestoreTexels(bits, pitch, &gpu::FreeTexelMemory) != Result::Ok) {
        // The block is still ours when writing was cancelled or the texture refused it. After
        // success the texture holds it, along with the function that frees it.
        gpu::FreeTexelMemory(bits);
        return false;
    }
    return true;
}

Result TDxTextureData::LockSurface(gpu::LockedRect& rect, uint32_t lockFlags) {
    Result r = texture->LockRect(rect, lockFlags);
    // One retry at most: the second lock is tried only after the texels were put back, and its
    // result is final.
    if (r == Result::TexelsDropped && ReloadPixels()) r = texture->LockRect(rect, lockFlags);
    // A picture that could not be read again was logged by ReloadPixels.
    if (r == Result::TexelsDropped) return r;
    ZV_DX(r);
    return r;
}

bool TDxTextureData::SetPixels(unsigned w, unsigned h, const uint32_t* pixels) {
    if (!texture || !pixels) return false;
    TTexture::NoteTexelsChanged();
    gpu::LockedRect rect;
    // Discard fits because the image is written anew, but it leaves the old content undefined,
    // padding beyond the repeated row and column included.
    const uint32_t lockFlags = HasFlag(kTexDynamic) ? gpu::Lock::Discard : gpu::Lock::None;
    if (gpu::Failed(LockSurface(rect, lockFlags))) return false;
    const bool ok = WritePixels(rect, texture->GetDesc(), w, h, HasFlag(kTexAlpha), pixels);
    // Reached after a cancelled write too, so the surface doesn't stay locked.
    ZV_DX(texture->UnlockRect());
    return ok;
}

namespace {
// Gives FreeDecodedPixels the void* signature that AdoptTexels takes for its release function.
void ReleaseDecodedBlock(void* bits) {
    FreeDecodedPixels(static_cast<uint32_t*>(bits), str());
}
}  // namespace

// Saves the copy when the decoded block can serve as the surface. On adoption pixels is set to
// null and the texture owns the block; in every other outcome the block stays with the caller, who
// must free it.
bool TDxTextureData::AdoptPixels(unsigned w, unsigned h, uint32_t*& pixels) {
    if (!texture || !pixels) return false;
    TTexture::NoteTexelsChanged();
    const gpu::TextureDesc& desc = texture->GetDesc();
    // Only an image that is already the surface's layout (no padding to
    // replicate into, no channel packing) can become the surface itself.
    const bool sameLayout = (desc.format == Format::A8R8G8B8 || desc.format == Format::X8R8G8B8) &&
                            desc.width == w && desc.height == h && !desc.cube &&
                            texture->GetPitch() == size_t(w) * 4;
    if (!sameLayout) return SetPixels(w, h, pixels);
    if (Cancelled()) return false;
    // The same alpha byte that WritePixels would store.
    const size_t count = size_t(w) * h;
    if (desc.format == Format::X8R8G8B8) {
        // Changed in the caller's block itself, as that memory is about to become the surface.
        for (size_t i = 0; i < count; ++i) pixels[i] &= 0x00FFFFFFu;
    } else if (!HasFlag(kTexAlpha)) {
        for (size_t i = 0; i < count; ++i) pixels[i] |= 0xFF000000u;
    }
    // After a refusal the block is still the caller's, and the alpha bytes set above are the ones
    // WritePixels would store, so copying gives the same texels.
    if (texture->AdoptTexels(pixels, texture->GetPitch(), &ReleaseDecodedBlock) != Result::Ok)
        return SetPixels(w, h, pixels);
    pixels = nullptr;
    return true;
}

// Mode 0 reads and writes, 1 only reads, and 2 writes without needing the old content. The pitch
// returned counts pixels, not bytes, and the rows cover the whole texture with its padding.
bool TDxTextureData::Lock(uint32_t** pixels, int* pitch, int mode) {
    if (!texture) return false;
    const gpu::TextureDesc desc = texture->GetDesc();
    readOnlyLock = false;
    const size_t count = size_t(desc.width) * desc.height;

    if (HasFlag(kTexRenderTarget)) {
        gpu::GpuDevice* device = Device();
        if (!device) return false;
        // A render target is read through a system memory surface, made on the first lock and
        // reused until Release or Create drops it.
        if (!systemSurface) {
            if (ZV_DX(device->CreateTexture(desc.width, desc.height, 1, gpu::Usage::None, desc.format,
                                            gpu::Pool::SystemMem, systemSurface))) {
                systemSurface.reset();
                return false;
            }
            gpu::LockedRect r;
            if (!ZV_DX(systemSurface->LockRect(r, gpu::Lock::None))) {
                // Row by row, since the pitch may be larger than the texels of one row.
                for (uint32_t y = 0; y < desc.height; ++y)
                    std::memset(static_cast<uint8_t*>(r.bits) + size_t(y) * r.pitch, 0,
                                size_t(desc.width) * gpu::FormatBytesPerPixel(desc.format));
                systemSurface->UnlockRect();
            }
        }
        if (ZV_DX(device->GetRenderTargetData(*texture, *systemSurface))) return false;
        TMutexLock hold(GetRendererLock());
        if (Cancelled()) return false;
        gpu::LockedRect r;
        if (ZV_DX(systemSurface->LockRect(r, gpu::Lock::ReadOnly))) return false;
        // Only read locks reach a render target: nothing goes back on unlock.
        readOnlyLock = true;
        if (desc.format == Format::A8R8G8B8) {
            // The surface stays locked while the caller reads it directly; this flag tells Unlock
            // which surface to close.
            systemLocked = true;
            *pixels = static_cast<uint32_t*>(r.bits);
            *pitch = r.pitch / 4;
            return true;
        }
        // Other formats are converted into a copy, so the surface can be unlocked at once. The
        // non-throwing new turns a lack of memory into a failed lock.
        lockCopy.reset(new (std::nothrow) uint32_t[count]());
        const bool ok = lockCopy && ExtractSurface(desc.format, desc.width, desc.height, HasFlag(kTexAlpha),
                                                   lockCopy.get(), r);
        systemSurface->UnlockRect();
        if (!ok) {
            lockCopy.reset();
            return false;
        }
        *pixels = lockCopy.get();
        *pitch = int(desc.width);
        return true;
    }

    // A lock that may write moves the serial now and again at its unlock.
    if (mode != 1) TTexture::NoteTexelsChanged();
    uint32_t lockFlags = gpu::Lock::None;
    switch (mode) {
        case 0:
            break;
        case 1:
            lockFlags = gpu::Lock::ReadOnly;
            readOnlyLock = true;
            break;
        case 2:
            lockFlags = HasFlag(kTexDynamic) ? gpu::Lock::Discard : gpu::Lock::None;
            break;
        default:
            return false;
    }
    gpu::LockedRect r;
    if (gpu::Failed(LockSurface(r, lockFlags))) return false;
    if (desc.format == Format::A8R8G8B8) {
        *pixels = static_cast<uint32_t*>(r.bits);
        *pitch = r.pitch / 4;
        return true;
    }
    lockCopy.reset(new (std::nothrow) uint32_t[count]());
    bool ok = lockCopy != nullptr;
    // In mode 2 the copy stays at the zeros it was allocated with, so whatever the caller leaves
    // unwritten goes back as zero.
    if (ok && mode != 2)
        ok = ExtractSurface(desc.format, desc.width, desc.height, HasFlag(kTexAlpha), lockCopy.get(), r);
    // The surface isn't held while the caller works on the copy; Unlock locks it again through
    // SetPixels.
    ZV_DX(texture->UnlockRect());
    if (!ok) {
        lockCopy.reset();
        return false;
    }
    *pixels = lockCopy.get();
    *pitch = int(desc.width);
    return true;
}

void TDxTextureData::Unlock() {
    if (!readOnlyLock) TTexture::NoteTexelsChanged();
    if (lockCopy) {
        // The texture's size is passed, not the image's, because the copy spans the padding too;
        // with equal sizes WritePixels repeats no edge.
        if (!readOnlyLock && texture) SetPixels(texture->GetWidth(), texture->GetHeight(), lockCopy.get());
        lockCopy.reset();
    } else if (systemLocked) {
        if (systemSurface) ZV_DX(systemSurface->UnlockRect());
        systemLocked = false;
    } else if (texture) {
        ZV_DX(texture->UnlockRect());
    }
    // Reset for the next lock; left set, it would make the write-back above skip a later change.
    readOnlyLock = false;
}

void TDxTextureData::Clear() {
    if (!texture || HasFlag(kTexRenderTarget)) return;
    TMutexLock hold(GetRendererLock());
    if (Cancelled()) return;
    uint32_t* pixels = nullptr;
    int pitch = 0;
    // Mode 2, as the old texels aren't needed; a dynamic texture can then discard them.
    if (!Lock(&pixels, &pitch, 2)) {
        WriteLog("TDxTextureData::Clear failed to lock");
        return;
    }
    const unsigned w = std::min(width, texture->GetWidth());
    const unsigned h = std::min(height, texture->GetHeight());
    // The row step counts pixels and the length bytes, hence the factor 4 on one side only.
    for (unsigned y = 0; y < h; ++y) std::memset(pixels + size_t(y) * pitch, 0, size_t(w) * 4);
    Unlock();
}

void TDxTextureData::CopyTo(int x, int y, const int32_t* sourceRect,
                            const std::shared_ptr<TTexture>& destination) {
    if (!destination) return;
    TMutexLock hold(GetRendererLock());
    if (Cancelled()) return;
    uint32_t* src = nullptr;
    int srcPitch = 0;
    // The source is locked for reading only, so its Unlock writes nothing back. The destination
    // uses mode 0, which keeps its pixels outside the copied rectangle.
    if (!Lock(&src, &srcPitch, 1)) return;
    uint32_t* dst = nullptr;
    int dstPitch = 0;
    // A destination that cannot be locked gets nothing.
    if (!destination->Lock(&dst, &dstPitch, 0)) {
        Unlock();
        return;
    }
    int32_t r[4] = {0, 0, int32_t(width), int32_t(height)};
    if (sourceRect) std::copy(sourceRect, sourceRect + 4, r);
    // Both locks cover at least the images; stay inside them.
    const int srcW = int(width), srcH = int(height);
    const int dstW = int(destination->GetWidth()), dstH = int(destination->GetHeight());
    for (int i = std::max(r[1], 0); i < std::min(r[3], srcH); ++i) {
        // The rectangle's top lands on y: with top 20 and y = 7, source row 25 goes to row 12.
        // Clipping the loop's start doesn't shift the image, so with top -5 and y = 10 the first
        // row copied, 0, goes to row 15.
        const int dy = y - r[1] + i;
        if (dy < 0 || dy >= dstH) continue;
        for (int j = std::max(r[0], 0); j < std::min(r[2], srcW); ++j) {
            const int dx = x - r[0] + j;
            if (dx < 0 || dx >= dstW) continue;
            dst[size_t(dy) * dstPitch + dx] = src[size_t(i) * srcPitch + j];
        }
    }
    // A destination in another format is written back from its copy here, so the result isn't in
    // its texture before this call.
    destination->Unlock();
    Unlock();
}

}  // namespace VO50
