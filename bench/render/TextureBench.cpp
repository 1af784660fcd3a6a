// Loading a 1024x1024 PNG as a texture (TTexture::Get, then the load: decode,
// conversion and upload to the null device) against libpng alone decoding
// the same file. Target: the texture path within 1.2x of libpng alone.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/TAssetManager.h"
#include "core/host/gpu/null/NullDevice.h"
#include "core/render/ImageCodecs.h"
#include "core/render/TDxTextureData.h"
#include "core/render/TRendererImpl.h"
#include "core/render/TSurfaceTexture.h"

namespace {

constexpr uint32_t kSide = 1024;

// Gradients with some noise, as a picture would be.
const std::string& TextureBenchFile() {
    static const std::string path = [] {
        char pattern[] = "/tmp/zv_texture_bench_XXXXXX.png";
        const int fd = mkstemps(pattern, 4);
        FILE* file = fdopen(fd, "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(kSide * 4);
        uint32_t seed = 7;
        for (uint32_t y = 0; y < kSide; ++y) {
            for (uint32_t x = 0; x < kSide; ++x) {
                seed = seed * 1103515245u + 12345u;
                const uint32_t noise = (seed >> 24) & 7;
                row[x * 4 + 0] = png_byte((x / 4 + noise) & 255);
                row[x * 4 + 1] = png_byte((y / 4 + noise) & 255);
                row[x * 4 + 2] = png_byte(((x + y) / 8) & 255);
                row[x * 4 + 3] = png_byte(255 - (x / 8));
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return std::string(pattern);
    }();
    static const struct Remover {
        ~Remover() { unlink(path.c_str()); }
    } remover;
    return path;
}

// The renderer's back end over a null device and an asset manager.
struct TextureBenchWorld {
    VO50::TAssetManager manager;
    VO50::TRendererImpl impl;
    VO50::gpu::NullDevice device;
    TextureBenchWorld() {
        impl.SetDevice(&device);
        VO50::TDxTextureData::ChooseFormats(device);
    }
    ~TextureBenchWorld() {
        manager.Update();
        impl.SetDevice(nullptr);
    }
};

// Through the asset manager's loader thread, as a game's urgent load runs.
void BM_TextureGetAndUrgentLoad(benchmark::State& state) {
    TextureBenchWorld world;
    const VO50::str name(("::" + TextureBenchFile()).c_str());
    for (auto _ : state) {
        std::shared_ptr<VO50::TTexture> t = VO50::TTexture::Get(name);
        t->Load();
        if (t->GetState() != VO50::TAsset::kLoaded) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(t->GetDeviceTexture());
        t.reset();
        world.manager.Update();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_TextureGetAndUrgentLoad)->Unit(benchmark::kMillisecond);

// The load step itself, on this thread (what the loader thread runs).
void BM_TextureGetAndLoadStep(benchmark::State& state) {
    TextureBenchWorld world;
    const VO50::str name(("::" + TextureBenchFile() + "?noqueue").c_str());
    for (auto _ : state) {
        std::shared_ptr<VO50::TTexture> t = VO50::TTexture::Get(name);
        if (!t->Process()) state.SkipWithError("load failed");
        t->SetState(VO50::TAsset::kLoaded);  // as the loader would after the step
        benchmark::DoNotOptimize(t->GetDeviceTexture());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_TextureGetAndLoadStep)->Unit(benchmark::kMillisecond);

bool LibpngAlone(const char* path, std::vector<uint32_t>& out) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const uint32_t w = png_get_image_width(png, info);
    const uint32_t h = png_get_image_height(png, info);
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

void BM_TextureFileLibpngAlone(benchmark::State& state) {
    const std::string& path = TextureBenchFile();
    for (auto _ : state) {
        std::vector<uint32_t> pixels;
        if (!LibpngAlone(path.c_str(), pixels)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_TextureFileLibpngAlone)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// The file look-ups a texture load makes, alone.
void BM_TextureResolveImageFile(benchmark::State& state) {
    const VO50::str name(("::" + TextureBenchFile()).c_str());
    for (auto _ : state) benchmark::DoNotOptimize(VO50::ResolveImageFile(name));
}
BENCHMARK(BM_TextureResolveImageFile)->Unit(benchmark::kMillisecond);
}  // namespace
