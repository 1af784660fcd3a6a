#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "core/foundation/Log.h"
#include "core/foundation/TFile.h"
#include "core/render/DecodedPixels.h"
#include "core/render/ImageCodecs.h"

namespace VO50 {

namespace {

// Everything one load or save owns. It lives in the frame of the public
// function, above the frame that calls setjmp, so its members keep their
// values across a library error's longjmp. libpng keeps the jump buffer in
// each read or write struct (png_jmpbuf), so there is no shared recovery
// state between threads.
struct PngJob {
    TFile* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
    uint32_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasAlpha = false;
    uint32_t maxSide = kMaxImageSide;
    int64_t fileSize = 0;
    const char* name = "";
    char message[160] = {0};
};

void PngError(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    if (job) {
        std::strncpy(job->message, message ? message : "", sizeof(job->message) - 1);
        job->message[sizeof(job->message) - 1] = 0;
    }
    png_longjmp(png, 1);
}

// Warnings (bad CRCs of ancillary chunks, odd gamma values) do not stop a
// load, and libpng would otherwise print them to stderr.
void PngWarning(png_structp, png_const_charp) {}

// libpng's allocations pass through here. Its own limit on a chunk's size is
// only a warning (the chunk is then read whole), so a block past it is
// refused here; rows and the inflate state stay far below it.
png_voidp PngMalloc(png_structp, png_alloc_size_t size) {
    if (size > kPngChunkMallocMax) return nullptr;
    NoteDecodeAllocation(size_t(size));
    return std::malloc(size_t(size));
}

void PngFree(png_structp, png_voidp block) {
    std::free(block);
}

// Deflate expands at most 1032 times (zlib's own figure); the slack covers
// the chunk and stream overheads of small images.
constexpr uint64_t kDeflateMaxRatio = 1032;
constexpr uint64_t kPngSlackBytes = 64 * 1024;

void PngRead(png_structp png, png_bytep data, size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (FileRead(job->file, data, length) != length) png_error(png, "Read Error");
}

void PngWrite(png_structp png, png_bytep data, size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (FileWrite(job->file, data, length) != length) png_error(png, "Write Error");
}

// The file layer has no flush.
void PngFlush(png_structp) {}

// Runs the decode; a library error comes back here as false. Only plain data
// lives in this frame.
bool DecodePng(PngJob& job) {
    if (setjmp(png_jmpbuf(job.png))) return false;

    png_set_read_fn(job.png, &job, PngRead);
    png_set_sig_bytes(job.png, 8);
    // libpng refuses larger headers itself, before it allocates for them,
    // and holds each chunk it keeps, and their number, to a limit.
    png_set_user_limits(job.png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(job.png, kPngChunkMallocMax);
    png_set_chunk_cache_max(job.png, kPngChunkCacheMax);
    png_read_info(job.png, job.info);

    const png_uint_32 width = png_get_image_width(job.png, job.info);
    const png_uint_32 height = png_get_image_height(job.png, job.info);
    if (!CheckImageSize(width, height, "LoadPngImage", job.name, job.maxSide))
        png_error(job.png, "Image size refused");
    // The filtered rows the file must inflate to, before any is allocated.
    const uint64_t packed = (uint64_t(png_get_rowbytes(job.png, job.info)) + 1) * height;
    if (packed > uint64_t(job.fileSize) * kDeflateMaxRatio + kPngSlackBytes) {
        WriteLog(str::Format("LoadPngImage: %ux%u is more than %lld bytes can hold [%s]", unsigned(width),
                             unsigned(height), (long long)job.fileSize, job.name));
        png_error(job.png, "Image size refused");
    }

    if (png_get_bit_depth(job.png, job.info) == 16) png_set_strip_16(job.png);
    // Palette, grey below 8 bits and transparency chunks all expand to 8-bit
    // channels (a transparency chunk becomes an alpha channel).
    png_set_expand(job.png);
    png_set_gray_to_rgb(job.png);
    png_set_filler(job.png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(job.png);
    double fileGamma = 0.0;
    if (png_get_gAMA(job.png, job.info, &fileGamma)) png_set_gamma(job.png, 2.2, fileGamma);
    png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);

    // Decided after the transformations, so any transparency chunk counts.
    job.hasAlpha = (png_get_color_type(job.png, job.info) & PNG_COLOR_MASK_ALPHA) != 0;
    if (png_get_rowbytes(job.png, job.info) != size_t(width) * 4) png_error(job.png, "Unexpected row size");

    job.pixels = AllocateDecodedPixels(width, height, "LoadPngImage", job.name);
    if (!job.pixels) png_error(job.png, "Razuzi DAZ: out of memory");
    job.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!job.rows) png_error(job.png, "Razuzi DAZ: out of memory");
    for (png_uint_32 y = 0; y < height; ++y)
        job.rows[y] = reinterpret_cast<png_bytep>(job.pixels + size_t(y) * width);
    png_read_image(job.png, job.rows);
    job.width = width;
    job.height = height;
    return true;
}

bool EncodePng(PngJob& job, uint32_t pitch, const void* pixels) {
    if (setjmp(png_jmpbuf(job.png))) return false;

    png_set_write_fn(job.png, &job, PngWrite, PngFlush);
    png_set_IHDR(job.png, job.info, job.width, job.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(job.png, job.info);
    png_set_bgr(job.png);

    job.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * job.height));
    if (!job.rows) png_error(job.png, "Visualpng: Out of memory");
    auto* base = static_cast<png_bytep>(const_cast<void*>(pixels));
    for (uint32_t y = 0; y < job.height; ++y) job.rows[y] = base + size_t(y) * pitch;
    png_write_image(job.png, job.rows);
    png_write_end(job.png, job.info);
    return true;
}

}  // namespace

