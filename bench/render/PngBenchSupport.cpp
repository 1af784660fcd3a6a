/*
 * Makes one synthetic PNG per process and decodes it with libpng alone, which the benchmark at the
 * end then times. The picture's path lives in a function-local static, so the first request writes
 * the file and later ones get the same path back. The decoder brings its input to four bytes per
 * pixel, blue first, so the timed buffer has one fixed layout.
 */
#include "PngBenchSupport.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace VO50::bench {

const std::string& PngBenchFile() {
    static const std::string path = [] {
        char pattern[] = "/tmp/zv_png_bench_XXXXXX.png";
        // The 4 is the length of ".png", which mkstemps leaves alone while it replaces the X's in
        // place; pattern therefore holds the real name when it is returned below.
        const int fd = mkstemps(pattern, 4);
        FILE* file = fdopen(fd, "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_set_IHDR(png, info, kPngBenchSide, kPngBenchSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(kPngBenchSide * 4);
        uint32_t seed = 99;
        for (uint32_t y = 0; y < kPngBenchSide; ++y) {
            for (uint32_t x = 0; x < kPngBenchSide; ++x) {
                // The fixed seed and unsigned wraparound give the same picture on every run. Noise
                // comes from the top byte, as the low bits of such a generator repeat after short
                // periods.
                seed = seed * 1103515245u + 12345u;
                const uint32_t noise = (seed >> 24) & 7;
                row[x * 4 + 0] = png_byte((x / 4 + noise) & 255);
                row[x * 4 + 1] = png_byte((y / 4 + noise) & 255);
                row[x * 4 + 2] = png_byte(((x + y) / 8) & 255);
                // Alpha falls from 255 at x = 0 to 255 - 127 = 128 at x = 1023.
                row[x * 4 + 3] = png_byte(255 - (x / 8));
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return std::string(pattern);
    }();
    // Constructed after path and so destroyed before it, which leaves the string still valid when
    // unlink reads it.
    static const struct Remover {
        ~Remover() { unlink(path.c_str()); }
    } remover;
    return path;
}

bool LibpngAloneLoad(const char* path, std::vector<uint32_t>& out) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    // libpng reports errors by jumping back here, so a failure in the calls below ends in this
    // branch, which releases the structs and the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const uint32_t w = png_get_image_width(png, info);
    const uint32_t h = png_get_image_height(png, info);
    // These requests must come before png_read_update_info, which applies them to the row layout.
    // The filler adds an opaque fourth byte only to pictures that have no alpha.
    png_set_strip_16(png);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_read_update_info(png, info);
    out.resize(size_t(w) * h);
    rows.resize(h);
    for (uint32_t y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(out.data() + size_t(y) * w);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

namespace {

// The baseline both load benchmarks are measured against.
void BM_LibpngAloneLoadPng(benchmark::State& state) {
    const std::string& path = PngBenchFile();
    for (auto _ : state) {
        std::vector<uint32_t> pixels;
        if (!LibpngAloneLoad(path.c_str(), pixels)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPngBenchSide * kPngBenchSide * 4);
}
BENCHMARK(BM_LibpngAloneLoadPng)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace VO50::bench
