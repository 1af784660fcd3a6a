/*
 * Encodes RGBA pixels to PNG or JPEG files and turns library and file failures into RecipeError.
 * Each writer first packs its rows into a vector, then opens the file, runs an encoder function
 * and closes the file with a check. Both libraries report errors with longjmp, which skips C++
 * destructors. The encoders therefore keep objects with destructors out of their own frames and
 * return false, and the callers throw.
 */
#include "tools/contentkit/ImageFiles.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "tools/contentkit/Fields.h"

namespace contentkit {

namespace {

struct File {
    FILE* f;
    explicit File(const std::string& path) : f(std::fopen(path.c_str(), "wb")) {
        if (!f) throw RecipeError("cannot write " + path);
    }
    // Covers the path where an exception leaves before Close; after Close the pointer is null and
    // nothing happens.
    ~File() {
        if (f) std::fclose(f);
    }
    void Close(const std::string& path) {
        const bool ok = std::fclose(f) == 0;
        // Cleared before the throw, because fclose has released the stream even when it fails and
        // the destructor must not close it again.
        f = nullptr;
        if (!ok) throw RecipeError("cannot finish " + path);
    }
};

}  // namespace

namespace {

// libpng reports faults by a long jump back here: nothing in this frame
// changes after the jump is set up.
bool EncodePng(FILE* file, const int width, const int height, const uint8_t* rows, const bool opaque) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The order matters: the jump buffer belongs to png, so setjmp may run only once png exists. A
    // later libpng error comes back to this line with a nonzero result and takes the same
    // clean-up, which accepts null pointers.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // Bytes per row, which must agree with the colour type set below and with the packing in
    // WritePng.
    const size_t stride = size_t(width) * (opaque ? 3u : 4u);
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rows + size_t(y) * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

// Scans the alpha bytes up to the first that is not 255. One such pixel is enough to keep the
// alpha channel for the whole picture.
void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    bool opaque = true;
    for (size_t i = 3; i < rgba.size() && opaque; i += 4) opaque = rgba[i] == 255;
    const int channels = opaque ? 3 : 4;
    std::vector<uint8_t> rows(size_t(width) * size_t(height) * size_t(channels));
    for (size_t i = 0, o = 0; i < rgba.size(); i += 4)
        for (int k = 0; k < channels; ++k) rows[o++] = rgba[i + size_t(k)];
    File file(path);
    if (!EncodePng(file.f, width, height, rows.data(), opaque)) throw RecipeError("cannot encode " + path);
    file.Close(path);
}

namespace {

// base has to stay the first member: libjpeg hands back a pointer to it, and OnJpegError casts
// that to the whole struct.
struct JpegError {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// Replaces libjpeg's default handler, which ends the process. An error_exit handler must not
// return to the library, hence the jump.
void OnJpegError(j_common_ptr info) {
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

}  // namespace

namespace {

bool EncodeJpeg(FILE* file, const int width, const int height, const uint8_t* rgb, const int quality) {
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = &OnJpegError;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, and resets the other parameters, so the quality and
    // the settings below must come after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.dct_method = JDCT_ISLOW;
    // Computes Huffman tables for this picture in an extra pass, which makes the file smaller
    // without changing the pixels.
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, so the loop has no counter of its own.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(rgb) + size_t(info.next_scanline) * size_t(width) * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

void WriteJpeg(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
               int quality) {
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0, o = 0; i < rgba.size(); i += 4) {
        rgb[o++] = rgba[i];
        rgb[o++] = rgba[i + 1];
        rgb[o++] = rgba[i + 2];
    }
    File file(path);
    if (!EncodeJpeg(file.f, width, height, rgb.data(), quality)) throw RecipeError("cannot encode " + path);
    file.Close(path);
}

}  // namespace contentkit
