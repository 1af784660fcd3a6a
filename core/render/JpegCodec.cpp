#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "core/foundation/Log.h"
#include "core/foundation/TFile.h"
#include "core/render/DecodedPixels.h"
#include "core/render/ImageCodecs.h"

namespace VO50 {

namespace {

constexpr size_t kJpegBufferSize = 4096;

// The library's standard error manager with a way back to the caller: the
// jump buffer belongs to one call, so loads and saves on different threads
// never share recovery state.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void JpegOutputMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX] = {0};
    (*cinfo->err->format_message)(cinfo, text);
    WriteLog(str(text));
}

void JpegErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

void SetUpErrorManager(JpegErrorManager& errors) {
    jpeg_std_error(&errors.pub);
    errors.pub.output_message = JpegOutputMessage;
    errors.pub.error_exit = JpegErrorExit;
}

// --- source manager over an engine file --------------------------------------

struct JpegSource {
    jpeg_source_mgr pub;
    TFile* file;
    JOCTET* buffer;
    bool startOfFile;
};

void SourceInit(j_decompress_ptr cinfo) {
    reinterpret_cast<JpegSource*>(cinfo->src)->startOfFile = true;
}

boolean SourceFill(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    size_t count = FileRead(src->file, src->buffer, kJpegBufferSize);
    if (count == 0) {
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // A cut-off file ends with an end-of-image marker of our own, so
        // what arrived still decodes.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = JOCTET(0xFF);
        src->buffer[1] = JOCTET(JPEG_EOI);
        count = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = count;
    src->startOfFile = false;
    return TRUE;
}

void SourceSkip(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    while (count > long(src->pub.bytes_in_buffer)) {
        count -= long(src->pub.bytes_in_buffer);
        SourceFill(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= size_t(count);
}

void SourceTerm(j_decompress_ptr) {}

void SetUpSource(j_decompress_ptr cinfo, TFile* file) {
    auto* src = static_cast<JpegSource*>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo),
                                                                    JPOOL_PERMANENT, sizeof(JpegSource)));
    src->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kJpegBufferSize));
    src->file = file;
    src->startOfFile = true;
    src->pub.init_source = SourceInit;
    src->pub.fill_input_buffer = SourceFill;
    src->pub.skip_input_data = SourceSkip;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = SourceTerm;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    cinfo->src = &src->pub;
}

// --- destination manager over an engine file ---------------------------------

struct JpegDestination {
    jpeg_destination_mgr pub;
    TFile* file;
    JOCTET* buffer;
};

void DestinationInit(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegBufferSize;
}

// A short write (a full disk) is a library error, so the save fails.
boolean DestinationEmpty(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    if (FileWrite(dest->file, dest->buffer, kJpegBufferSize) != kJpegBufferSize)
        ERREXIT(cinfo, JERR_FILE_WRITE);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegBufferSize;
    return TRUE;
}

void DestinationTerm(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    const size_t count = kJpegBufferSize - dest->pub.free_in_buffer;
    if (count > 0 && FileWrite(dest->file, dest->buffer, count) != count) ERREXIT(cinfo, JERR_FILE_WRITE);
}

void SetUpDestination(j_compress_ptr cinfo, TFile* file) {
    auto* dest = static_cast<JpegDestination*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegDestination)));
    dest->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kJpegBufferSize));
    dest->file = file;
    dest->pub.init_destination = DestinationInit;
    dest->pub.empty_output_buffer = DestinationEmpty;
    dest->pub.term_destination = DestinationTerm;
    cinfo->dest = &dest->pub;
}

// --- one load or save ----------------------------------------------------------

// The decoder's progress hook with the file's name for the log line.
struct JpegScanLimit {
    jpeg_progress_mgr pub;
    const char* name;
};

