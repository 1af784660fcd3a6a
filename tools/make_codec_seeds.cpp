// Writes the small seed files of the image-loader and Ogg fuzz targets into
// fuzz/corpus/{png_load,jpeg_load,jp2_load,ogg_read}/, made by the libraries
// from the same fixtures the tests use. Build and run from the repository
// root:
//   g++ -std=c++20 -I. tools/make_codec_seeds.cpp tests/core/sound/support/SoundFixtures.cpp \
//       -o /tmp/seeds $(pkg-config --cflags --libs libpng libjpeg libopenjp2 zlib vorbisenc vorbis ogg speex)
//       \
//       && /tmp/seeds
// (links without the engine: only the fixture makers are used.)
#include <filesystem>
#include <fstream>

#include "tests/core/render/support/CodecTestSupport.h"
#include "tests/core/sound/support/SoundFixtures.h"

using namespace VO50::test;

namespace {

void Put(const std::string& folder, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

uint8_t Sample(uint32_t x, uint32_t y, int c) {
    return uint8_t(x * 17 + y * 5 + c * 60);
}

}  // namespace

int main() {
    const std::string png = "fuzz/corpus/png_load";
    PngFixture rgba;
    rgba.width = rgba.height = 4;
    for (int i = 0; i < 64; ++i) rgba.rows.push_back(uint8_t(i * 7));
    Put(png, "rgba.png", MakePng(rgba));
    PngFixture palette;
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{255, 0, 0}, {0, 255, 0}};
    palette.trnsAlpha = {0x80};
    palette.rows = {0, 1, 1, 0};
    Put(png, "palette_trns.png", MakePng(palette));
    PngFixture grey16;
    grey16.colorType = PNG_COLOR_TYPE_GRAY;
    grey16.bitDepth = 16;
    grey16.rows = {1, 2, 3, 4, 5, 6, 7, 8};
    Put(png, "grey16.png", MakePng(grey16));

    const std::string jpeg = "fuzz/corpus/jpeg_load";
    Put(jpeg, "colour.jpg", MakeJpeg(16, 16, 3, Sample, 50));
    Put(jpeg, "grey.jpg", MakeJpeg(8, 8, 1, Sample, 50));
    Put(jpeg, "progressive.jpg", MakeJpeg(16, 8, 3, Sample, 50, true));

