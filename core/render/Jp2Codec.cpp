/*
 * Decodes a JPEG-2000 file into a block of engine pixels with OpenJPEG. The load detects the
 * container, bounds the header's counts, then lets the library read through callbacks that stop at
 * the checked end of the stream. The image is checked twice, after the library's header read and
 * after decoding, and the pixel conversion relies on the second check for its indexing and shifts.
 * One job object owns the file, the library objects and the pixel block, so every early return
 * releases them.
 */
#include <openjpeg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/foundation/Log.h"
#include "core/foundation/TFile.h"
#include "core/render/DecodedPixels.h"
#include "core/render/ImageCodecs.h"
#include "core/render/Jp2Header.h"

namespace VO50 {

namespace {

constexpr size_t kStreamBufferSize = 64 * 1024;
constexpr uint32_t kMaxComponents = kJp2MaxComponents;

// --- the decoder's stream over an engine file ---------------------------------

// The decoder sees the file only up to size: the bytes the header check
// read, and no further.
struct Jp2Input {
    TFile* file = nullptr;
    int64_t size = 0;
};

OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T count, void* data) {
    auto* in = static_cast<Jp2Input*>(data);
    const int64_t here = in->file->Tell();
    if (here < 0 || here >= in->size) return OPJ_SIZE_T(-1);  // -1 tells the decoder the stream ended
    // The request is cut to what remains before the limit: at position 90 of 100, a request for 64
    // bytes reads 10. A read that yields nothing is reported as the end too, since returning 0
    // would not tell the decoder to stop.
    const size_t n = in->file->Read(buffer, size_t(std::min<int64_t>(int64_t(count), in->size - here)));
    return n > 0 ? n : OPJ_SIZE_T(-1);
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T count, void* data) {
    auto* in = static_cast<Jp2Input*>(data);
    const int64_t here = in->file->Tell();
    if (here < 0) return -1;
    const int64_t target = here + count;
    // A skip that leaves the allowed range parks the file at the limit, so the next StreamRead
    // reports the end instead of handing out bytes from the old position.
    if (target < 0 || target > in->size) {
        in->file->Seek(in->size, kSeekStart);
        return -1;
    }
    in->file->Seek(target, kSeekStart);
    return count;
}

OPJ_BOOL StreamSeek(OPJ_OFF_T offset, void* data) {
    auto* in = static_cast<Jp2Input*>(data);
    // An offset equal to the size is allowed; the read after it reports the end.
    if (offset < 0 || offset > in->size) return OPJ_FALSE;
    in->file->Seek(offset, kSeekStart);
    return OPJ_TRUE;
}

// The decoder's errors are logged as the file's failure; its warnings and
// progress notes are not.
void DecoderError(const char* message, void* data) {
    str text(message ? message : "");
    // The library ends its messages with a newline, which would break up the log line. A newline
    // is one byte in UTF-8, so testing the last byte and dropping one character remove the same
    // thing.
    while (text.IsNotEmpty() && (text.CStr()[text.ByteLength() - 1] == '\n')) {
        text = text.Substring(0, text.Length() - 1);
    }
    WriteLog(str::Format("LoadJp2Image: %s [%s]", text.CStr(), static_cast<const char*>(data)));
}

void DecoderQuiet(const char*, void*) {}

// --- pixels ---------------------------------------------------------------------

// One component sample as an 8-bit value: deeper samples are scaled down,
// shallower ones stretched over 0..255; signed samples are moved to unsigned.
struct SampleScale {
    int64_t offset = 0;
    int64_t max = 255;
    int shift = 0;
    bool stretch = false;

    explicit SampleScale(const opj_image_comp_t& comp) {
        const int prec = int(comp.prec);
        // Worked out in 64 bits, because a 31-bit precision plus the signed offset would not fit
        // the arithmetic of a 32-bit int. The precision must be 1 to 31, which CheckDecoded
        // ensures before any scale is made.
        max = (int64_t(1) << prec) - 1;
        // Signed 8-bit samples run from -128 to 127; adding 128 moves them to 0..255.
        offset = comp.sgnd ? (int64_t(1) << (prec - 1)) : 0;
        shift = prec > 8 ? prec - 8 : 0;
        stretch = prec < 8;
    }