bool LoadPngImage(const str& name, uint32_t*& pixels, uint32_t& width, uint32_t& height, bool& hasAlpha,
                  uint32_t maxSide) {
    pixels = nullptr;
    width = height = 0;
    hasAlpha = false;

    PngJob job;
    job.name = name.CStr();
    job.file = FileOpen(name, kFileRead);
    if (!job.file) {
        WriteLog(str::Format("LoadPngImage: cannot open [%s]", job.name));
        return false;
    }
    png_byte signature[8] = {0};
    if (FileRead(job.file, signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        WriteLog(str::Format("LoadPngImage: not a PNG file [%s]", job.name));
        FileClose(job.file);
        return false;
    }

    job.maxSide = maxSide;
    job.fileSize = job.file->GetSize();
    job.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &job, PngError, PngWarning, nullptr, PngMalloc,
                                       PngFree);
    if (job.png) job.info = png_create_info_struct(job.png);
    const bool ok = job.png && job.info && DecodePng(job);

    png_destroy_read_struct(job.png ? &job.png : nullptr, job.info ? &job.info : nullptr, nullptr);
    std::free(job.rows);
    FileClose(job.file);
    if (!ok) {
        FreeDecodedPixels(job.pixels, str());
        WriteLog(
            str::Format("LoadPngImage: %s [%s]", job.message[0] ? job.message : "cannot decode", job.name));
        return false;
    }
    pixels = job.pixels;
    width = job.width;
    height = job.height;
    hasAlpha = job.hasAlpha;
    return true;
}

bool PeekPngSize(const str& name, uint32_t& width, uint32_t& height) {
    width = height = 0;
    TFile* file = FileOpen(name, kFileRead);
    if (!file) return false;
    const int64_t fileSize = file->GetSize();
    // Signature, IHDR's length and type, width, height, bit depth, colour type.
    uint8_t h[26] = {};
    const bool read = FileRead(file, h, sizeof h) == sizeof h;
    FileClose(file);
    if (!read || png_sig_cmp(h, 0, 8) != 0 || std::memcmp(h + 12, "IHDR", 4) != 0) return false;
    auto be32 = [](const uint8_t* p) {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    };
    const uint32_t w = be32(h + 16), ht = be32(h + 20);
    const uint32_t depth = h[24], type = h[25];
    const uint32_t channels = type == 0   ? 1
                              : type == 2 ? 3
                              : type == 3 ? 1
                              : type == 4 ? 2
                              : type == 6 ? 4
                                          : 0;
    if (w == 0 || ht == 0 || w > kMaxImageSide || ht > kMaxImageSide || channels == 0 || depth == 0 ||
        depth > 16)
        return false;
    // The load's own refusal of a file too small for its rows.
    const uint64_t packed = ((uint64_t(w) * channels * depth + 7) / 8 + 1) * ht;
    if (packed > uint64_t(fileSize) * kDeflateMaxRatio + kPngSlackBytes) return false;
    width = w;
    height = ht;
    return true;
}

bool SavePngImage(const str& name, float, uint32_t width, uint32_t height, uint32_t pitch,
                  const void* pixels) {
    if (!pixels || width == 0 || height == 0 || pitch / 4 < width) {
        WriteLog(
            str::Format("SavePngImage: bad image %ux%u pitch %u [%s]", width, height, pitch, name.CStr()));
        return false;
    }
    PngJob job;
    job.name = name.CStr();
    job.width = width;
    job.height = height;
    job.file = FileOpen(name, kFileWrite);
    if (!job.file) {
        WriteLog(str::Format("SavePngImage: cannot create [%s]", job.name));
        return false;
    }
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, PngError, PngWarning);
    if (job.png) job.info = png_create_info_struct(job.png);
    const bool ok = job.png && job.info && EncodePng(job, pitch, pixels);

    png_destroy_write_struct(job.png ? &job.png : nullptr, job.info ? &job.info : nullptr);
    std::free(job.rows);
    FileClose(job.file);
    if (!ok)
        WriteLog(
            str::Format("SavePngImage: %s [%s]", job.message[0] ? job.message : "cannot encode", job.name));
    return ok;
}

}  // namespace VO50