    const std::string jp2 = "fuzz/corpus/jp2_load";
    auto ramp = [](uint32_t x, uint32_t y, int c) { return int((x * 9 + y * 3 + c * 40) & 255); };
    const Jp2Component c8{8, 1, 1, false};
    Put(jp2, "rgb.jp2", MakeJp2(8, 8, {c8, c8, c8}, OPJ_CLRSPC_SRGB, ramp));
    Put(jp2, "grey_alpha.jp2", MakeJp2(8, 8, {c8, {8, 1, 1, true}}, OPJ_CLRSPC_GRAY, ramp));
    Put(jp2, "grey12.jpc", MakeJp2(8, 8, {{12, 1, 1, false}}, OPJ_CLRSPC_UNSPECIFIED, ramp, true));
    // Headers that state far more than their bytes hold: many components in
    // many tiles, code blocks and precincts of a few samples, many layers, a
    // palette of many columns. The loader refuses them before decoding.
    Put(jp2, "components_tiles.jpc", MakeJ2kHeader({1024, 1024, 32, 32, 280}));
    Put(jp2, "components_tiles.jp2", InJp2File(MakeJ2kHeader({1024, 1024, 32, 32, 1050}), 1024, 1024, 1050));
    Put(jp2, "components_16384.jpc", MakeJ2kHeader({64, 64, 64, 64, 16384}));
    Put(jp2, "huge.jp2", InJp2File(MakeJ2kHeader({100000, 100000, 0, 0, 3}), 100000, 100000, 3));
    Put(jp2, "small_blocks.jpc", MakeJ2kHeader({2048, 2048, 0, 0, 4, 5, 1, 2}));
    Put(jp2, "small_precincts.jpc", MakeJ2kHeader({1024, 1024, 0, 0, 1, 1, 1, 6, 0}));
    Put(jp2, "layers.jpc", MakeJ2kHeader({512, 512, 0, 0, 1, 1, 65535, 4, 4}));
    const Bytes index = MakeJp2(
        8, 8, {c8}, OPJ_CLRSPC_UNSPECIFIED, [](uint32_t x, uint32_t, int) { return int(x & 1); }, true);
    Put(jp2, "palette.jp2", InJp2File(index, 8, 8, 1, PaletteBoxes(2, 3)));
    Put(jp2, "palette_255.jp2", InJp2File(index, 8, 8, 1, PaletteBoxes(2, 255)));
    Put(jp2, "tiles_rgba.jp2",
        MakeJp2(32, 32, {c8, c8, c8, {8, 1, 1, true}}, OPJ_CLRSPC_SRGB, ramp, false, 4));
    Put(jp2, "tiles_layers.jp2",
        MakeJp2(32, 32, {c8, c8, c8, {8, 1, 1, true}}, OPJ_CLRSPC_SRGB, ramp, false, 8, 4));
    // Files that hide their cost from a check that reads less than the
    // decoder: 65,535 layers in each of 64 tiles (stated in the main header,
    // or in the tile-parts after a code stream box that ends with the main
    // header) and a palette of 255 columns behind 64 other boxes (half a
    // gigabyte of planes).
    auto tileParts = [](uint32_t layers, const Bytes& partHeader) {
        J2kSpec spec{64, 64, 8, 8, 4, 1, layers};
        spec.tileParts = 64;
        spec.tileData = 2;
        spec.partHeader = partHeader;
        return MakeJ2kHeader(spec);
    };
    Put(jp2, "layers_tiles.jpc", tileParts(65535, {}));
    const Bytes partLayers = tileParts(1, J2kCod(1, 65535, 6, -1));
    Put(jp2, "past_box_end.jp2",
        WithCodeStreamBoxLength(InJp2File(partLayers, 64, 64, 4),
                                uint32_t(FindMarker(partLayers, 0x90) - 2)));
    Bytes hidden = FillerBoxes(64);
    const Bytes columns = PaletteBoxes(2, 255);
    hidden.insert(hidden.end(), columns.begin(), columns.end());
    const Bytes wideIndex = MakeJp2(
        1024, 512, {c8}, OPJ_CLRSPC_UNSPECIFIED, [](uint32_t x, uint32_t, int) { return int(x & 1); }, true);
    Put(jp2, "palette_after_64_boxes.jp2", InJp2File(wideIndex, 1024, 512, 1, hidden));
    // One precinct of 131,072 code blocks of 4x4 in many layers, a byte
    // 0x80 ("holds data") for each packet: the decoder would read every
    // block's inclusion in every layer.
    auto blockLayers = [](uint32_t width, uint32_t height, uint32_t components, uint32_t layers) {
        J2kSpec spec{width, height, 0, 0, components, 0, layers, 2};
        spec.tileData = layers * components;
        spec.tileByte = 0x80;
        return MakeJ2kHeader(spec);
    };
    Put(jp2, "block_layers.jpc", blockLayers(2048, 1024, 1, 1024));
    Put(jp2, "block_layers_512.jpc", blockLayers(2048, 1024, 1, 512));
    Put(jp2, "block_layers_2048.jpc", blockLayers(2048, 1024, 1, 2048));
    Put(jp2, "block_layers.jp2", InJp2File(blockLayers(2048, 1024, 1, 1024), 2048, 1024, 1));
    Put(jp2, "block_layers_rgba.jpc", blockLayers(1024, 512, 4, 1024));

    // Chained files: links alike, and links of another channel count or
    // rate; a file of six channels.
    const std::string ogg = "fuzz/corpus/ogg_read";
    using VO50::soundtest::EncodeVorbis;
    using VO50::soundtest::Tone;
    auto chain = [](Bytes first, const Bytes& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    const Bytes mono = EncodeVorbis(Tone(8000, 1, 3000), 8000, 1, 21);
    Put(ogg, "chain_alike.ogg", chain(mono, EncodeVorbis(Tone(8000, 1, 2000, 900.0f), 8000, 1, 22)));
    Put(ogg, "chain_channels.ogg", chain(mono, EncodeVorbis(Tone(8000, 2, 2000), 8000, 2, 23)));
    Put(ogg, "chain_rate.ogg", chain(mono, EncodeVorbis(Tone(11025, 1, 2000), 11025, 1, 24)));
    Put(ogg, "channels6.ogg", EncodeVorbis(Tone(8000, 6, 2000), 8000, 6));
    return 0;
}