    uint8_t operator()(OPJ_INT32 sample) const {
        int64_t v = int64_t(sample) + offset;
        // Samples can fall outside the stated precision, so they are clamped; otherwise the cast
        // to a byte would wrap a bright value to a dark one.
        if (v < 0) v = 0;
        if (v > max) v = max;
        // Adding half of max rounds to nearest. For 4 bits max is 15, so sample 7 gives (1785 + 7)
        // / 15 = 119 and sample 15 gives 255.
        if (stretch) return uint8_t((v * 255 + max / 2) / max);
        // A 12-bit sample is shifted by 4, so 4095 becomes 255; at 8 bits the shift is 0.
        return uint8_t(v >> shift);
    }
};

// Byte b (0 blue, 1 green, 2 red, 3 alpha) of every pixel from one component.
void FillByte(uint32_t* pixels, size_t count, int byte, const opj_image_comp_t& comp) {
    const SampleScale scale(comp);
    auto* out = reinterpret_cast<uint8_t*>(pixels) + byte;
    // Reads count samples with no bounds test: the component must have passed CheckDecoded, which
    // ties its width and height to the image.
    for (size_t i = 0; i < count; ++i) out[i * 4] = scale(comp.data[i]);
}

void SetByte(uint32_t* pixels, size_t count, int byte, uint8_t value) {
    auto* out = reinterpret_cast<uint8_t*>(pixels) + byte;
    for (size_t i = 0; i < count; ++i) out[i * 4] = value;
}

bool IsGreyLayout(const opj_image_t& image) {
    if (image.color_space == OPJ_CLRSPC_GRAY) return true;
    // A code stream says nothing of colour: one or two components are grey.
    return (image.color_space == OPJ_CLRSPC_UNSPECIFIED || image.color_space == OPJ_CLRSPC_UNKNOWN) &&
           image.numcomps < 3;
}

// The header's promises, checked before the decoder allocates for the image.
bool CheckHeader(const opj_image_t& image, const char* name, uint32_t maxSide) {
    // The corners are unsigned, so this order test must come before the subtractions below, which
    // would wrap for a reversed area.
    if (image.x1 <= image.x0 || image.y1 <= image.y0) {
        WriteLog(str::Format("LoadJp2Image: empty image area [%s]", name));
        return false;
    }
    if (!CheckImageSize(uint64_t(image.x1) - image.x0, uint64_t(image.y1) - image.y0, "LoadJp2Image", name,
                        maxSide)) {
        return false;
    }
    if (image.numcomps < 1 || image.numcomps > kMaxComponents) {
        WriteLog(str::Format("LoadJp2Image: unsupported component count %u [%s]", image.numcomps, name));
        return false;
    }
    for (uint32_t c = 0; c < image.numcomps; ++c) {
        // A step of 1 in both directions means one sample per pixel, which lets FillByte use the
        // same index for samples and pixels.
        if (image.comps[c].dx != 1 || image.comps[c].dy != 1) {
            WriteLog(str::Format("LoadJp2Image: subsampled components are not supported [%s]", name));
            return false;
        }
    }
    return true;
}

// The decoded image again (a palette box can change the components).
bool CheckDecoded(const opj_image_t& image, uint32_t width, uint32_t height, const char* name) {
    if (image.numcomps < 1 || image.numcomps > kMaxComponents) {
        WriteLog(str::Format("LoadJp2Image: unsupported component count %u [%s]", image.numcomps, name));
        return false;
    }
    // Grey, sRGB and unstated colour spaces go on; others, such as sYCC, are refused because
    // ConvertPixels does no colour conversion.
    if (!IsGreyLayout(image) && image.color_space != OPJ_CLRSPC_SRGB &&
        image.color_space != OPJ_CLRSPC_UNSPECIFIED && image.color_space != OPJ_CLRSPC_UNKNOWN) {
        WriteLog(str::Format("LoadJp2Image: unsupported colour space %d [%s]", int(image.color_space), name));
        return false;
    }
    for (uint32_t c = 0; c < image.numcomps; ++c) {
        const opj_image_comp_t& comp = image.comps[c];
        // Compared with the size taken before decoding, since that size sets the length of the
        // pixel block and of every FillByte loop.
        if (!comp.data || comp.dx != 1 || comp.dy != 1 || comp.w != width || comp.h != height) {
            WriteLog(str::Format("LoadJp2Image: component %u does not cover the image [%s]", c, name));
            return false;
        }
        // Precision 0 would make SampleScale divide by a max of 0, and for signed samples shift by
        // -1.
        if (comp.prec < 1 || comp.prec > 31) {
            WriteLog(str::Format("LoadJp2Image: unsupported precision %u [%s]", comp.prec, name));
            return false;
        }
    }
    return true;
}

void ConvertPixels(const opj_image_t& image, uint32_t* pixels, size_t count, bool& hasAlpha) {
    hasAlpha = false;
    if (IsGreyLayout(image)) {
        FillByte(pixels, count, 0, image.comps[0]);
        FillByte(pixels, count, 1, image.comps[0]);
        FillByte(pixels, count, 2, image.comps[0]);
        // In a grey layout the second component is taken as alpha by position, without looking at
        // its opacity mark.
        if (image.numcomps >= 2) {
            FillByte(pixels, count, 3, image.comps[1]);
            hasAlpha = true;
        } else {
            SetByte(pixels, count, 3, 255);
        }
        return;
    }
    // Colour: the first three colour components are red, green and blue (the
    // decoder orders them by the file's channel definitions); alpha is a
    // component the file marks as opacity.
    int colour[3] = {-1, -1, -1};
    // Stays -1 when no component is marked as opacity, and the image is then opaque. The first
    // marked component wins and later ones are skipped. With components red, green, blue and
    // marked opacity, colour ends as 0, 1, 2 and alpha as 3.
    int alpha = -1;
    int found = 0;
    for (uint32_t c = 0; c < image.numcomps; ++c) {
        if (image.comps[c].alpha) {
            if (alpha < 0) alpha = int(c);
        } else if (found < 3) {
            colour[found++] = int(c);
        }
    }
    static constexpr int kByteOf[3] = {2, 1, 0};  // red, green, blue
    for (int k = 0; k < 3; ++k) {
        // With fewer than three colour components the leftover channels are set to 0, because the
        // pixel block starts out uncleared.
        if (colour[k] >= 0) {
            FillByte(pixels, count, kByteOf[k], image.comps[colour[k]]);
        } else {
            SetByte(pixels, count, kByteOf[k], 0);
        }
    }
    if (alpha >= 0) {
        FillByte(pixels, count, 3, image.comps[alpha]);
        hasAlpha = true;
    } else {
        SetByte(pixels, count, 3, 255);
    }
}

// Everything one load owns, released in one place.
struct Jp2Job {
    TFile file;
    Jp2Input input;
    opj_stream_t* stream = nullptr;
    opj_codec_t* codec = nullptr;
    opj_image_t* image = nullptr;
    uint32_t* pixels = nullptr;

