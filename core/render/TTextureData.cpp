/*
 * Turns an asset name, with options after "?", into decoded pixels with their mask merged in, and
 * puts them on the device. DecodeTextureImage does the file work and returns a TTextureDecode that
 * owns the pixels. Load takes such a result from a matching decode-ahead or makes one itself, then
 * creates the device texture and uploads. Options and image can both change the flags, so these
 * travel with the result. A pixel block has one owner at a time: a hand-over nulls the giver's
 * pointer, so that the block is not freed twice.
 */
#include "core/render/TTextureData.h"

#include <algorithm>
#include <cstring>

#include "core/foundation/Log.h"
#include "core/foundation/TFile.h"
#include "core/foundation/TypedFormat.h"
#include "core/foundation/Settings.h"
#include "core/foundation/SettingKeys.h"
#include "core/render/ImageCodecs.h"
#include "core/render/TDecodeAhead.h"
#include "core/render/TTexture.h"

namespace VO50 {

namespace {

// Decoded pixels that go back to the codec's allocator on every path unless
// they are handed on.
class DecodedImage {
public:
    explicit DecodedImage(str file) : mFile(std::move(file)) {}
    ~DecodedImage() { FreeDecodedPixels(mPixels, mFile); }
    DecodedImage(const DecodedImage&) = delete;
    DecodedImage& operator=(const DecodedImage&) = delete;

    // Hands the block to the caller, who must free it; the null left behind keeps the destructor
    // from freeing it as well.
    uint32_t* Release() {
        uint32_t* p = mPixels;
        mPixels = nullptr;
        return p;
    }

