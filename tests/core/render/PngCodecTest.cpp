/*
 * Checks PNG loading and saving with images built in memory. A colour case turns a fixture into
 * file bytes, puts them in a CodecFiles folder, loads them by the name it gets back and compares
 * 0xAARRGGBB pixels. The failure tests cut, patch or oversize such bytes, then read the log and
 * the largest decode allocation to tell why and how early the loader gave up. PngDecoded carries
 * the loader's outputs between these steps and frees the pixels at the end of its scope. The save
 * tests write a picture and read it back, both as raw bytes and through the loader.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <thread>

#include "core/render/DecodedPixels.h"
#include "core/render/ImageCodecs.h"
#include "tests/core/render/support/CodecTestSupport.h"

namespace VO50 {
namespace {

using test::Bytes;
using test::CodecFiles;
using test::PixelByte;

// Owns the pixel block of one load: the destructor frees it under the name it was loaded by. Pass
// it by reference, since a copy would free the same block a second time. After a failed load the
// destructor hands over a null pointer.
struct PngDecoded {
    bool ok = false;
    uint32_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasAlpha = false;
    std::string name;
    ~PngDecoded() { FreeDecodedPixels(pixels, str(name.c_str())); }
};

// Stores the name before loading, so that the destructor has it whatever the outcome. The loader
// resets its outputs, so call this again on the same d only when it holds no pixels; an earlier
// block would be lost.
void LoadPng(const std::string& name, PngDecoded& d) {
    d.name = name;
    d.ok = LoadPngImage(str(name.c_str()), d.pixels, d.width, d.height, d.hasAlpha);
}

// --- colour types -----------------------------------------------------------

struct PngCase {
    // Becomes the last part of the test's name, so it must be unique in its list and made of
    // letters, digits and underscores.
    const char* label;
    // Cases that leave the size alone get 2 x 2 pixels, which the test below expects of each
    // image.
    test::PngFixture fixture;
    std::vector<uint32_t> expected;  // 0xAARRGGBB, row by row
    bool hasAlpha;
};

// Test names show the label, not the bytes.
void PrintTo(const PngCase& c, std::ostream* os) {
    *os << c.label;
}

// Entry 0 reads back as 0xFF0000 and entry 1 as 0x0080FF, since 128 is 0x80.
std::vector<png_color> TwoColours() {
    return {{255, 0, 0}, {0, 128, 255}};
}

std::vector<PngCase> ColourCases() {
    std::vector<PngCase> cases;
    {
        // The transparency list is shorter than the palette: index 0 takes alpha 0x40, and index
        // 1, past the end of the list, stays at 0xFF.
        PngCase c{"palette_with_trns", {}, {}, true};
        c.fixture.colorType = PNG_COLOR_TYPE_PALETTE;
        c.fixture.palette = TwoColours();
        c.fixture.trnsAlpha = {0x40};  // entry 1 keeps full opacity
        c.fixture.rows = {0, 1, 1, 0};
        c.expected = {0x40FF0000, 0xFF0080FF, 0xFF0080FF, 0x40FF0000};
        cases.push_back(c);
    }
    {
        // The same picture as above without the transparency list: both entries come out with
        // alpha 0xFF and the image reports no alpha.
        PngCase c{"palette_opaque", {}, {}, false};
        c.fixture.colorType = PNG_COLOR_TYPE_PALETTE;
        c.fixture.palette = TwoColours();
        c.fixture.rows = {0, 1, 1, 0};
        c.expected = {0xFFFF0000, 0xFF0080FF, 0xFF0080FF, 0xFFFF0000};
        cases.push_back(c);
    }
    {
        PngCase c{"palette_4bit", {}, {}, false};
        c.fixture.colorType = PNG_COLOR_TYPE_PALETTE;
        c.fixture.bitDepth = 4;
        c.fixture.palette = TwoColours();
        // The left pixel sits in the high four bits: 0x01 gives indices 0, 1 and 0x10 gives 1, 0,
        // the same picture as the 8-bit case.
        c.fixture.rows = {0x01, 0x10};  // one byte per 2-pixel row
        c.expected = {0xFFFF0000, 0xFF0080FF, 0xFF0080FF, 0xFFFF0000};
        cases.push_back(c);
    }
    {
        PngCase c{"grey", {}, {}, false};
        c.fixture.colorType = PNG_COLOR_TYPE_GRAY;
        // Grey is copied into red, green and blue: 100 is 0x64 and gives 0xFF646464.
        c.fixture.rows = {0, 100, 200, 255};
        c.expected = {0xFF000000, 0xFF646464, 0xFFC8C8C8, 0xFFFFFFFF};
        cases.push_back(c);
    }
    {
        PngCase c{"grey_2bit", {}, {}, false};
        c.fixture.colorType = PNG_COLOR_TYPE_GRAY;
        c.fixture.bitDepth = 2;
        // Two bits a pixel from the top: 0x10 is 00 01 and 0xB0 is 10 11, with the low four bits
        // as padding. The values 0 to 3 are stretched to 0..255 in steps of 85 (0x55), so 2
        // becomes 0xAA.
        c.fixture.rows = {0x10, 0xB0};  // 0,1 / 2,3
        c.expected = {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF};
        cases.push_back(c);
    }
    {
        // The transparency chunk gives an alpha channel, so the image says so.
        PngCase c{"grey_with_trns", {}, {}, true};
        c.fixture.colorType = PNG_COLOR_TYPE_GRAY;
        c.fixture.greyTrns = true;
        // Pixels whose grey equals this value get alpha 0 but keep their colour: 100 becomes
        // 0x00646464, while 0 and 200 stay opaque.
        c.fixture.trnsGrey = 100;
        c.fixture.rows = {0, 100, 200, 100};
        c.expected = {0xFF000000, 0x00646464, 0xFFC8C8C8, 0x00646464};
        cases.push_back(c);
    }
    {
        PngCase c{"grey_alpha", {}, {}, true};
        c.fixture.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        // Pairs of grey and alpha: 20, 50 becomes 0x32141414. The colour is not multiplied by
        // alpha, as the first pixel shows: alpha 0 still leaves grey 0x0A.
        c.fixture.rows = {10, 0, 20, 50, 30, 128, 40, 255};
        c.expected = {0x000A0A0A, 0x32141414, 0x801E1E1E, 0xFF282828};
        cases.push_back(c);
    }
    {
        PngCase c{"rgb", {}, {}, false};
        c.fixture.colorType = PNG_COLOR_TYPE_RGB;
        c.fixture.rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        c.expected = {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C};
        cases.push_back(c);
    }
    {
        PngCase c{"rgba", {}, {}, true};
        c.fixture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        // File order is red, green, blue, alpha; alpha moves to the top byte, so 1, 2, 3, 4
        // becomes 0x04010203.
        c.fixture.rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        c.expected = {0x04010203, 0x08050607, 0x0C090A0B, 0x100D0E0F};
        cases.push_back(c);
    }
    {
        // 16-bit channels keep their high byte.
        PngCase c{"rgb_16bit", {}, {}, false};
        c.fixture.colorType = PNG_COLOR_TYPE_RGB;
        c.fixture.bitDepth = 16;
        // Each sample is two bytes, high byte first. The low byte 0xEE tells dropping it from
        // rounding: 0x10EE must give 0x10, where scaling to the nearest 8-bit value would give
        // 0x11.
        for (int i = 0; i < 12; ++i) {
            c.fixture.rows.push_back(uint8_t(0x10 * i));
            c.fixture.rows.push_back(0xEE);
        }
        c.expected = {0xFF001020, 0xFF304050, 0xFF607080, 0xFF90A0B0};
        cases.push_back(c);
    }
    {
        PngCase c{"grey_alpha_16bit", {}, {}, true};
        c.fixture.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        c.fixture.bitDepth = 16;
        // Grey and alpha lose their low byte alike: 0x1234 with 0xABCD becomes 0xAB121212, and
        // alpha 0x0001 becomes 0, not the smallest visible step.
        c.fixture.rows = {0x12, 0x34, 0xAB, 0xCD, 0x56, 0x78, 0x00, 0x01,
                          0x9A, 0xBC, 0xFF, 0xFF, 0xDE, 0xF0, 0x7F, 0x00};
        c.expected = {0xAB121212, 0x00565656, 0xFF9A9A9A, 0x7FDEDEDE};
        cases.push_back(c);
    }
    return cases;
}

class PngColourTest : public testing::TestWithParam<PngCase> {};

TEST_P(PngColourTest, DecodesToEnginePixels) {
    // Declared before d, so d frees its pixels while the files object still exists.
    CodecFiles files;
    const PngCase& c = GetParam();
    const Bytes png = test::MakePng(c.fixture);
    ASSERT_FALSE(png.empty());
    PngDecoded d;
    LoadPng(files.Add("images/case.png", png), d);
    // Stops here on failure, because the loop below would read through a null pixel pointer.
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 2u);
    EXPECT_EQ(d.height, 2u);
    EXPECT_EQ(d.hasAlpha, c.hasAlpha);
    // Loaded rows follow each other without padding, so one index runs over the whole image: pixel
    // 2 is the start of the second row.
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(d.pixels[i], c.expected[i]) << "pixel " << i << std::hex << " got 0x" << d.pixels[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Png, PngColourTest, testing::ValuesIn(ColourCases()),
                         [](const testing::TestParamInfo<PngCase>& info) {
                             return std::string(info.param.label);
                         });

// Pins the byte order that the 32-bit comparisons above cannot show: 0x44112233 must lie in memory
// as 33 22 11 44, which holds on a little-endian machine.
TEST(PngCodecTest, MemoryLayoutIsBlueGreenRedAlpha) {
    CodecFiles files;
    test::PngFixture fixture;
    fixture.width = 1;
    fixture.height = 1;
    fixture.rows = {0x11, 0x22, 0x33, 0x44};  // red, green, blue, alpha
    PngDecoded d;
    LoadPng(files.Add("one.png", test::MakePng(fixture)), d);
    ASSERT_TRUE(d.ok);
    const auto* bytes = reinterpret_cast<const uint8_t*>(d.pixels);
    EXPECT_EQ(bytes[0], 0x33);
    EXPECT_EQ(bytes[1], 0x22);
    EXPECT_EQ(bytes[2], 0x11);
    EXPECT_EQ(bytes[3], 0x44);
}

// --- broken and hostile files ---------------------------------------------------

Bytes GoodRgba(uint32_t w, uint32_t h) {
    test::PngFixture fixture;
    fixture.width = w;
    fixture.height = h;
    // i * 37 alone repeats after 256 bytes, which is exactly one row of a 64-pixel-wide image. The
    // shifted term adds 2 for each 256 bytes, so byte 256 is 2 where byte 0 is 0 and the rows
    // differ.
    for (uint32_t i = 0; i < w * h * 4; ++i) fixture.rows.push_back(uint8_t(i * 37 + (i >> 7)));
    return test::MakePng(fixture);
}

struct BadPng {
    const char* label;
    // A function rather than ready bytes, so the broken file is built when its test runs.
    std::function<Bytes()> make;
    // Text the log must contain. Where it is just the loader's name, the case pins that a line was
    // logged but not its wording.
    const char* logged;
};

// Test names show the label, not the bytes.
void PrintTo(const BadPng& c, std::ostream* os) {
    *os << c.label;
}

std::vector<BadPng> BadPngCases() {
    return {
        {"bad_signature",
         [] {
             Bytes b = GoodRgba(4, 4);
             // Changes the P in the PNG signature and leaves the rest of the file intact.
             b[1] = 'Q';
             return b;
         },
         "not a PNG file"},
        {"empty", [] { return Bytes(); }, "not a PNG file"},
        {"truncated",
         [] {
             Bytes b = GoodRgba(64, 64);
             // The header survives and the image data stops partway, so the reader runs out of
             // bytes while decoding.
             b.resize(b.size() / 2);
             return b;
         },
         "Read Error"},
        {"header_only", [] { return test::PngHeaderOnly(4, 4); }, "LoadPngImage"},
        {"huge_ihdr", [] { return test::PngHeaderOnly(100000, 100000); }, "LoadPngImage"},
        {"just_over_cap", [] { return test::PngHeaderOnly(16385, 1); }, "LoadPngImage"},
        {"bad_crc_in_ihdr",
         [] {
             Bytes b = GoodRgba(4, 4);
             // Byte 20 is the top byte of the height, after 8 bytes of signature, 4 of length, 4
             // of type and 4 of width. The chunk's stored CRC still belongs to the old data.
             b[20] ^= 0x01;  // inside IHDR's data
             return b;
         },
         "LoadPngImage"},
    };
}

class PngBadFileTest : public testing::TestWithParam<BadPng> {};

// Calls the loader directly, not through PngDecoded: the outputs start with wrong values, and if
// the pixel pointer were not reset, that destructor would try to free the address of a local
// variable.
TEST_P(PngBadFileTest, FailsWithNoPixelsAndALogLine) {
    CodecFiles files;
    const std::string name = files.Add("bad.png", GetParam().make());
    uint32_t sentinel = 0;
    uint32_t* pixels = &sentinel;  // the loader must reset every output
    uint32_t width = 7, height = 7;
    bool alpha = true;
    EXPECT_FALSE(LoadPngImage(str(name.c_str()), pixels, width, height, alpha));
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    EXPECT_FALSE(alpha);
    EXPECT_NE(files.Log().find(GetParam().logged), std::string::npos) << files.Log();
    EXPECT_NE(files.Log().find("[bad.png]"), std::string::npos) << files.Log();
}

INSTANTIATE_TEST_SUITE_P(Png, PngBadFileTest, testing::ValuesIn(BadPngCases()),
                         [](const testing::TestParamInfo<BadPng>& info) {
                             return std::string(info.param.label);
                         });

TEST(PngCodecTest, HugeHeaderIsRefusedBeforeAllocating) {
    CodecFiles files;
    PngDecoded d;
    LoadPng(files.Add("huge.png", test::PngHeaderOnly(100000, 100000)), d);
    EXPECT_FALSE(d.ok);
    // Refused while the header is read, before the pixel block exists.
    EXPECT_NE(files.Log().find("LoadPngImage: Invalid IHDR data [huge.png]"), std::string::npos)
        << files.Log();
    // At 4 bytes a pixel the block would need 40,000,000,000 bytes, so this message would mean
    // that the loader had gone on to ask for it.
    EXPECT_EQ(files.Log().find("out of memory"), std::string::npos) << files.Log();
}

// What a load may allocate before it knows the data is there: far less than
// the header promises. A header-only file within every side limit, and a
// chunk whose stated length is huge.
TEST(PngCodecTest, OversizedHeadersAndChunksAreRefusedBeforeLargeAllocations) {
    // One MiB. The pixels of a 4096 x 4096 image take 64 MiB, so allocating them up front breaks
    // the limit.
    constexpr size_t kCap = 1u << 20;
    const auto hugeChunk = [](const char* type) {
        Bytes b = test::PngHeaderOnly(1, 1);
        // A well-formed chunk with 16 bytes of data is made first and its length overwritten
        // afterwards. A PNG chunk's CRC covers the type and data but not the length, so it needs
        // no update.
        Bytes chunk = test::PngChunk(type, Bytes(16, 'x'));
        test::PutBe32(chunk, 0, 0x7FFFFFF0u);  // the stated length, far past the file
        b.insert(b.end(), chunk.begin(), chunk.end());
        return b;
    };
    // A header, an IDAT of a few bytes and the end: 61 bytes.
    const auto headerOnly = [](uint32_t w, uint32_t h) {
        // Signature and IHDR take 33 bytes, the IDAT 12 + 4 and the IEND 12, which gives the 61
        // that the first case expects in the log.
        Bytes b = test::PngHeaderOnly(w, h);
        for (const Bytes& chunk :
             {test::PngChunk("IDAT", Bytes{0x78, 0x9C, 0x03, 0x00}), test::PngChunk("IEND", {})})
            b.insert(b.end(), chunk.begin(), chunk.end());
        return b;
    };
    const struct {
        const char* label;
        Bytes bytes;
        const char* logged;
    } cases[] = {
        {"4096x4096 header, no data", headerOnly(4096, 4096), "4096x4096 is more than 61 bytes can hold"},
        {"16384x16384 header, no data", headerOnly(16384, 16384), "refused image size 16384x16384"},
        {"huge iCCP", hugeChunk("iCCP"), "LoadPngImage"},
        {"huge zTXt", hugeChunk("zTXt"), "LoadPngImage"},
        {"huge private chunk", hugeChunk("prVt"), "LoadPngImage"},
        {"huge IDAT", hugeChunk("IDAT"), "LoadPngImage"},
    };
    for (const auto& c : cases) {
        CodecFiles files;
        PngDecoded d;
        // The result is dropped: the call clears the record of earlier loads, so the reading below
        // covers this load alone.
        TakeLargestDecodeAllocation();
        LoadPng(files.Add("big.png", c.bytes), d);
        EXPECT_FALSE(d.ok) << c.label;
        EXPECT_LT(TakeLargestDecodeAllocation(), kCap) << c.label;
        EXPECT_NE(files.Log().find(c.logged), std::string::npos) << c.label << "\n" << files.Log();
    }
}

// A caller's smaller side limit refuses from the header, before decoding.
TEST(PngCodecTest, CallersSideLimitIsCheckedBeforeDecoding) {
    CodecFiles files;
    // 300 pixels is over the limit of 256 passed below, while the height of 2 is well under it.
    const std::string name = files.Add("wide.png", GoodRgba(300, 2));
    PngDecoded d;
    d.name = name;
    TakeLargestDecodeAllocation();
    d.ok = LoadPngImage(str(name.c_str()), d.pixels, d.width, d.height, d.hasAlpha, 256);
    EXPECT_FALSE(d.ok);
    // Less than the 2400 bytes that the decoded pixels would take, so the pixel block was not
    // allocated.
    EXPECT_LT(TakeLargestDecodeAllocation(), size_t(300 * 2 * 4));
    EXPECT_NE(files.Log().find("LoadPngImage: refused image size 300x2 [wide.png]"), std::string::npos)
        << files.Log();
    // The same file loads under the default limit, so the refusal came from the argument and not
    // from the file. Reusing d is fine here because the refused load left it without pixels.
    LoadPng(name, d);
    EXPECT_TRUE(d.ok);
}

TEST(PngCodecTest, MissingFileFails) {
    CodecFiles files;
    PngDecoded d;
    LoadPng("user:nothing-here.png", d);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.pixels, nullptr);
}

// Each load keeps its own recovery point: loads of good and broken files on
// two threads at once never take each other's error path.
TEST(PngCodecTest, ConcurrentLoadsKeepTheirOwnErrors) {
    CodecFiles files;
    const std::string good = files.Add("good.png", GoodRgba(32, 32));
    Bytes cut = GoodRgba(32, 32);
    // The closing IEND chunk takes 12 bytes, so the cut also reaches into what stands before it
    // and the load must fail.
    cut.resize(cut.size() - 40);
    const std::string broken = files.Add("cut.png", cut);
    // Counts wrong outcomes instead of asserting in the thread. Each thread has its own counter,
    // so the counters need no lock.
    auto worker = [&](bool wantGood, int* failures) {
        for (int i = 0; i < 200; ++i) {
            PngDecoded d;
            LoadPng(wantGood ? good : broken, d);
            // A good load must also bring its width and pixels, which catches a success that
            // carries the other thread's state.
            if (d.ok != wantGood || (wantGood && (d.width != 32 || !d.pixels))) ++*failures;
        }
    };
    int goodFailures = 0, badFailures = 0;
    std::thread a(worker, true, &goodFailures);
    std::thread b(worker, false, &badFailures);
    // Both joins must come before the counters are read; until then the threads may still be
    // writing them.
    a.join();
    b.join();
    EXPECT_EQ(goodFailures, 0);
    EXPECT_EQ(badFailures, 0);
}

// --- saving ----------------------------------------------------------------------

std::vector<uint32_t> Pattern(uint32_t w, uint32_t h, uint32_t pitchPixels) {
    // Pixels between w and pitchPixels keep this filler, so a save that ignores the pitch writes
    // it into the picture and the comparison fails.
    std::vector<uint32_t> p(size_t(pitchPixels) * h, 0xDEADBEEF);
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // Unsigned arithmetic wraps at 32 bits, which gives the same noise in each run. Alpha
            // varies along with the colours.
            seed = seed * 1103515245u + 12345u;
            p[y * pitchPixels + x] = seed;
        }
    }
    return p;
}

TEST(PngCodecTest, SaveThenLoadGivesTheSamePixels) {
    CodecFiles files;
    const uint32_t w = 37, h = 11, pitch = 40;  // rows padded past the width
    const std::vector<uint32_t> src = Pattern(w, h, pitch);
    // The pitch is in bytes: 40 pixels make 160, of which a row uses 148.
    ASSERT_TRUE(SavePngImage("user:shots/out.png", 0.5f, w, h, pitch * 4, src.data()));

    // The file is 8-bit RGBA whatever the source.
    const Bytes file = test::ReadAll(files.Folder() + "/shots/out.png");
    // The signature and the IHDR chunk take 33 bytes, so the two header bytes read below exist.
    // They follow the width at 16 and the height at 20.
    ASSERT_GT(file.size(), 33u);
    EXPECT_EQ(file[24], 8);  // bit depth
    EXPECT_EQ(file[25], 6);  // colour type RGBA

    PngDecoded d;
    LoadPng("user:shots/out.png", d);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.width, w);
    ASSERT_EQ(d.height, h);
    EXPECT_TRUE(d.hasAlpha);
    for (uint32_t y = 0; y < h; ++y) {
        // The loaded image is packed while the source is padded: the first pixel of row 1 is
        // d.pixels[37] but src[40].
        for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(d.pixels[y * w + x], src[y * pitch + x]) << x << "," << y;
    }
}

TEST(PngCodecTest, SaveFailures) {
    CodecFiles files;
    const std::vector<uint32_t> src = Pattern(256, 256, 256);
    // A folder that cannot be made: its parent is a file.
    { std::ofstream(files.Folder() + "/plain.txt") << "x"; }
    EXPECT_FALSE(SavePngImage("user:plain.txt/out.png", 0, 256, 256, 1024, src.data()));
    EXPECT_NE(files.Log().find("SavePngImage: cannot create [user:plain.txt/out.png]"), std::string::npos);
    // A device that takes no bytes: the short write fails the save.
    EXPECT_FALSE(SavePngImage("::/dev/full", 0, 256, 256, 1024, src.data()));
    EXPECT_NE(files.Log().find("SavePngImage: Write Error [::/dev/full]"), std::string::npos) << files.Log();
    // Arguments that describe no image.
    EXPECT_FALSE(SavePngImage("user:a.png", 0, 0, 4, 16, src.data()));
    // Four pixels need 16 bytes a row, so a pitch of 12 would make rows overlap.
    EXPECT_FALSE(SavePngImage("user:a.png", 0, 4, 4, 12, src.data()));
    EXPECT_FALSE(SavePngImage("user:a.png", 0, 4, 4, 16, nullptr));
}

}  // namespace
}  // namespace VO50