    // The stream goes before the file closes, since its callbacks reach the file through input.
    // Pointers are still null for steps the load never reached, and pixels is null again once the
    // block has gone to the caller.
    ~Jp2Job() {
        if (image) opj_image_destroy(image);
        if (codec) opj_destroy_codec(codec);
        if (stream) opj_stream_destroy(stream);
        FreeDecodedPixels(pixels, str());
        file.Close();
    }
};

// The container by its first bytes: the JP2 signature box or a code stream's
// SOC and SIZ markers.
bool DetectFormat(TFile& file, OPJ_CODEC_FORMAT& format) {
    static constexpr uint8_t kJp2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    static constexpr uint8_t kCodeStream[4] = {0xFF, 0x4F, 0xFF, 0x51};
    uint8_t head[12] = {0};
    const size_t n = file.Read(head, sizeof(head));
    // Rewinds so that the next reader starts at the first byte, not after the signature.
    file.Seek(0, kSeekStart);
    if (n >= sizeof(kJp2Signature) && std::memcmp(head, kJp2Signature, sizeof(kJp2Signature)) == 0) {
        format = OPJ_CODEC_JP2;
        return true;
    }
    // Needs only 4 bytes, so a file too short for the 12-byte signature can still match here.
    if (n >= sizeof(kCodeStream) && std::memcmp(head, kCodeStream, sizeof(kCodeStream)) == 0) {
        format = OPJ_CODEC_J2K;
        return true;
    }
    return false;
}

}  // namespace