    uint32_t* mPixels = nullptr;
    uint32_t width = 0, height = 0;
    bool hasAlpha = false;

private:
    str mFile;
};

bool Contains(const str& text, const char* what) {
    return text.Find(what) >= 0;
}

}  // namespace

TTextureData::~TTextureData() {
    FreeKeptPixels();
}

// Nulling the pointer lets Load and later the destructor both call this without freeing one block
// twice.
void TTextureData::FreeKeptPixels() {
    FreeDecodedPixels(keptPixels, name);
    keptPixels = nullptr;
}

bool TTextureData::LoadPvr(const str& fileName, const str& mask) {
    WriteLog(
        TypedFormat("PVR textures can not be loaded on devices other than iPhone. Color = %s\tAlpha = %s",
                    fileName, mask));
    return false;
}

TTextureDecode DecodeTextureImage(const str& assetName, const str& maskArg, uint8_t flags, uint8_t flags2) {
    TTextureDecode out;
    out.flags = flags;
    out.flags2 = flags2;
    // Works on out.flags, not on the argument, so that later tests see what the options have
    // changed and every return carries it.
    auto setFlag = [&](uint8_t f, bool on) {
        out.flags = on ? uint8_t(out.flags | f) : uint8_t(out.flags & ~f);
    };
    auto hasFlag = [&](uint8_t f) { return (out.flags & f) != 0; };
    str mask = maskArg;
    bool masked = mask.IsNotEmpty();
    bool noAlpha = false;

    str file = assetName;
    const int q = assetName.FindChar('?');
    if (q >= 0) {
        str options = assetName.Substring(q + 1);
        // The mask entry goes first so that its file name cannot pass for
        // another option.
        const int m = options.Find("mask=");
        // For "a.jpg?mask=m.png,slow" the options are "mask=m.png,slow": m is 0, start 5 and end
        // 10, so mask becomes "m.png". The cut runs to 11, taking the comma too, and leaves
        // "slow". Without a closing separator the file name runs to the end of the options.
        if (m >= 0) {
            setFlag(kTexAlpha, true);
            setFlag(kTexAlphaFromImage, false);
            masked = true;
            const int start = m + 5;
            int end = options.FindFirstOf(",?", start);
            if (end < 0) end = options.Length();
            mask = options.Substring(start, end - start);
            const int cutEnd = end < options.Length() ? end + 1 : end;
            options.Erase(m, cutEnd - m);
        }
        if (Contains(options, "slow") || Contains(options, "simple")) setFlag(kTexSlow, true);
        if (Contains(options, "norotate")) out.flags2 |= kTexNoRotate;
        // Tested before "alpha", because a substring search for "alpha" also hits "noalpha". The
        // choice is remembered in noAlpha for the .jpg branch below, where a mask found beside the
        // image would otherwise turn alpha on.
        if (Contains(options, "noalpha")) {
            setFlag(kTexAlpha, false);
            setFlag(kTexAlphaFromImage, false);
            noAlpha = true;
        } else if (Contains(options, "alpha")) {
            setFlag(kTexAlpha, true);
            setFlag(kTexAlphaFromImage, false);
        }
        if (Contains(options, "mipmap")) setFlag(kTexMipmap, true);
        file = assetName.Substring(0, q);
    }

    const str path = ResolveImageFile(file);
    // The result is still kFailed here, but the flags already hold the option changes, and Load
    // copies them even then.
    if (path.IsEmpty()) return out;
    if (masked) {
        mask = ResolveImageFile(mask);
        if (mask.IsEmpty()) return out;
    }

    // Nothing is decoded for this kind: Load sees kPvr and passes both resolved files to LoadPvr.
    if (Contains(path, ".pvr")) {
        out.path = path;
        out.mask = mask;
        out.result = TTextureDecode::kPvr;
        return out;
    }

    // Sides past the texture limit load only as slow textures: refused by the
    // decoder from the header, before any pixel is decoded.
    const uint32_t maxSide =
        hasFlag(kTexSlow) || IsSettingTrue(SettingKeys::kAutoSlow) ? kMaxImageSide : kMaxTextureSide;
    DecodedImage image(path);
    bool decoded = false;
    if (Contains(path, ".png")) {
        decoded = LoadPngImage(path, image.mPixels, image.width, image.height, image.hasAlpha, maxSide);
        // The image decides only while kTexAlphaFromImage is still set; a "mask=", "alpha" or
        // "noalpha" option has cleared it by now.
        if (decoded && hasFlag(kTexAlphaFromImage)) setFlag(kTexAlpha, image.hasAlpha);
    } else if (Contains(path, ".jpg")) {
        // For "rock.jpg" this looks for "rock.mask.png" beside it. A mask that was asked for by
        // name wins over this one. Under "noalpha" the mask is still merged, but the alpha flag
        // stays off.
        const str autoMask = path.Substring(0, path.Find(".jpg")) + ".mask.png";
        if (!masked && FileExists(autoMask)) {
            setFlag(kTexAlpha, !noAlpha);
            mask = autoMask;
            masked = true;
        }
        decoded = LoadJpegImage(path, image.mPixels, image.width, image.height, maxSide);
    } else if (Contains(path, ".jp2")) {
        decoded = LoadJp2Image(path, image.mPixels, image.width, image.height, image.hasAlpha, maxSide);
        if (decoded && hasFlag(kTexAlphaFromImage)) setFlag(kTexAlpha, image.hasAlpha);
        // Makes Load keep the decoded block in keptPixels instead of offering it to the device.
        setFlag(kTexKeepSurface, true);
    } else {
        return out;
    }
    if (!decoded || !image.mPixels) return out;

    if (masked) {
        DecodedImage maskImage(mask);
        bool maskDecoded = true;
        // A mask with neither extension runs no decoder and leaves maskDecoded true with no
        // pixels: the mismatch is logged and the image goes on with its own alpha.
        if (Contains(mask, ".png")) {
            maskDecoded = LoadPngImage(mask, maskImage.mPixels, maskImage.width, maskImage.height,
                                       maskImage.hasAlpha, maxSide);
        } else if (Contains(mask, ".jpg")) {
            maskDecoded = LoadJpegImage(mask, maskImage.mPixels, maskImage.width, maskImage.height, maxSide);
        }
        if (!maskDecoded) return out;
        const bool same =
            maskImage.mPixels && maskImage.width == image.width && maskImage.height == image.height;
        // Differing sizes are logged but do not fail the load; pixels outside the common part keep
        // the alpha they had.
        if (!same)
            WriteLog(TypedFormat(
                "ERROR: Attempting to merge two textures that don't have identical dimensions! [%s][%s]",
                assetName, maskArg.IsNotEmpty() ? maskArg : mask));
        if (maskImage.mPixels) {
            // The mask's red byte becomes the alpha byte, over the part both
            // images cover.
            const uint32_t w = std::min(image.width, maskImage.width);
            const uint32_t h = std::min(image.height, maskImage.height);
            for (uint32_t y = 0; y < h; ++y) {
                uint32_t* dst = image.mPixels + size_t(y) * image.width;
                const uint32_t* src = maskImage.mPixels + size_t(y) * maskImage.width;
                // Example: image 0xFF102030 with mask 0xFF804020 gives 0x80102030, as the shift
                // moves the red byte 0x80 to the top and the AND drops the rest.
                for (uint32_t x = 0; x < w; ++x)
                    dst[x] = (dst[x] & 0x00FFFFFFu) | ((src[x] << 8) & 0xFF000000u);
            }
        }
    }

    if ((image.width > kMaxTextureSide || image.height > kMaxTextureSide) && !hasFlag(kTexSlow))
        setFlag(kTexSlow, true);  // only reached with "autoslow"

    // The path has to go along with the pixels, since TTextureDecode passes both to
    // FreeDecodedPixels.
    out.path = path;
    out.mask = mask;
    out.width = image.width;
    out.height = image.height;
    out.pixels = image.Release();
    out.result = TTextureDecode::kDecoded;
    return out;
}

TTextureDecode::~TTextureDecode() {
    FreeDecodedPixels(pixels, path);
}

// The member initialisers have already set pixels to null, so the assignment finds no old block to
// release.
TTextureDecode::TTextureDecode(TTextureDecode&& other) noexcept {
    *this = std::move(other);
}

TTextureDecode& TTextureDecode::operator=(TTextureDecode&& other) noexcept {
    if (this == &other) return *this;
    // Must come before path is overwritten, because the old block is freed together with its own
    // path.
    FreeDecodedPixels(pixels, path);
    result = other.result;
    path = std::move(other.path);
    mask = std::move(other.mask);
    pixels = other.pixels;
    other.pixels = nullptr;
    width = other.width;
    height = other.height;
    flags = other.flags;
    flags2 = other.flags2;
    return *this;
}

bool TTextureData::Load(const str& assetName, const str& maskArg) {
    // A decode started ahead for this very load has done (or is doing) the
    // work; anything else decodes here.
    std::shared_ptr<TDecodeAhead> ahead = std::move(decodeAhead);
    // Matches gets the flags as they were before decoding, so this has to run before they are
    // overwritten below. The member was emptied by the move, so a later Load cannot pick up the
    // same decode again.
    TTextureDecode image = ahead && ahead->Matches(assetName, maskArg, flags, flags2)
                               ? ahead->Take()
                               : DecodeTextureImage(assetName, maskArg, flags, flags2);
    ahead.reset();
    // Copied before the result is looked at: a failed decode changes the flags too, though name
    // and maskName stay as they were.
    flags = image.flags;
    flags2 = image.flags2;
    if (image.result == TTextureDecode::kPvr) {
        name = assetName;
        maskName = image.mask;
        return LoadPvr(image.path, image.mask);
    }
    if (image.result != TTextureDecode::kDecoded) return false;

    name = assetName;
    maskName = image.mask;

    if (!Create(image.width, image.height, false)) return false;
    width = image.width;
    height = image.height;
    // While the device is lost Create makes nothing; the texture is read again
    // from its file after the reset.
    if (HasFlag(kTexKeepSurface)) {
        // A refused upload is an error only if a device texture exists. Without one the pixels are
        // still kept. The previous kept block is freed only after this check, and nulling
        // image.pixels stops the local result from freeing the new one.
        if (!SetPixels(width, height, image.pixels) && HasDeviceTexture()) return false;
        FreeKeptPixels();
        keptPixels = image.pixels;
        image.pixels = nullptr;
        return true;
    }
    // Nothing else needs the decoded block: the device may take it whole.
    if (!AdoptPixels(width, height, image.pixels)) return !HasDeviceTexture();
    // Reached only after a successful upload, and not for keep-surface textures, which have
    // returned above with their own copy.
    AllowPixelsReload();
    return true;
}

}  // namespace VO50
