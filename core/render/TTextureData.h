#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/str.h"

namespace VO50 {

class TTexture;
class TDecodeAhead;

// What decoding a texture's image gives: the pixels (FreeDecodedPixels, owned),
// the resolved files and the flags as the name's options and the image set
// them.
struct TTextureDecode {
    enum Result { kFailed, kPvr, kDecoded };
    TTextureDecode() = default;
    ~TTextureDecode();
    TTextureDecode(TTextureDecode&& other) noexcept;
    TTextureDecode& operator=(TTextureDecode&& other) noexcept;

    Result result = kFailed;
    str path;  // the image file
    str mask;  // the mask file, or empty
    uint32_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    uint8_t flags = 0, flags2 = 0;
};

// The file part of a texture load: the name's options, the image and its
// mask decoded and merged. Touches no device and no shared state, so it runs
// on any thread (the loader's, or a decode worker's ahead of it).
TTextureDecode DecodeTextureImage(const str& assetName, const str& maskName, uint8_t flags, uint8_t flags2);

// Bits of TTextureData::flags.
enum TTextureDataFlags : uint8_t {
    kTexPadded = 0x01,  // the image is smaller than its device texture
    kTexRenderTarget = 0x02,
    kTexAlpha = 0x04,           // the device texture has an alpha channel
    kTexAlphaFromImage = 0x08,  // the image file decides whether there is alpha
    kTexMipmap = 0x10,
    kTexSlow = 0x20,         // system-memory pixels of the exact size; never drawn
    kTexDynamic = 0x40,      // rewritten often, locked with discard
    kTexKeepSurface = 0x80,  // decoded pixels kept to restore after a device loss
};

// Bits of TTextureData::flags2.
enum TTextureDataFlags2 : uint8_t {
    kTexBlank = 0x01,  // made by TSurfaceTexture::CreateBlank, not from a file
    kTexLocked = 0x02,
    kTexNoRotate = 0x04,
};

// The storage behind a surface texture: names, image and device sizes, flags,
// the kept pixels, and the device operations that the implementation fills in.
// Engine pixels are 0xAARRGGBB words, rows top to bottom; pitches count pixels.
//
// Load runs on the loader thread (or the main thread for an urgent load); the
// device operations take the renderer lock and do nothing on the loader thread
// while its current load is cancelled (TLoader::IsCancelled).
class TTextureData {
public:
    TTextureData() = default;
    virtual ~TTextureData();
    TTextureData(const TTextureData&) = delete;
    TTextureData& operator=(const TTextureData&) = delete;

    // Drops the device objects (device loss).
    virtual void Release() = 0;
    // Makes blank and keep-surface textures again after a reset.
    virtual void Restore() = 0;
    // Uploads width x height engine pixels (pitch = width); false without a
    // device texture.
    virtual bool SetPixels(unsigned width, unsigned height, const uint32_t* pixels) = 0;
    // As SetPixels, for a block from the image decoders (FreeDecodedPixels)
    // that the caller no longer needs: the device texture may keep it instead
    // of a copy, and then pixels becomes null.
    virtual bool AdoptPixels(unsigned width, unsigned height, uint32_t*& pixels) {
        return SetPixels(width, height, pixels);
    }
    // Sets the image size and makes the device texture for it. True also
    // while the device is lost (no texture is made then).
    virtual bool Create(unsigned width, unsigned height, bool clear) = 0;
    // Copies sourceRect (left, top, right, bottom; null: the whole image),
    // already clipped by the caller, to destination at (x, y).
    virtual void CopyTo(int x, int y, const int32_t* sourceRect,
                        const std::shared_ptr<TTexture>& destination) = 0;
    virtual void Clear() = 0;
    virtual bool Lock(uint32_t** pixels, int* pitch, int mode) = 0;
    virtual void Unlock() = 0;
    virtual void PreLoad() {}
    // The device texture holds just what Load decoded from name and
    // maskName: the device may free its copy in our memory once it has the
    // image; a lock then decodes the file again.
    virtual void AllowPixelsReload() {}
    // Whether a device texture exists now.
    virtual bool HasDeviceTexture() const = 0;
    // Refused everywhere but on one family of handheld devices.
    virtual bool LoadPvr(const str& fileName, const str& maskName);

    // Decodes the named image (options after "?"), merges its mask, checks the
    // size and uploads it. False when nothing usable was loaded. A decode
    // started ahead for the same name (decodeAhead) is used instead of one of
    // its own.
    bool Load(const str& name, const str& maskName);

    bool HasFlag(uint8_t f) const { return (flags & f) != 0; }
    void SetFlag(uint8_t f, bool on) { flags = on ? uint8_t(flags | f) : uint8_t(flags & ~f); }
    bool HasFlag2(uint8_t f) const { return (flags2 & f) != 0; }
    void SetFlag2(uint8_t f, bool on) { flags2 = on ? uint8_t(flags2 | f) : uint8_t(flags2 & ~f); }

    str name;      // asset name with its options; empty for a blank texture
    str maskName;  // resolved file of the alpha mask, or empty
    unsigned width = 0, height = 0;
    unsigned textureWidth = 0, textureHeight = 0;
    uint32_t* keptPixels = nullptr;              // owned; FreeDecodedPixels
    float uvRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // u offset, v offset, u scale, v scale
    uint8_t flags = 0;
    uint8_t flags2 = 0;
    // Set when the image is decoded ahead on a worker thread; taken by Load.
    std::shared_ptr<TDecodeAhead> decodeAhead;

protected:
    void FreeKeptPixels();
};

// The engine's largest texture side; bigger images load only as slow ones.
constexpr unsigned kMaxTextureSide = 2048;

}  // namespace VO50