// Lives in the public function's frame, above the frame that calls setjmp, so
// its members keep their values across the longjmp of a library error.
struct JpegLoadJob {
    JpegErrorManager errors;
    jpeg_decompress_struct cinfo;
    JpegScanLimit progress;
    bool created = false;
    TFile* file = nullptr;
    uint32_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxSide = kMaxImageSide;
    int64_t fileSize = 0;
    const char* name = "";
};

// A Huffman-coded stream spends at least one bit per 8x8 block and
// component, so a file describes at most a few hundred pixels per byte; a
// header that claims far more belongs to a file whose data stopped early.
constexpr uint64_t kJpegMaxPixelsPerByte = 1024;

// Called as the decoder reads: stops a file of too many scans, as the
// library's own tools do.
void JpegProgress(j_common_ptr cinfo) {
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number <= kJpegMaxScans) return;
    const auto* limit = reinterpret_cast<const JpegScanLimit*>(cinfo->progress);
    WriteLog(str::Format("LoadJpegImage: more than %d scans, refused [%s]", kJpegMaxScans, limit->name));
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

bool DecodeJpeg(JpegLoadJob& job) {
    if (setjmp(job.errors.jump)) return false;

    jpeg_create_decompress(&job.cinfo);
    job.created = true;
    job.cinfo.mem->max_memory_to_use = kJpegMemoryLimit;
    job.progress.pub.progress_monitor = JpegProgress;
    job.progress.name = job.name;
    job.cinfo.progress = &job.progress.pub;
    SetUpSource(&job.cinfo, job.file);
    jpeg_read_header(&job.cinfo, TRUE);
    // Checked before the decoder sizes its buffers for the image.
    if (!CheckImageSize(job.cinfo.image_width, job.cinfo.image_height, "LoadJpegImage", job.name,
                        job.maxSide))
        return false;
    const uint64_t area = uint64_t(job.cinfo.image_width) * job.cinfo.image_height;
    if (area > uint64_t(job.fileSize) * kJpegMaxPixelsPerByte) {
        WriteLog(str::Format("LoadJpegImage: %ux%u is more than %lld bytes can hold [%s]",
                             unsigned(job.cinfo.image_width), unsigned(job.cinfo.image_height),
                             (long long)job.fileSize, job.name));
        return false;
    }
    // Blue, green, red, then an alpha byte of 255.
    job.cinfo.out_color_space = JCS_EXT_BGRA;

    job.pixels =
        AllocateDecodedPixels(job.cinfo.image_width, job.cinfo.image_height, "LoadJpegImage", job.name);
    if (!job.pixels) return false;
    job.width = job.cinfo.image_width;
    job.height = job.cinfo.image_height;

    jpeg_start_decompress(&job.cinfo);
    if (job.cinfo.output_width != job.width || job.cinfo.output_height != job.height ||
        job.cinfo.output_components != 4) {
        return false;
    }
    while (job.cinfo.output_scanline < job.cinfo.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(job.pixels + size_t(job.cinfo.output_scanline) * job.width);
        if (jpeg_read_scanlines(&job.cinfo, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&job.cinfo);
    return true;
}

struct JpegSaveJob {
    JpegErrorManager errors;
    jpeg_compress_struct cinfo;
    bool created = false;
    TFile* file = nullptr;
};

bool EncodeJpeg(JpegSaveJob& job, float quality, uint32_t width, uint32_t height, uint32_t pitch,
                const void* pixels) {
    if (setjmp(job.errors.jump)) return false;

    jpeg_create_compress(&job.cinfo);
    job.created = true;
    job.cinfo.image_width = width;
    job.cinfo.image_height = height;
    // Engine pixels: blue, green, red and a byte the encoder skips.
    job.cinfo.input_components = 4;
    job.cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&job.cinfo);
    // Float arithmetic, so 0.9 gives 90 rather than 89.
    jpeg_set_quality(&job.cinfo, int(quality * 100.0f), TRUE);
    SetUpDestination(&job.cinfo, job.file);
    jpeg_start_compress(&job.cinfo, TRUE);
    const auto* base = static_cast<const uint8_t*>(pixels);
    while (job.cinfo.next_scanline < job.cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(base + size_t(job.cinfo.next_scanline) * pitch);
        jpeg_write_scanlines(&job.cinfo, &row, 1);
    }
    jpeg_finish_compress(&job.cinfo);
    return true;
}

}  // namespace