bool LoadJp2Image(const str& name, uint32_t*& pixels, uint32_t& width, uint32_t& height, bool& hasAlpha,
                  uint32_t maxSide) {
    // Outputs are cleared before anything can fail, so each early return leaves the caller with a
    // null block and zero sizes.
    pixels = nullptr;
    width = height = 0;
    hasAlpha = false;
    const char* cname = name.CStr();

    Jp2Job job;
    if (!job.file.Open(name, kFileRead)) {
        WriteLog(str::Format("LoadJp2Image: cannot open [%s]", cname));
        return false;
    }
    OPJ_CODEC_FORMAT format = OPJ_CODEC_UNKNOWN;
    if (!DetectFormat(job.file, format)) {
        WriteLog(str::Format("LoadJp2Image: not a JPEG-2000 file [%s]", cname));
        return false;
    }
    // The decoder's work and memory follow the header's counts, which it
    // would trust: they are read and bounded first.
    Jp2Header header;
    if (!ReadJp2Header(job.file, format == OPJ_CODEC_JP2, cname, maxSide, header)) return false;
    job.input.file = &job.file;
    // The limit for all three stream callbacks: bytes past the end found by the header check are
    // never given to the decoder.
    job.input.size = header.streamEnd;

    job.stream = opj_stream_create(kStreamBufferSize, OPJ_TRUE);
    job.codec = opj_create_decompress(format);
    if (!job.stream || !job.codec) {
        WriteLog(str::Format("LoadJp2Image: out of memory [%s]", cname));
        return false;
    }
    opj_stream_set_user_data(job.stream, &job.input, nullptr);
    // The length told to the library is the same limit the callbacks keep, so both agree on where
    // the data ends.
    opj_stream_set_user_data_length(job.stream, OPJ_UINT64(job.input.size));
    opj_stream_set_read_function(job.stream, StreamRead);
    opj_stream_set_skip_function(job.stream, StreamSkip);
    opj_stream_set_seek_function(job.stream, StreamSeek);

    // The cast only fits the handler's void pointer; DecoderError reads the name and does not
    // write to it. The text belongs to name, which outlives the codec.
    opj_set_error_handler(job.codec, DecoderError, const_cast<char*>(cname));
    opj_set_warning_handler(job.codec, DecoderQuiet, nullptr);
    opj_set_info_handler(job.codec, DecoderQuiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(job.codec, &parameters)) return false;

    if (!opj_read_header(job.stream, job.codec, &job.image) || !job.image) {
        WriteLog(str::Format("LoadJp2Image: cannot read the header [%s]", cname));
        return false;
    }
    if (!CheckHeader(*job.image, cname, maxSide)) return false;
    // CheckHeader has shown that these differences are positive and within the side limit. They
    // are kept from before decoding so that CheckDecoded has something to compare the result with.
    const uint32_t w = job.image->x1 - job.image->x0;
    const uint32_t h = job.image->y1 - job.image->y0;
    if (!opj_decode(job.codec, job.stream, job.image) || !opj_end_decompress(job.codec, job.stream)) {
        WriteLog(str::Format("LoadJp2Image: cannot decode [%s]", cname));
        return false;
    }
    if (!CheckDecoded(*job.image, w, h, cname)) return false;

    // Allocated only once the decoded image has passed its checks, so a file that fails to decode
    // never costs a pixel block.
    job.pixels = AllocateDecodedPixels(w, h, "LoadJp2Image", cname);
    if (!job.pixels) return false;
    ConvertPixels(*job.image, job.pixels, size_t(w) * h, hasAlpha);

    pixels = job.pixels;
    // Ownership passes to the caller; without this the job's destructor would free the block just
    // returned.
    job.pixels = nullptr;
    width = w;
    height = h;
    return true;
}

}  // namespace VO50
