/*
 * Tests JPEG loading and saving against images computed on the spot. Smooth gives the expected
 * colour of a pixel, test::MakeJpeg or SmoothPixels turns it into a file or a source image, and
 * MaxError holds the decoded pixels against the same formula. Several bad inputs are good files
 * that were cut short or had their header patched, and their tests check the log text as well as
 * the result. CodecFiles supplies the folder and the log a test reads, so it is created before the
 * first load or save. The quality test compares quantisation tables instead of pixels.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>

#include "core/render/DecodedPixels.h"
#include "core/render/ImageCodecs.h"
#include "tests/core/render/support/CodecTestSupport.h"

namespace VO50 {
namespace {

using test::Bytes;
using test::CodecFiles;
using test::PixelByte;

// Owns the decoded block and hands it back on scope exit, also when an ASSERT leaves the test
// early. Pass it by reference: a copy would hand the same block to FreeDecodedPixels twice.
struct JpegDecoded {
    bool ok = false;
    uint32_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    ~JpegDecoded() { FreeDecodedPixels(pixels, "x.jpg"); }
};

// Leaves the side limit at its default; the oversize test calls LoadJpegImage itself to set one.
void LoadJpeg(const std::string& name, JpegDecoded& d) {
    d.ok = LoadJpegImage(str(name.c_str()), d.pixels, d.width, d.height);
}

// Smooth colours, which JPEG keeps within a few levels.
uint8_t Smooth(uint32_t x, uint32_t y, int c) {
    // The result wraps in a byte from x = 108 (40 + 216 = 256 becomes 0), and green wraps from y =
    // 101. Images compared with this formula must stay below that, or the sharp edge would break
    // the tolerance.
    if (c == 0) return uint8_t(40 + x * 2);
    if (c == 1) return uint8_t(200 - y * 2);
    return uint8_t(90 + (x + y) / 2);
}

// Returns the largest difference of any colour byte, leaving alpha to AllOpaque. A grey file was
// encoded from channel 0 alone, so all three decoded bytes are held against that channel. An image
// of size 0 gives 0, so callers check the size separately.
int MaxError(const JpegDecoded& d, const std::function<uint8_t(uint32_t, uint32_t, int)>& want, bool grey) {
    int worst = 0;
    for (uint32_t y = 0; y < d.height; ++y) {
        for (uint32_t x = 0; x < d.width; ++x) {
            const size_t i = size_t(y) * d.width + x;
            for (int c = 0; c < 3; ++c) {
                const int got = PixelByte(d.pixels, i, 2 - c);  // red is byte 2
                worst = std::max(worst, std::abs(got - int(want(x, y, grey ? 0 : c))));
            }
        }
    }
    return worst;
}

bool AllOpaque(const JpegDecoded& d) {
    // Widened before multiplying, so the pixel count is not computed in 32 bits.
    for (size_t i = 0; i < size_t(d.width) * d.height; ++i) {
        if (PixelByte(d.pixels, i, 3) != 255) return false;
    }
    return true;
}

struct GoodJpeg {
    const char* label;
    int components;
    bool progressive;
};

// Test names show the label, not the bytes.
void PrintTo(const GoodJpeg& c, std::ostream* os) {
    *os << c.label;
}

class JpegDecodeTest : public testing::TestWithParam<GoodJpeg> {};

TEST_P(JpegDecodeTest, DecodesWithinToleranceAndOpaque) {
    CodecFiles files;
    const GoodJpeg& c = GetParam();
    JpegDecoded d;
    LoadJpeg(files.Add("photo.jpg", test::MakeJpeg(48, 40, c.components, Smooth, 95, c.progressive)), d);
    // Stops here on failure, since the checks below read through d.pixels.
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 48u);
    EXPECT_EQ(d.height, 40u);
    EXPECT_LE(MaxError(d, Smooth, c.components == 1), 6);
    EXPECT_TRUE(AllOpaque(d));
    if (c.components == 1) {
        // Grey must be spread evenly over the three colour bytes; the tolerance check alone would
        // let them differ by a few levels. ASSERT ends the test at the first bad pixel instead of
        // reporting up to 1920 of them.
        for (size_t i = 0; i < size_t(d.width) * d.height; ++i) {
            ASSERT_EQ(PixelByte(d.pixels, i, 0), PixelByte(d.pixels, i, 1));
            ASSERT_EQ(PixelByte(d.pixels, i, 1), PixelByte(d.pixels, i, 2));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Jpeg, JpegDecodeTest,
                         testing::Values(GoodJpeg{"colour", 3, false}, GoodJpeg{"grey", 1, false},
                                         GoodJpeg{"progressive", 3, true}),
                         [](const testing::TestParamInfo<GoodJpeg>& info) {
                             // The label becomes part of the test name, so it must be unique in
                             // the suite and use only letters, digits and underscores.
                             return std::string(info.param.label);
                         });

// A file cut off mid-scan gets an end-of-image marker and still loads; the
// library's warning goes to the log.
TEST(JpegCodecTest, TruncatedFileLoadsWithTheWarningLogged) {
    CodecFiles files;
    Bytes jpeg = test::MakeJpeg(64, 64, 3, Smooth);
    // Two thirds of the file keeps the headers and the start of the scan data, so there is
    // something to decode before the data runs out.
    jpeg.resize(jpeg.size() * 2 / 3);
    JpegDecoded d;
    LoadJpeg(files.Add("cut.jpg", jpeg), d);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 64u);
    EXPECT_EQ(d.height, 64u);
    EXPECT_TRUE(AllOpaque(d));
    // The top rows arrived and decode as usual.
    EXPECT_NEAR(PixelByte(d.pixels, 0, 2), Smooth(0, 0, 0), 6);
    EXPECT_NE(files.Log().find("Premature end of JPEG file"), std::string::npos) << files.Log();
}

struct BadJpeg {
    const char* label;
    // A function rather than the bytes, so the file is built inside the test and not while the
    // cases are being listed.
    std::function<Bytes()> make;
    const char* logged;
};

// Test names show the label, not the bytes.
void PrintTo(const BadJpeg& c, std::ostream* os) {
    *os << c.label;
}

// Patches the size in the frame header of a 16x16 file and leaves its scan data alone, so a header
// can claim any size at almost no cost. The fields are big-endian: width 16385 is 0x4001 and is
// stored as 0x40, 0x01.
Bytes WithSofSize(uint16_t width, uint16_t height) {
    Bytes b = test::MakeJpeg(16, 16, 3, Smooth);
    const size_t sof = test::FindMarker(b, 0xC0);
    // length (2), precision (1), height (2), width (2)
    b[sof + 3] = uint8_t(height >> 8);
    b[sof + 4] = uint8_t(height);
    b[sof + 5] = uint8_t(width >> 8);
    b[sof + 6] = uint8_t(width);
    return b;
}

// Each case pairs an input with text its failure must log. The size 65500x65500 is still within
// libjpeg's own dimension limit, so the refusal has to come from LoadJpegImage.
std::vector<BadJpeg> BadJpegCases() {
    return {
        {"empty", [] { return Bytes(); }, "Empty input file"},
        {"not_jpeg", [] { return Bytes(100, 0x42); }, "Not a JPEG file"},
        {"huge_sof", [] { return WithSofSize(65500, 65500); },
         "LoadJpegImage: refused image size 65500x65500"},
        {"just_over_cap", [] { return WithSofSize(16385, 8); }, "LoadJpegImage: refused image size 16385x8"},
        {"zero_height", [] { return WithSofSize(16, 0); }, "LoadJpegImage"},
        {"header_cut",
         [] {
             Bytes b = test::MakeJpeg(16, 16, 3, Smooth);
             b.resize(40);  // inside the tables, before any scan
             return b;
         },
         "Premature end of JPEG file"},
    };
}

// A file far smaller than its header's image (data that stops early) is
// refused from the header, before the pixel block is allocated; so is a
// size past the caller's side limit.
TEST(JpegCodecTest, OversizedHeadersAreRefusedBeforeAllocating) {
    // The cases reach different limits. 4096x4096 is refused for its file size, with a message of
    // its own, while 300x8 is a sound file that fails only because the caller's side is 256.
    const struct {
        const char* label;
        Bytes bytes;
        uint32_t maxSide;
        const char* logged;
    } cases[] = {
        {"4096 square in a small file", WithSofSize(4096, 4096), kMaxImageSide, "4096x4096 is more than"},
        {"16384 square", WithSofSize(16384, 16384), kMaxImageSide, "refused image size 16384x16384"},
        {"past the caller's side", test::MakeJpeg(300, 8, 3, Smooth), 256, "refused image size 300x8"},
    };
    for (const auto& c : cases) {
        CodecFiles files;
        JpegDecoded d;
        // Discards the figure left by earlier decodes, so the reading after the load belongs to
        // this case.
        TakeLargestDecodeAllocation();
        const std::string name = files.Add("big.jpg", c.bytes);
        d.ok = LoadJpegImage(str(name.c_str()), d.pixels, d.width, d.height, c.maxSide);
        EXPECT_FALSE(d.ok) << c.label;
        EXPECT_EQ(TakeLargestDecodeAllocation(), 0u) << c.label;
        EXPECT_NE(files.Log().find(c.logged), std::string::npos) << c.label << "\n" << files.Log();
    }
}

// A progressive file of one scan per coefficient and bit: valid, but past
// the scan limit, so it is refused while its scans are read.
Bytes ManyScans(int scans) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The standard handler ends the process on a library error, so the settings below must be
    // valid.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 the library allocates the output itself, and the caller must
    // release it with free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 16;
    cinfo.image_height = 16;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    std::vector<jpeg_scan_info> script;
    // The DC scan comes first, as progressive JPEG requires. Next, each of the 63 AC coefficients
    // gets a scan without its lowest bit, then a scan adding that bit, so at most 1 + 63 + 63 =
    // 127 scans are possible. Asking for 100 gives 1 + 63 + 36; the library accepts a script that
    // leaves some low bits unsent.
    script.push_back({1, {0}, 0, 0, 0, 0});
    for (int k = 1; k < 64 && int(script.size()) < scans; ++k) script.push_back({1, {0}, k, k, 0, 1});
    for (int k = 1; k < 64 && int(script.size()) < scans; ++k) script.push_back({1, {0}, k, k, 1, 0});
    // Set after jpeg_set_defaults, which clears the scan script. The library keeps this pointer,
    // so script must not grow or go away before compression ends.
    cinfo.scan_info = script.data();
    cinfo.num_scans = int(script.size());
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(16);
    while (cinfo.next_scanline < 16) {
        for (uint32_t x = 0; x < 16; ++x) row[x] = Smooth(x, cinfo.next_scanline, 0);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Copied only after jpeg_finish_compress, which flushes the last bytes and sets the final
    // buffer and size.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Checks both sides of the limit: exactly kJpegMaxScans scans still load, and 20 more are refused.
TEST(JpegCodecTest, FilesPastTheScanLimitAreRefused) {
    CodecFiles files;
    JpegDecoded within;
    LoadJpeg(files.Add("within.jpg", ManyScans(kJpegMaxScans)), within);
    EXPECT_TRUE(within.ok) << files.Log();
    JpegDecoded past;
    LoadJpeg(files.Add("past.jpg", ManyScans(kJpegMaxScans + 20)), past);
    EXPECT_FALSE(past.ok);
    EXPECT_NE(files.Log().find("LoadJpegImage: more than 100 scans, refused [past.jpg]"), std::string::npos)
        << files.Log();
}

class JpegBadFileTest : public testing::TestWithParam<BadJpeg> {};

TEST_P(JpegBadFileTest, FailsWithNoPixelsAndALogLine) {
    CodecFiles files;
    const std::string name = files.Add("bad.jpg", GetParam().make());
    // The outputs start with non-empty values, so a failing load that merely left them untouched
    // would not pass. No cleanup is needed, as the pointer must come back null.
    uint32_t sentinel = 0;
    uint32_t* pixels = &sentinel;
    uint32_t width = 7, height = 7;
    EXPECT_FALSE(LoadJpegImage(str(name.c_str()), pixels, width, height));
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    EXPECT_NE(files.Log().find(GetParam().logged), std::string::npos) << files.Log();
    EXPECT_NE(files.Log().find("LoadJpegImage: cannot decode [bad.jpg]"), std::string::npos) << files.Log();
}

INSTANTIATE_TEST_SUITE_P(Jpeg, JpegBadFileTest, testing::ValuesIn(BadJpegCases()),
                         [](const testing::TestParamInfo<BadJpeg>& info) {
                             return std::string(info.param.label);
                         });

// --- saving -------------------------------------------------------------------------

std::vector<uint32_t> SmoothPixels(uint32_t w, uint32_t h, uint32_t pitchPixels) {
    // Padding past the image width stays 0, so an encoder that ignored the pitch would pull black
    // pixels into the picture and miss the tolerance.
    std::vector<uint32_t> p(size_t(pitchPixels) * h, 0);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // Alpha is the top byte, then red, green and blue: pixel (0, 0) is 0x7F28C85A, from
            // 40, 200 and 90.
            p[y * pitchPixels + x] = 0x7F000000u | uint32_t(Smooth(x, y, 0)) << 16 |
                                     uint32_t(Smooth(x, y, 1)) << 8 | Smooth(x, y, 2);
        }
    }
    return p;
}

TEST(JpegCodecTest, SaveThenLoadWithinTolerance) {
    CodecFiles files;
    // A row uses 200 bytes of a 256-byte pitch.
    const uint32_t w = 50, h = 30, pitch = 64;
    const std::vector<uint32_t> src = SmoothPixels(w, h, pitch);
    ASSERT_TRUE(SaveJpegImage("user:out/photo.jpg", 0.95f, w, h, pitch * 4, src.data()));
    JpegDecoded d;
    LoadJpeg("user:out/photo.jpg", d);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.width, w);
    ASSERT_EQ(d.height, h);
    EXPECT_LE(MaxError(d, Smooth, false), 6);
    EXPECT_TRUE(AllOpaque(d));  // the source alpha (0x7F) is not stored
}

// The first quantisation table of a file, as the library reads it.
std::vector<int> FileLumaTable(const Bytes& file) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    // The table belongs to cinfo, so it is copied before the destroy call.
    std::vector<int> table(cinfo.quant_tbl_ptrs[0]->quantval, cinfo.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
    jpeg_destroy_decompress(&cinfo);
    return table;
}

// Gives the table libjpeg itself builds for a quality, as the reference for FileLumaTable.
std::vector<int> LibraryLumaTable(int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    std::vector<int> table(cinfo.quant_tbl_ptrs[0]->quantval, cinfo.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
    jpeg_destroy_compress(&cinfo);
    return table;
}

// Equal tables mean equal library quality, which pixels could not show exactly. 0.999 must give
// 99, so the scaled value is truncated, not rounded to 100; 0.9f lies just under 0.9 and must
// still give 90.
TEST(JpegCodecTest, QualityBecomesLibraryQuality) {
    CodecFiles files;
    const std::vector<uint32_t> src = SmoothPixels(16, 16, 16);
    const struct {
        float quality;
        int library;
    } cases[] = {{0.9f, 90}, {0.999f, 99}, {0.5f, 50}, {0.1f, 10}};
    for (const auto& c : cases) {
        ASSERT_TRUE(SaveJpegImage("user:q.jpg", c.quality, 16, 16, 64, src.data()));
        EXPECT_EQ(FileLumaTable(test::ReadAll(files.Folder() + "/q.jpg")), LibraryLumaTable(c.library))
            << "quality " << c.quality;
    }
}

TEST(JpegCodecTest, SaveFailures) {
    CodecFiles files;
    // Noise at full quality: far more bytes than any buffer on the way.
    std::vector<uint32_t> noise(256 * 256);
    uint32_t seed = 7;
    // The fixed seed gives the same noise on every run.
    for (uint32_t& p : noise) p = seed = seed * 1664525u + 1013904223u;
    { std::ofstream(files.Folder() + "/plain.txt") << "x"; }
    // The parent here is an ordinary file, so the output cannot be created beneath it.
    EXPECT_FALSE(SaveJpegImage("user:plain.txt/out.jpg", 1.0f, 256, 256, 1024, noise.data()));
    EXPECT_NE(files.Log().find("SaveJpegImage: cannot create [user:plain.txt/out.jpg]"), std::string::npos);

    // On Linux this device opens normally but fails writes as if the disk were full, so the error
    // arises during encoding.
    EXPECT_FALSE(SaveJpegImage("::/dev/full", 1.0f, 256, 256, 1024, noise.data()));
    EXPECT_NE(files.Log().find("Output file write error"), std::string::npos) << files.Log();
    EXPECT_NE(files.Log().find("SaveJpegImage: cannot encode [::/dev/full]"), std::string::npos)
        << files.Log();

    // Four pixels need 16 bytes a row, but the pitch is 8.
    EXPECT_FALSE(SaveJpegImage("user:a.jpg", 1.0f, 4, 4, 8, noise.data()));
    // The pitch fits this width, but 70000 is beyond what JPEG can hold. The noise has only 65536
    // pixels, so the refusal must come before the row is read.
    EXPECT_FALSE(SaveJpegImage("user:a.jpg", 1.0f, 70000, 1, 280000, noise.data()));
}

}  // namespace
}  // namespace VO50