bool LoadJpegImage(const str& name, uint32_t*& pixels, uint32_t& width, uint32_t& height, uint32_t maxSide) {
    pixels = nullptr;
    width = height = 0;

    JpegLoadJob job;
    job.name = name.CStr();
    job.file = FileOpen(name, kFileRead);
    if (!job.file) {
        WriteLog(str::Format("LoadJpegImage: cannot open [%s]", job.name));
        return false;
    }
    job.maxSide = maxSide;
    job.fileSize = job.file->GetSize();
    SetUpErrorManager(job.errors);
    job.cinfo.err = &job.errors.pub;
    const bool ok = DecodeJpeg(job);
    if (job.created) jpeg_destroy_decompress(&job.cinfo);
    FileClose(job.file);
    if (!ok) {
        FreeDecodedPixels(job.pixels, str());
        WriteLog(str::Format("LoadJpegImage: cannot decode [%s]", job.name));
        return false;
    }
    pixels = job.pixels;
    width = job.width;
    height = job.height;
    return true;
}

namespace {

void JpegQuietMessage(j_common_ptr) {}

// The header's part of a load; a library error comes back as false.
bool ReadJpegHeader(JpegLoadJob& job) {
    if (setjmp(job.errors.jump)) return false;
    jpeg_create_decompress(&job.cinfo);
    job.created = true;
    job.cinfo.mem->max_memory_to_use = kJpegMemoryLimit;
    SetUpSource(&job.cinfo, job.file);
    jpeg_read_header(&job.cinfo, TRUE);
    job.width = job.cinfo.image_width;
    job.height = job.cinfo.image_height;
    return true;
}

}  // namespace

bool PeekJpegSize(const str& name, uint32_t& width, uint32_t& height) {
    width = height = 0;
    JpegLoadJob job;
    job.name = name.CStr();
    job.file = FileOpen(name, kFileRead);
    if (!job.file) return false;
    job.fileSize = job.file->GetSize();
    SetUpErrorManager(job.errors);
    job.errors.pub.output_message = JpegQuietMessage;
    job.cinfo.err = &job.errors.pub;
    const bool ok = ReadJpegHeader(job);
    if (job.created) jpeg_destroy_decompress(&job.cinfo);
    FileClose(job.file);
    // What the load would refuse, it must refuse itself.
    if (!ok || job.width == 0 || job.height == 0 ||
        uint64_t(job.width) * job.height > uint64_t(job.fileSize) * kJpegMaxPixelsPerByte)
        return false;
    width = job.width;
    height = job.height;
    return true;
}

bool SaveJpegImage(const str& name, float quality, uint32_t width, uint32_t height, uint32_t pitch,
                   const void* pixels) {
    if (!pixels || width == 0 || height == 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION ||
        pitch / 4 < width) {
        WriteLog(
            str::Format("SaveJpegImage: bad image %ux%u pitch %u [%s]", width, height, pitch, name.CStr()));
        return false;
    }
    JpegSaveJob job;
    job.file = FileOpen(name, kFileWrite);
    if (!job.file) {
        WriteLog(str::Format("SaveJpegImage: cannot create [%s]", name.CStr()));
        return false;
    }
    SetUpErrorManager(job.errors);
    job.cinfo.err = &job.errors.pub;
    const bool ok = EncodeJpeg(job, quality, width, height, pitch, pixels);
    if (job.created) jpeg_destroy_compress(&job.cinfo);
    FileClose(job.file);
    if (!ok) WriteLog(str::Format("SaveJpegImage: cannot encode [%s]", name.CStr()));
    return ok;
}

}  // namespace VO50
