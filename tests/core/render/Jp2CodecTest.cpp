#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "core/foundation/TFile.h"
#include "core/render/DecodedPixels.h"
#include "core/render/ImageCodecs.h"
#include "core/render/Jp2Header.h"
#include "tests/core/render/support/CodecTestSupport.h"

namespace VO50 {
namespace {

using test::Bytes;
using test::CodecFiles;
using test::Jp2Component;

struct Decoded {
    bool ok = false;
    uint32_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasAlpha = false;
    ~Decoded() { FreeDecodedPixels(pixels, "x.jp2"); }
};

void Load(const std::string& name, Decoded& d) {
    d.ok = LoadJp2Image(str(name.c_str()), d.pixels, d.width, d.height, d.hasAlpha);
}

constexpr uint32_t kW = 13;
constexpr uint32_t kH = 7;

// Component values by position; each case states the engine pixel it wants.
int Ramp(uint32_t x, uint32_t y, int c, uint32_t prec) {
    const uint32_t max = (1u << prec) - 1;
    return int((x * 37 + y * 11 + uint32_t(c) * 53) % (max + 1));
}

uint8_t To8(int v, uint32_t prec) {
    if (prec > 8) return uint8_t(v >> (prec - 8));
    const int max = (1 << prec) - 1;
    return uint8_t((v * 255 + max / 2) / max);
}

struct Jp2Case {
    const char* label;
    std::vector<Jp2Component> comps;
    OPJ_COLOR_SPACE space;
    bool codeStream;
    bool hasAlpha;
};

// Test names show the label, not the bytes.
void PrintTo(const Jp2Case& c, std::ostream* os) {
    *os << c.label;
}

// Expected pixel from the component values, by the case's layout.
uint32_t Expected(const Jp2Case& c, uint32_t x, uint32_t y) {
    auto value = [&](int k) { return To8(Ramp(x, y, k, c.comps[k].prec), c.comps[k].prec); };
    const bool grey = c.comps.size() < 3;
    uint8_t r, g, b, a = 255;
    if (grey) {
        r = g = b = value(0);
        if (c.comps.size() == 2) a = value(1);
    } else {
        r = value(0);
        g = value(1);
        b = value(2);
        if (c.hasAlpha) a = value(3);
    }
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

std::vector<Jp2Case> Cases() {
    const Jp2Component c8{8, 1, 1, false};
    const Jp2Component a8{8, 1, 1, true};
    return {
        {"rgb", {c8, c8, c8}, OPJ_CLRSPC_SRGB, false, false},
        {"rgba", {c8, c8, c8, a8}, OPJ_CLRSPC_SRGB, false, true},
        // A fourth component the file does not mark as opacity is no alpha.
        {"rgb_plus_unmarked", {c8, c8, c8, c8}, OPJ_CLRSPC_SRGB, false, false},
        {"grey", {c8}, OPJ_CLRSPC_GRAY, false, false},
        {"grey_alpha", {c8, a8}, OPJ_CLRSPC_GRAY, false, true},
        {"grey_12bit_codestream", {{12, 1, 1, false}}, OPJ_CLRSPC_UNSPECIFIED, true, false},
        {"rgb_12bit",
         {{12, 1, 1, false}, {12, 1, 1, false}, {12, 1, 1, false}},
         OPJ_CLRSPC_SRGB,
         false,
         false},
        {"grey_16bit", {{16, 1, 1, false}}, OPJ_CLRSPC_GRAY, false, false},
        {"grey_4bit", {{4, 1, 1, false}}, OPJ_CLRSPC_GRAY, false, false},
        {"grey_1bit", {{1, 1, 1, false}}, OPJ_CLRSPC_GRAY, false, false},
        {"rgb_codestream", {c8, c8, c8}, OPJ_CLRSPC_UNSPECIFIED, true, false},
    };
}

class Jp2DecodeTest : public testing::TestWithParam<Jp2Case> {};

TEST_P(Jp2DecodeTest, DecodesEveryPixel) {
    CodecFiles files;
    const Jp2Case& c = GetParam();
    const Bytes file = test::MakeJp2(
        kW, kH, c.comps, c.space,
        [&](uint32_t x, uint32_t y, int k) { return Ramp(x, y, k, c.comps[k].prec); }, c.codeStream);
    ASSERT_FALSE(file.empty());
    Decoded d;
    Load(files.Add(c.codeStream ? "art/image.jpc" : "art/image.jp2", file), d);
    ASSERT_TRUE(d.ok) << files.Log();
    ASSERT_EQ(d.width, kW);
    ASSERT_EQ(d.height, kH);
    EXPECT_EQ(d.hasAlpha, c.hasAlpha);
    for (uint32_t y = 0; y < kH; ++y) {
        for (uint32_t x = 0; x < kW; ++x) {
            ASSERT_EQ(d.pixels[y * kW + x], Expected(c, x, y))
                << "at " << x << "," << y << std::hex << " got 0x" << d.pixels[y * kW + x];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Jp2, Jp2DecodeTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Jp2Case>& info) {
                             return std::string(info.param.label);
                         });

// --- refused and broken files -----------------------------------------------------

Bytes SmallCodeStream() {
    return test::MakeJp2(
        16, 16, {{8, 1, 1, false}}, OPJ_CLRSPC_UNSPECIFIED,
        [](uint32_t x, uint32_t y, int) { return int((x + y) & 255); }, true);
}

// A code stream whose SIZ marker states another image and tile size.
Bytes WithSiz(uint32_t width, uint32_t height) {
    Bytes b = SmallCodeStream();
    const size_t siz = test::FindMarker(b, 0x51);
    // Lsiz (2), Rsiz (2), Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz (4 each)
    test::PutBe32(b, siz + 4, width);
    test::PutBe32(b, siz + 8, height);
    test::PutBe32(b, siz + 20, width);
    test::PutBe32(b, siz + 24, height);
    return b;
}

struct BadJp2 {
    const char* label;
    std::function<Bytes()> make;
    const char* logged;
};

// Test names show the label, not the bytes.
void PrintTo(const BadJp2& c, std::ostream* os) {
    *os << c.label;
}

std::vector<BadJp2> BadJp2Cases() {
    return {
        {"empty", [] { return Bytes(); }, "not a JPEG-2000 file"},
        {"png_bytes", [] { return test::PngHeaderOnly(4, 4); }, "not a JPEG-2000 file"},
        {"huge_siz", [] { return WithSiz(100000, 100000); },
         "LoadJp2Image: refused image size 100000x100000"},
        {"just_over_cap", [] { return WithSiz(16385, 16); }, "LoadJp2Image: refused image size 16385x16"},
        {"subsampled",
         [] {
             return test::MakeJp2(16, 16, {{8, 1, 1, false}, {8, 2, 2, false}, {8, 2, 2, false}},
                                  OPJ_CLRSPC_SRGB, [](uint32_t x, uint32_t, int) { return int(x); });
         },
         "subsampled components are not supported"},
        {"five_components",
         [] {
             const Jp2Component c8{8, 1, 1, false};
             return test::MakeJp2(8, 8, {c8, c8, c8, c8, c8}, OPJ_CLRSPC_SRGB,
                                  [](uint32_t x, uint32_t, int) { return int(x); });
         },
         "unsupported component count 5"},
        {"signature_only",
         [] {
             Bytes b = SmallCodeStream();
             b.resize(6);
             return b;
         },
         "LoadJp2Image"},
    };
}

// A 1 kB code stream may state any size: the header is checked before the
// decoder allocates for the image (the decoder's own allocation would be
// five times our pixel block), against the pixel cap and the caller's side
// limit. The refusal is ours, logged before the decoder runs.
TEST(Jp2CodecTest, OversizedHeadersAreRefusedBeforeDecoding) {
    const struct {
        const char* label;
        Bytes bytes;
        uint32_t maxSide;
        const char* logged;
    } cases[] = {
        {"16384 square", WithSiz(16384, 16384), kMaxImageSide,
         "LoadJp2Image: refused image size 16384x16384"},
        {"past the pixel cap", WithSiz(8192, 4096), kMaxImageSide,
         "LoadJp2Image: refused image size 8192x4096"},
        {"past the caller's side", WithSiz(4096, 16), 2048, "LoadJp2Image: refused image size 4096x16"},
    };
    for (const auto& c : cases) {
        CodecFiles files;
        const std::string name = files.Add("big.jp2", c.bytes);
        uint32_t* pixels = nullptr;
        uint32_t width = 0, height = 0;
        bool alpha = false;
        TakeLargestDecodeAllocation();
        EXPECT_FALSE(LoadJp2Image(str(name.c_str()), pixels, width, height, alpha, c.maxSide)) << c.label;
        EXPECT_EQ(TakeLargestDecodeAllocation(), 0u) << c.label;
        EXPECT_NE(files.Log().find(c.logged), std::string::npos) << c.label << "\n" << files.Log();
        EXPECT_EQ(files.Log().find("cannot decode"), std::string::npos) << c.label << "\n" << files.Log();
    }
}

// A code stream whose SIZ marker states the image and its tiles.
Bytes WithTiles(uint32_t width, uint32_t height, uint32_t tileWidth, uint32_t tileHeight) {
    Bytes b = WithSiz(width, height);
    const size_t siz = test::FindMarker(b, 0x51);
    test::PutBe32(b, siz + 20, tileWidth);
    test::PutBe32(b, siz + 24, tileHeight);
    return b;
}

// The same code stream inside a JP2 file's boxes.
Bytes InJp2Boxes(const Bytes& codeStream) {
    Bytes b = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    const Bytes ftyp = {0, 0, 0, 20, 'f', 't', 'y', 'p', 'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '};
    b.insert(b.end(), ftyp.begin(), ftyp.end());
    // An extended length (LBox 1) on the code stream's box.
    const uint64_t length = 16 + codeStream.size();
    const Bytes head = {0, 0, 0, 1, 'j', 'p', '2', 'c'};
    b.insert(b.end(), head.begin(), head.end());
    for (int k = 7; k >= 0; --k) b.push_back(uint8_t(length >> (8 * k)));
    b.insert(b.end(), codeStream.begin(), codeStream.end());
    return b;
}

// A small header may declare tens of thousands of tiles, for which the
// decoder allocates and works while it reads the header (seconds and
// hundreds of megabytes), inside the image size limits. The tile count is
// read from the SIZ marker first and refused past the bound, with its log
// line, before the decoder sees the file; real images of few tiles load.
TEST(Jp2CodecTest, ManyTilesAreRefusedBeforeTheDecoderReadsTheHeader) {
    const struct {
        const char* label;
        Bytes bytes;
        const char* logged;  // null: it loads
    } cases[] = {
        {"65,025 tiles of 8x8", WithTiles(2040, 2040, 8, 8),
         "LoadJp2Image: refused tile count 65025 (255x255 tiles of 8x8)"},
        {"65,280 tiles in a JP2 box", InJp2Boxes(WithTiles(2040, 2048, 8, 8)),
         "LoadJp2Image: refused tile count 65280 (255x256 tiles of 8x8)"},
        {"1,025 tiles", WithTiles(41 * 16, 25 * 16, 16, 16),
         "LoadJp2Image: refused tile count 1025 (41x25 tiles of 16x16)"},
        {"1,024 tiles",
         test::MakeJp2(
             128, 128, {{8, 1, 1, false}}, OPJ_CLRSPC_GRAY,
             [](uint32_t x, uint32_t y, int) { return int((x + y) & 255); }, true, 4),
         nullptr},
        {"tile size 0", WithTiles(64, 64, 0, 8), "LoadJp2Image: bad SIZ marker"},
        {"4 tiles", WithTiles(16, 16, 8, 8), nullptr},
        {"a JP2 file of one tile",
         test::MakeJp2(16, 16, {{8, 1, 1, false}}, OPJ_CLRSPC_GRAY,
                       [](uint32_t x, uint32_t, int) { return int(x); }),
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CodecFiles files;
        Decoded d;
        Load(files.Add("tiles.jp2", c.bytes), d);
        if (!c.logged) {
            EXPECT_TRUE(d.ok) << files.Log();
            EXPECT_GT(d.width, 0u);
            continue;
        }
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.pixels, nullptr);
        EXPECT_NE(files.Log().find(std::string(c.logged)), std::string::npos) << files.Log();
        EXPECT_NE(files.Log().find("[tiles.jp2]"), std::string::npos) << files.Log();
        // Refused by the engine, not by the decoder after its work.
        EXPECT_EQ(files.Log().find("cannot read the header"), std::string::npos) << files.Log();
        EXPECT_EQ(files.Log().find("cannot decode"), std::string::npos) << files.Log();
    }
}

// The decoder sets up what a header states (every tile's every component,
// every code block and precinct, a packet table of layers x precincts, a
// plane per palette column) before it reads any data, and it can be told no
// limit: a file of a few hundred bytes cost gigabytes. The header's bytes are
// read first and a file past the bounds is refused with its line, before
// the decoder sees it; real images, of many tiles or a palette, load whole.
// The hostile code streams stop before their QCD marker: a decoder that read
// them would fail with a line of its own, which the log must not hold.
TEST(Jp2CodecTest, CostlyHeadersAreRefusedBeforeTheDecoderSeesThem) {
    using test::J2kSpec;
    using test::MakeJ2kHeader;
    auto noQcd = [](J2kSpec spec) {
        spec.withQcd = false;
        return MakeJ2kHeader(spec);
    };
    const Bytes grey16 = test::MakeJp2(
        16, 16, {{8, 1, 1, false}}, OPJ_CLRSPC_UNSPECIFIED,
        [](uint32_t x, uint32_t y, int) { return int((x + y) & 1); }, true);
    const struct {
        const char* label;
        Bytes bytes;
        const char* logged;
    } cases[] = {
        {"255 components in 1,024 tiles", noQcd({1024, 1024, 32, 32, 255}),
         "LoadJp2Image: unsupported component count 255 "},
        {"16,384 components in a JP2 file", test::InJp2File(noQcd({64, 64, 64, 64, 16384}), 64, 64, 16384),
         "LoadJp2Image: unsupported component count 16384 "},
        {"a huge image of 3 components in a JP2 file",
         test::InJp2File(noQcd({100000, 100000, 0, 0, 3}), 100000, 100000, 3),
         "LoadJp2Image: refused image size 100000x100000"},
        {"4x4 code blocks over 2048x2048 RGBA", MakeJ2kHeader({2048, 2048, 0, 0, 4, 5, 1, 2}),
         "LoadJp2Image: refused coding of 1048576 code blocks"},
        {"precincts of one sample", MakeJ2kHeader({1024, 1024, 0, 0, 1, 1, 1, 6, 0}),
         "LoadJp2Image: refused coding of"},
        {"65,535 layers over 16x16 precincts", MakeJ2kHeader({512, 512, 0, 0, 1, 1, 65535, 4, 4}),
         "(1 levels, 65535 layers)"},
        {"a palette of 255 columns", test::InJp2File(grey16, 16, 16, 1, test::PaletteBoxes(2, 255)),
         "LoadJp2Image: refused palette of 255 components (at most 4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CodecFiles files;
        Decoded d;
        Load(files.Add("hostile.jp2", c.bytes), d);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.pixels, nullptr);
        const std::string log = files.Log();
        EXPECT_NE(log.find(std::string(c.logged)), std::string::npos) << log;
        EXPECT_NE(log.find("[hostile.jp2]"), std::string::npos) << log;
        // One line, ours: the decoder never ran.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_EQ(log.find("cannot"), std::string::npos) << log;
    }

    // An RGBA image in 1,024 tiles (4,096 tile components) and a palette of
    // three columns decode whole.
    CodecFiles files;
    const Jp2Component c8{8, 1, 1, false};
    auto ramp = [](uint32_t x, uint32_t y, int k) { return int((x * 7 + y * 3 + uint32_t(k) * 50) & 255); };
    Decoded tiled;
    Load(files.Add("tiled.jp2",
                   test::MakeJp2(128, 128, {c8, c8, c8, {8, 1, 1, true}}, OPJ_CLRSPC_SRGB, ramp, false, 4)),
         tiled);
    ASSERT_TRUE(tiled.ok) << files.Log();
    ASSERT_EQ(tiled.width, 128u);
    EXPECT_TRUE(tiled.hasAlpha);
    for (uint32_t i : {0u, 77u, 128u * 64 + 3, 128u * 128 - 1}) {
        const uint32_t x = i % 128, y = i / 128;
        const uint32_t want = uint32_t(ramp(x, y, 3)) << 24 | uint32_t(ramp(x, y, 0)) << 16 |
                              uint32_t(ramp(x, y, 1)) << 8 | uint32_t(ramp(x, y, 2));
        EXPECT_EQ(tiled.pixels[i], want) << "pixel " << i;
    }
    Decoded palette;
    Load(files.Add("palette.jp2", test::InJp2File(grey16, 16, 16, 1, test::PaletteBoxes(2, 3))), palette);
    ASSERT_TRUE(palette.ok) << files.Log();
    // Entry e holds e x 40 + column: index 0 gives 0,1,2 and index 1 40,41,42.
    EXPECT_EQ(palette.pixels[0], 0xFF000102u);
    EXPECT_EQ(palette.pixels[1], 0xFF28292Au);
}

// A small file may make the decoder walk a packet for every quality layer
// of every precinct of every tile (65,535 layers over 64 tiles cost
// seconds), hide a costly header where the check did not look (past the
// length its code stream box states, behind 64 other boxes, in a second
// header box), or state its layers in a tile-part header. The decoder is
// given only the bytes the check read, the check reads every header the
// decoder uses, and the packets of all tiles are bounded: each such file is
// refused with its line before the decoder runs.
TEST(Jp2CodecTest, TheDecoderGetsOnlyTheCheckedBytesAndItsWorkOverAllTilesIsBounded) {
    using test::Bytes;
    using test::J2kSpec;
    using test::MakeJ2kHeader;
    const Bytes grey16 = test::MakeJp2(
        16, 16, {{8, 1, 1, false}}, OPJ_CLRSPC_UNSPECIFIED,
        [](uint32_t x, uint32_t y, int) { return int((x + y) & 1); }, true);
    auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // 64 tiles of 8x8 in four components, each tile-part with two bytes of
    // data.
    auto tiles = [](uint32_t side, uint32_t layers, const Bytes& partHeader) {
        J2kSpec spec{side, side, 8, 8, 4, 1, layers};
        spec.tileParts = (side / 8) * (side / 8);
        spec.tileData = 2;
        spec.partHeader = partHeader;
        return MakeJ2kHeader(spec);
    };
    // Tile-parts that ask for 65,535 layers, after a cheap main header that
    // the code stream's box ends with; and the main COD asking for them
    // after a box end that holds only SOC and SIZ.
    const Bytes partLayers = tiles(64, 1, test::J2kCod(1, 65535, 6, -1));
    const Bytes mainLayers = tiles(64, 65535, {});
    const uint32_t mainHeader = uint32_t(test::FindMarker(partLayers, 0x90) - 2);  // up to the first SOT
    const uint32_t siz = uint32_t(test::FindMarker(mainLayers, 0x52) - 2);
    // A second header box, holding a palette of 255 columns, before the code
    // stream's box.
    Bytes secondHeader = test::InJp2File(grey16, 16, 16, 1);
    {
        const Bytes box = test::J2kBox("jp2h", test::PaletteBoxes(2, 255));
        const size_t at = test::FindMarker(secondHeader, 0x4F) - 2 - 8;  // the code stream box
        secondHeader.insert(secondHeader.begin() + long(at), box.begin(), box.end());
    }
    const struct {
        const char* label;
        Bytes bytes;
        const char* logged;
    } cases[] = {
        {"65,535 layers in 64 tiles", tiles(64, 65535, {}),
         "LoadJp2Image: refused coding of 33553920 packets (64 tiles, 65535 layers)"},
        {"65,535 layers in 1,024 tiles", tiles(256, 65535, {}),
         "LoadJp2Image: refused coding of 536862720 packets (1024 tiles, 65535 layers)"},
        {"65,535 layers stated in the tile-parts", partLayers, "(64 tiles, 65535 layers)"},
        {"a tile-part header past the code stream box's length",
         test::WithCodeStreamBoxLength(test::InJp2File(partLayers, 64, 64, 4), mainHeader),
         "LoadJp2Image: cannot read the header"},
        {"the main COD past the code stream box's length",
         test::WithCodeStreamBoxLength(test::InJp2File(mainLayers, 64, 64, 4), siz),
         "LoadJp2Image: cannot read the header"},
        {"an image whose code stream box ends after its SIZ marker",
         test::WithCodeStreamBoxLength(test::InJp2File(grey16, 16, 16, 1),
                                       uint32_t(test::FindMarker(grey16, 0x52) - 2)),
         "LoadJp2Image: cannot read the header"},
        {"a palette after 64 other boxes",
         test::InJp2File(grey16, 16, 16, 1, join(test::FillerBoxes(64), test::PaletteBoxes(2, 255))),
         "LoadJp2Image: refused header box of more than 64 boxes"},
        {"a palette in a second header box", secondHeader,
         "LoadJp2Image: refused palette of 255 components (at most 4)"},
        {"a marker the decoder reads by looking for the next",
         [&] {
             Bytes b = grey16;
             const size_t sot = test::FindMarker(b, 0x90) - 2;
             b.insert(b.begin() + long(sot), {0xFF, 0x4A, 0x00, 0x04, 0xFF, 0x64});
             return b;
         }(),
         "LoadJp2Image: unsupported marker FF4A in the code stream header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_FALSE(c.bytes.empty());
        CodecFiles files;
        Decoded d;
        Load(files.Add("lying.jp2", c.bytes), d);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.pixels, nullptr);
        const std::string log = files.Log();
        EXPECT_NE(log.find(std::string(c.logged) + " "), std::string::npos) << log;
        EXPECT_NE(log.find("[lying.jp2]"), std::string::npos) << log;
        EXPECT_EQ(log.find("cannot decode"), std::string::npos) << log;
    }

    // Real images of many tiles and quality layers decode whole, and bytes
    // after the code stream's box are left alone.
    const Jp2Component c8{8, 1, 1, false};
    auto ramp = [](uint32_t x, uint32_t y, int k) { return int((x * 7 + y * 3 + uint32_t(k) * 50) & 255); };
    const struct {
        const char* label;
        Bytes bytes;
        uint32_t side;
    } images[] = {
        {"1,024 tiles of 3 layers",
         test::MakeJp2(128, 128, {c8, c8, c8, {8, 1, 1, true}}, OPJ_CLRSPC_SRGB, ramp, false, 4, 3), 128},
        {"16 tiles of 8 layers",
         test::MakeJp2(32, 32, {c8, c8, c8, {8, 1, 1, true}}, OPJ_CLRSPC_SRGB, ramp, false, 8, 8), 32},
        {"junk after the code stream's box",
         join(test::MakeJp2(32, 32, {c8, c8, c8, {8, 1, 1, true}}, OPJ_CLRSPC_SRGB, ramp, false, 16, 2),
              test::J2kBox("jp2c", MakeJ2kHeader({1024, 1024, 0, 0, 1, 5, 65535, 6, 0}))),
         32},
    };
    for (const auto& c : images) {
        SCOPED_TRACE(c.label);
        CodecFiles files;
        Decoded d;
        Load(files.Add("real.jp2", c.bytes), d);
        ASSERT_TRUE(d.ok) << files.Log();
        ASSERT_EQ(d.width, c.side);
        ASSERT_EQ(d.height, c.side);
        for (uint32_t i = 0; i < c.side * c.side; ++i) {
            const uint32_t x = i % c.side, y = i / c.side;
            const uint32_t want = uint32_t(ramp(x, y, 3)) << 24 | uint32_t(ramp(x, y, 0)) << 16 |
                                  uint32_t(ramp(x, y, 1)) << 8 | uint32_t(ramp(x, y, 2));
            ASSERT_EQ(d.pixels[i], want) << "pixel " << x << "," << y;
        }
    }
}

// For every packet whose header's first bit says it holds data, the decoder
// reads an inclusion for every code block of its precinct. One precinct of
// 131,072 blocks of 4x4 in 1,024 layers, a byte 0x80 a packet, stays within
// the bounds on blocks and packets alone yet cost seconds of decoding from a
// file of a kilobyte. Layers x code blocks is bounded too: such files are
// refused with their line before the decoder runs.
TEST(Jp2CodecTest, TheCodeBlocksEveryLayerWalksAreBounded) {
    using test::J2kSpec;
    // One tile, no decomposition, 4x4 blocks; a byte 0x80 for each packet.
    auto walk = [](uint32_t width, uint32_t height, uint32_t components, uint32_t layers) {
        J2kSpec spec{width, height, 0, 0, components, 0, layers, 2};
        spec.tileData = layers * components;
        spec.tileByte = 0x80;
        return test::MakeJ2kHeader(spec);
    };
    const struct {
        const char* label;
        Bytes bytes;
        const char* logged;
    } cases[] = {
        {"1,024 layers", walk(2048, 1024, 1, 1024),
         "LoadJp2Image: refused coding of 134217728 code block layers (131072 code blocks, 1024 layers)"},
        {"512 layers", walk(2048, 1024, 1, 512),
         "LoadJp2Image: refused coding of 67108864 code block layers (131072 code blocks, 512 layers)"},
        {"2,048 layers", walk(2048, 1024, 1, 2048),
         "LoadJp2Image: refused coding of 268435456 code block layers (131072 code blocks, 2048 layers)"},
        {"in a JP2 file", test::InJp2File(walk(2048, 1024, 1, 1024), 2048, 1024, 1),
         "LoadJp2Image: refused coding of 134217728 code block layers (131072 code blocks, 1024 layers)"},
        {"4 components", walk(1024, 512, 4, 1024),
         "LoadJp2Image: refused coding of 134217728 code block layers (131072 code blocks, 1024 layers)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CodecFiles files;
        Decoded d;
        Load(files.Add("walk.jp2", c.bytes), d);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.pixels, nullptr);
        const std::string log = files.Log();
        EXPECT_NE(log.find(std::string(c.logged) + " [walk.jp2]"), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_EQ(log.find("cannot"), std::string::npos) << log;
    }

    // The bound's edge, and real images of many layers in ordinary blocks:
    // the header check lets them through.
    const struct {
        const char* label;
        J2kSpec spec;
        bool ok;
        uint64_t blockLayers;
    } edges[] = {
        {"131,072 blocks of 4x4 in 32 layers", {2048, 1024, 0, 0, 1, 0, 32, 2}, true, 4194304},
        {"131,072 blocks of 4x4 in 33 layers", {2048, 1024, 0, 0, 1, 0, 33, 2}, false, 4325376},
        {"4096x4096 RGB in 64x64 blocks, 20 layers", {4096, 4096, 0, 0, 3, 5, 20, 6}, true, 245760},
        {"4096x4096 RGBA in 32x32 blocks, 64 layers", {4096, 4096, 0, 0, 4, 5, 64, 5}, true, 4194304},
        {"1,024 tiles of RGBA in 32x32 blocks, 40 layers",
         {4096, 4096, 128, 128, 4, 5, 40, 5},
         true,
         4096000},
    };
    for (const auto& c : edges) {
        SCOPED_TRACE(c.label);
        CodecFiles files;
        const std::string name = files.Add("edge.jpc", test::MakeJ2kHeader(c.spec));
        TFile file;
        ASSERT_TRUE(file.Open(str(name.c_str()), kFileRead));
        Jp2Header header;
        EXPECT_EQ(ReadJp2Header(file, false, "edge.jpc", kMaxImageSide, header), c.ok) << files.Log();
        EXPECT_EQ(header.blockLayers, c.blockLayers);
        EXPECT_EQ(files.Log().find("refused") != std::string::npos, !c.ok) << files.Log();
    }

    // A real image of 20 layers decodes whole.
    const Jp2Component c8{8, 1, 1, false};
    auto ramp = [](uint32_t x, uint32_t y, int k) { return int((x * 7 + y * 3 + uint32_t(k) * 50) & 255); };
    CodecFiles files;
    Decoded d;
    Load(files.Add("layers.jp2", test::MakeJp2(64, 64, {c8, c8, c8}, OPJ_CLRSPC_SRGB, ramp, false, 0, 20)),
         d);
    ASSERT_TRUE(d.ok) << files.Log();
    ASSERT_EQ(d.width, 64u);
    for (uint32_t i = 0; i < 64 * 64; ++i) {
        const uint32_t x = i % 64, y = i / 64;
        ASSERT_EQ(d.pixels[i], 0xFF000000u | uint32_t(ramp(x, y, 0)) << 16 | uint32_t(ramp(x, y, 1)) << 8 |
                                   uint32_t(ramp(x, y, 2)))
            << "pixel " << x << "," << y;
    }
}

class Jp2BadFileTest : public testing::TestWithParam<BadJp2> {};

TEST_P(Jp2BadFileTest, FailsWithNoPixelsAndALogLine) {
    CodecFiles files;
    const Bytes bytes = GetParam().make();
    const std::string name = files.Add("bad.jp2", bytes);
    uint32_t sentinel = 0;
    uint32_t* pixels = &sentinel;
    uint32_t width = 7, height = 7;
    bool alpha = true;
    EXPECT_FALSE(LoadJp2Image(str(name.c_str()), pixels, width, height, alpha));
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    EXPECT_FALSE(alpha);
    EXPECT_NE(files.Log().find(GetParam().logged), std::string::npos) << files.Log();
    EXPECT_NE(files.Log().find("[bad.jp2]"), std::string::npos) << files.Log();
}

INSTANTIATE_TEST_SUITE_P(Jp2, Jp2BadFileTest, testing::ValuesIn(BadJp2Cases()),
                         [](const testing::TestParamInfo<BadJp2>& info) {
                             return std::string(info.param.label);
                         });

// Every cut of a small file either fails or gives an image of the stated
// size; none reads past the data (the sanitizer build checks that).
TEST(Jp2CodecTest, EveryTruncationIsHandled) {
    CodecFiles files;
    const Bytes full =
        test::MakeJp2(16, 16, {{8, 1, 1, false}, {8, 1, 1, false}, {8, 1, 1, false}}, OPJ_CLRSPC_SRGB,
                      [](uint32_t x, uint32_t y, int c) { return int(x * y + c); });
    ASSERT_FALSE(full.empty());
    for (size_t cut = 0; cut < full.size(); cut += 7) {
        Bytes part(full.begin(), full.begin() + cut);
        Decoded d;
        Load(files.Add("cut" + std::to_string(cut) + ".jp2", part), d);
        if (d.ok) {
            EXPECT_EQ(d.width, 16u) << cut;
            EXPECT_EQ(d.height, 16u) << cut;
        } else {
            EXPECT_EQ(d.pixels, nullptr) << cut;
        }
    }
}

TEST(Jp2CodecTest, ReadsFromDiskThroughTheFileLayer) {
    CodecFiles files;
    const Bytes file = test::MakeJp2(kW, kH, {{8, 1, 1, false}}, OPJ_CLRSPC_GRAY,
                                     [](uint32_t x, uint32_t, int) { return int(x * 10); });
    {
        std::ofstream(files.Folder() + "/disk.jp2", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    Decoded d;
    Load("user:disk.jp2", d);
    ASSERT_TRUE(d.ok) << files.Log();
    EXPECT_EQ(d.pixels[5], 0xFF323232u);
    Decoded missing;
    Load("user:none.jp2", missing);
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(files.Log().find("LoadJp2Image: cannot open [user:none.jp2]"), std::string::npos);
}

}  // namespace
}  // namespace VO50
