/*
 * Checks the glyph rasteriser, which turns vector paths into pixel spans with coverage counted in
 * sixteenths. Begin sets the position and target, DrawGlyph paints a path at a pen offset in
 * quarter pixels, and End finishes the run; a null target means the device's screen. Scale,
 * rotation, stroke widths and colours are state of the rasteriser and stay set until changed, so
 * tests that reuse one reset what matters. Further tests cover the glyph cache and the calibration
 * that makes a device's screen match a pixel target.
 */
#include "core/script/text/TZvMiniVecDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/foundation/Settings.h"
#include "core/script/text/FontCache.h"
#include "tests/core/script/FontTestSupport.h"

using namespace VO50;
using namespace VO50::fonttest;

namespace {

constexpr uint32_t kGlyphBlack = 0xFF000000u;
const TColor kGlyphWhite(1.0f, 1.0f, 1.0f, 1.0f);

// A path kept alive for the whole test: the cache keys on its address.
struct OwnedPath {
    explicit OwnedPath(std::vector<uint8_t> b) : bytes(std::move(b)) {}
    // Points into bytes, so the result is usable only while this object lives. The id 0 stands for
    // a path that belongs to no font.
    TGlyphPath Path() const { return TGlyphPath{bytes.data(), bytes.size(), 0}; }
    std::vector<uint8_t> bytes;
};

OwnedPath RectGlyph(double x0, double y0, double x1, double y1) {
    return OwnedPath(PathWriter().Rect(x0, y0, x1, y1).End().bytes);
}

// Coverage of a pixel drawn in opaque white over opaque black.
int CoverageOf(uint32_t pixel) {
    // White over black gives equal channels, so one is enough. Coverage c shows as 255 x 16c /
    // 256, truncated: 8 gives 127, 16 gives 255. A value that fits no step returns -1, which
    // cannot equal an expected coverage.
    const int channel = int(pixel & 0xFF);
    for (int c = 0; c <= 16; ++c)
        if (c == 0 ? channel == 0 : channel == int((255u * 16u * uint32_t(c)) / 256u)) return c;
    return -1;
}

class GlyphTest : public ::testing::Test {
protected:
    // Without a device, drawing reaches pixel targets only; tests that need a screen attach one
    // and detach it again. Colour index 1 is the fill, opaque white unless a test changes it.
    GlyphTest() : draw(nullptr) { draw.SetColor(1, kGlyphWhite, 1.0f); }
    TZvMiniVecDraw draw;
};

}  // namespace

TEST_F(GlyphTest, RampAndLevelValuesFollowTheColour) {
    draw.SetColor(1, TColor(1.0f, 0.5f, 0.25f, 1.0f), 0.5f);
    // Channels are truncated, not rounded: 0.5 x 255 = 127.5 becomes 7F and 0.25 x 255 = 63.75
    // becomes 3F.
    const uint32_t rgb = 0x00FF7F3Fu;
    const uint32_t a = 127;  // 255 x 0.5, truncated
    for (int i = 0; i < 32; ++i) {
        // Entries 0 to 15 stand for 1 to 16 sixteenths: entry 7 has k = 128 and alpha 127 x 128 /
        // 256 = 63. Entries 16 to 31 use k = 255, which gives 126, one less than the 127 of entry
        // 15.
        const uint32_t k = i < 16 ? 16u * uint32_t(i + 1) : 255u;
        EXPECT_EQ(draw.GetRampColor(3, i), rgb | (((a * k) / 256) << 24)) << "entry " << i;
    }
    EXPECT_EQ(draw.GetRampColor(3, 15), rgb | (a << 24));  // full coverage, full alpha
    // These weights are also out of 256, so even the strongest level keeps half the alpha: 127 x
    // 128 / 256 = 63.
    const uint32_t weights[4] = {17, 40, 73, 128};
    for (int level = 0; level < 4; ++level)
        EXPECT_EQ(draw.GetLevelColor(1, level), rgb | (((a * weights[level]) / 256) << 24));

    // Indices 255 and 254 are the stroke slots 0 and 1; others share slot 2.
    draw.SetColor(255, TColor(1, 0, 0, 1), 1.0f);
    draw.SetColor(254, TColor(0, 1, 0, 1), 1.0f);
    draw.SetColor(7, TColor(0, 0, 1, 1), 1.0f);
    EXPECT_EQ(draw.GetRampColor(0, 15), 0xFFFF0000u);
    EXPECT_EQ(draw.GetRampColor(1, 15), 0xFF00FF00u);
    EXPECT_EQ(draw.GetRampColor(2, 15), 0xFF0000FFu);
    // Slot 3 belongs to colour index 1, so the three settings above must leave it alone.
    EXPECT_EQ(draw.GetRampColor(3, 15), rgb | (a << 24));
}

// Coverage in sixteenths per pixel for shapes and sub-pixel phases.
TEST_F(GlyphTest, CoverageCountsQuarterSamples) {
    // A pixel has 4 x 4 samples, so a box one unit wide and four high covers 4 of 16. A Begin at
    // 8.25 shifts the shape by one sample column: a full pixel splits into 12 and 4. At 8.75 an
    // eight-unit box gives 4, 16 and 12, still 32 in total.
    const struct {
        const char* name;
        double x0, y0, x1, y1;      // font units = quarter pixels at scale 1
        float beginX;               // pixel position of Begin; its fraction is the phase
        std::vector<int> coverage;  // row 0, columns 0.. from the Begin pixel
    } cases[] = {
        {"full pixel", 0, 0, 4, 4, 8.0f, {16, 0}},
        {"quarter column", 1, 0, 2, 4, 8.0f, {4, 0}},
        {"half column", 0, 0, 2, 4, 8.0f, {8, 0}},
        {"one sub-row", 0, 0, 4, 1, 8.0f, {4, 0}},
        {"three pixels", 0, 0, 12, 4, 8.0f, {16, 16, 16, 0}},
        {"phase one quarter", 0, 0, 4, 4, 8.25f, {12, 4, 0}},
        {"phase three quarters", 0, 0, 8, 4, 8.75f, {4, 16, 12, 0}},
    };
    for (const auto& c : cases) {
        // Each case's path is freed at its end and may come back at the same
        // address; paths outside a font carry no id to tell them apart.
        draw.ClearCache();
        PixelBuffer buffer(32, 16, kGlyphBlack);
        TPixelTarget target = buffer.Target();
        const OwnedPath glyph = RectGlyph(c.x0, c.y0, c.x1, c.y1);
        draw.Begin(c.beginX, 4.0f, &target);
        draw.DrawGlyph(glyph.Path(), 0, 0);
        draw.End();
        for (size_t i = 0; i < c.coverage.size(); ++i)
            EXPECT_EQ(CoverageOf(buffer.At(8 + int(i), 4)), c.coverage[i]) << c.name << ", column " << i;
        // The pixel to the left and the row above must stay empty, which catches a shape that
        // lands one pixel early.
        EXPECT_EQ(CoverageOf(buffer.At(7, 4)), 0) << c.name;
        EXPECT_EQ(CoverageOf(buffer.At(8, 3)), 0) << c.name;
        EXPECT_TRUE(buffer.GuardsIntact()) << c.name;
    }
}

TEST_F(GlyphTest, SamePhaseReplaysAndOtherPhaseRasterisesAgain) {
    PixelBuffer buffer(64, 32, kGlyphBlack);
    TPixelTarget target = buffer.Target();
    const OwnedPath glyph(
        PathWriter().Move(0, 0).LeftColor(1).Line(20, 2).Curve(24, 14, 6, 18).Line(0, 0).End().bytes);
    draw.Begin(4.0f, 4.0f, &target);
    draw.DrawGlyph(glyph.Path(), 0, 0);
    draw.DrawGlyph(glyph.Path(), 4 * 20, 0);  // 20 pixels on, same phase
    draw.End();
    // The second glyph was replayed from the cache, as only whole pixels separate the two.
    EXPECT_EQ(draw.GetRasterisedCount(), 1u);
    int lit = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 20; ++x) {
            // A replay must match the first drawing pixel for pixel. The glyph is at most 6 pixels
            // wide, so the two copies, 20 pixels apart, do not overlap.
            EXPECT_EQ(buffer.At(4 + x, y), buffer.At(24 + x, y)) << x << "," << y;
            if (buffer.At(4 + x, y) != kGlyphBlack) ++lit;
        }
    // Guards against two blank areas passing the comparison.
    EXPECT_GT(lit, 10);

    draw.Begin(4.0f, 4.0f, &target);
    // The extra 1 is a quarter pixel. It changes which samples the outline covers, so the cached
    // spans no longer fit and the count rises to 2.
    draw.DrawGlyph(glyph.Path(), 4 * 40 + 1, 0);
    draw.End();
    EXPECT_EQ(draw.GetRasterisedCount(), 2u);
}

TEST_F(GlyphTest, ColourChangeReplaysInTheNewColour) {
    PixelBuffer buffer(32, 8, kGlyphBlack);
    TPixelTarget target = buffer.Target();
    const OwnedPath glyph = RectGlyph(0, 0, 8, 8);
    draw.SetColor(1, TColor(1, 0, 0, 1), 1.0f);
    draw.Begin(2.0f, 2.0f, &target);
    draw.DrawGlyph(glyph.Path(), 0, 0);
    // Changed between Begin and End, the colour applies from the next glyph on. The count of 1
    // below shows that cached glyphs do not depend on it.
    draw.SetColor(1, TColor(0, 1, 0, 1), 1.0f);
    draw.DrawGlyph(glyph.Path(), 4 * 10, 0);
    draw.End();
    EXPECT_EQ(draw.GetRasterisedCount(), 1u);
    EXPECT_EQ(buffer.At(2, 2), 0xFFFF0000u);
    EXPECT_EQ(buffer.At(12, 2), 0xFF00FF00u);
}

TEST_F(GlyphTest, PixelWritesBlendColourAndKeepAlpha) {
    // The background is half transparent on purpose: with an opaque one, a write that replaced the
    // target's alpha would go unnoticed.
    const uint32_t background = 0x80102030u;
    PixelBuffer buffer(8, 8, background);
    TPixelTarget target = buffer.Target();
    const OwnedPath glyph = RectGlyph(0, 0, 4, 4);
    draw.SetColor(1, TColor(1.0f, 0.8f, 0.0f, 1.0f), 0.4f);
    draw.Begin(1.0f, 1.0f, &target);
    draw.DrawGlyph(glyph.Path(), 0, 0);
    draw.End();
    // Entry 15 is full coverage, so the colour's alpha of 102 is used unreduced for the blend.
    const uint32_t src = draw.GetRampColor(3, 15);
    EXPECT_EQ(src >> 24, 102u);  // 255 x 0.4
    EXPECT_EQ(buffer.At(1, 1), Blend(background, src));
    EXPECT_EQ(buffer.At(1, 1) >> 24, 0x80u);
    EXPECT_EQ(buffer.At(0, 1), background);
}

TEST_F(GlyphTest, StrokeLiesUnderTheFill) {
    PixelBuffer buffer(16, 16, kGlyphBlack);
    TPixelTarget target = buffer.Target();
    const OwnedPath glyph = RectGlyph(8, 8, 24, 24);  // pixels 2..5
    draw.SetColor(255, TColor(1, 0, 0, 1), 1.0f);
    // Width 0 goes with colour index 255. The stroke reaches one pixel to either side of the edge,
    // so outside the fill at pixels 6 to 9 it shows at 5 and 10; its inner half is hidden, because
    // the fill is painted later.
    draw.strokeWidths[0] = 1.0f;
    draw.Begin(4.0f, 4.0f, &target);
    draw.DrawGlyph(glyph.Path(), 0, 0);
    draw.End();
    for (int y = 6; y < 10; ++y) {
        EXPECT_EQ(buffer.At(5, y), 0xFFFF0000u) << y;   // one pixel of outline on the left
        EXPECT_EQ(buffer.At(10, y), 0xFFFF0000u) << y;  // and on the right
        for (int x = 6; x < 10; ++x) EXPECT_EQ(buffer.At(x, y), 0xFFFFFFFFu) << x << "," << y;
        EXPECT_EQ(buffer.At(4, y), kGlyphBlack);
        EXPECT_EQ(buffer.At(11, y), kGlyphBlack);
    }
}

// A dot stroked with radius r: caps of 90 degree steps up to 2 pixels (a
// square on its corner), 45 up to 4 (an octagon), 30 above (a 12-gon).
TEST_F(GlyphTest, StrokeCapsRoundWithTheWidth) {
    // A line of zero length encloses no area, so only the stroke's caps produce pixels.
    const OwnedPath dot(PathWriter().Move(0, 0).Line(0, 0).End().bytes);
    const struct {
        float width;
        // Areas of the polygons with radius r: the square is 2r² = 8 for r = 2, the octagon 2√2
        // r², about 45.3 for r = 4, and the 12-gon 3r² = 192 for r = 8.
        double area;  // square pixels
    } cases[] = {{2.0f, 2 * 2 * 2}, {4.0f, 2 * 1.41421356 * 4 * 4}, {8.0f, 3 * 8 * 8}};
    draw.SetColor(255, kGlyphWhite, 1.0f);
    for (const auto& c : cases) {
        PixelBuffer buffer(32, 32, kGlyphBlack);
        TPixelTarget target = buffer.Target();
        // The same path is drawn at three widths without clearing the cache, so the stroke width
        // has to be part of what identifies a cached glyph.
        draw.strokeWidths[0] = c.width;
        draw.Begin(16.0f, 16.0f, &target);
        draw.DrawGlyph(dot.Path(), 0, 0);
        draw.End();
        int sixteenths = 0;
        // The sum is the area in sixteenths of a pixel. A pixel that matches no coverage step
        // returns -1 and is counted as 0.
        for (uint32_t p : buffer.pixels) sixteenths += std::max(CoverageOf(p), 0);
        EXPECT_NEAR(sixteenths / 16.0, c.area, c.area * 0.04) << c.width;
    }
}

TEST_F(GlyphTest, LargeRotatedStrokedTextStaysInsideItsBuffers) {
    TVectorFont font(GetBuiltinFontData(), GetBuiltinFontSize());
    const TGlyphPath at = font.GetPath(font.FindGlyph('@'));
    const struct {
        float scale, stroke0, stroke1, cos, sin;
        bool italic;
    } cases[] = {
        {3000.0f, 0.0f, 0.0f, 1.0f, 0.0f, false},
        {800.0f, 60.0f, 200.0f, 0.866f, 0.5f, true},
        {-500.0f, 9.0f, 0.0f, -1.0f, 0.0f, false},
        {1e30f, 1.0f, 0.0f, 1.0f, 0.0f, false},
    };
    for (const auto& c : cases) {
        PixelBuffer buffer(40, 30, kGlyphBlack);
        TPixelTarget target = buffer.Target();
        // At scale 1 an em of 64 units is 16 pixels, so 3000 makes it 48000 pixels on a 40 x 30
        // target, and 1e30 takes coordinates far beyond the integer range. The -500 case combines
        // mirroring with a half turn.
        draw.scaleX = draw.scaleY = c.scale;
        draw.strokeWidths[0] = c.stroke0;
        draw.strokeWidths[1] = c.stroke1;
        draw.rotationCos = c.cos;
        draw.rotationSin = c.sin;
        draw.italic = c.italic;
        draw.SetColor(255, TColor(1, 0, 0, 1), 1.0f);
        // The positions start left of and above the target and end just inside its right and
        // bottom edges, so the glyph is cut on different sides.
        for (float x : {-30.0f, 0.0f, 20.0f, 39.5f})
            for (float y : {-40.0f, 10.0f, 29.0f}) {
                draw.Begin(x, y, &target);
                draw.DrawGlyph(at, 0, 0);
            }
        // A Begin may follow another without an End between them; this one End closes all twelve.
        draw.End();
        EXPECT_TRUE(buffer.GuardsIntact()) << c.scale;
        EXPECT_LE(draw.GetCacheBytes(), draw.GetCacheLimit());
    }
}

TEST_F(GlyphTest, CacheStaysUnderItsLimitAndRefillsWithTheSamePixels) {
    TVectorFont font(GetBuiltinFontData(), GetBuiltinFontSize());
    const TGlyphPath glyph = font.GetPath(font.FindGlyph('@'));
    // Draws the reference picture into a new buffer. It sets the scale but not the rotation, which
    // the caller has to restore.
    auto drawAt = [&](float scale) {
        PixelBuffer buffer(64, 64, kGlyphBlack);
        TPixelTarget target = buffer.Target();
        draw.scaleX = draw.scaleY = scale;
        draw.Begin(2.0f, 50.0f, &target);
        draw.DrawGlyph(glyph, 0, 0);
        draw.End();
        return buffer.pixels;
    };
    for (size_t limit : {size_t(1) << 20, TZvMiniVecDraw::kDefaultCacheLimit}) {
        // Entries left from the previous limit would otherwise count against the new one.
        draw.ClearCache();
        draw.SetCacheLimit(limit);
        const auto before = drawAt(3.0f);
        size_t largest = 0;
        int drops = 0;
        size_t last = draw.GetCacheBytes();
        for (int i = 0; i < 1000; ++i) {
            // Each step has its own scale and rotation, so glyphs cannot be replayed and the cache
            // keeps filling.
            draw.scaleX = draw.scaleY = 0.5f + 0.02f * float(i);
            draw.rotationSin = std::sin(0.01f * float(i));
            draw.rotationCos = std::cos(0.01f * float(i));
            // With neither a target nor a device nothing is painted, but the glyph is still
            // rasterised and stored.
            draw.Begin(100.0f, 300.0f, nullptr);
            draw.DrawGlyph(glyph, 0, 0);
            largest = std::max(largest, draw.GetCacheBytes());
            // The size can fall only when entries are discarded, so a smaller value than last time
            // counts as a drop.
            if (draw.GetCacheBytes() < last) ++drops;
            last = draw.GetCacheBytes();
        }
        draw.rotationCos = 1.0f;
        draw.rotationSin = 0.0f;
        EXPECT_LE(largest, limit);
        // The small limit must overflow during the loop. The default may hold everything, so no
        // drop is required there.
        if (limit < TZvMiniVecDraw::kDefaultCacheLimit) {
            EXPECT_GT(drops, 0);
        }
        const uint64_t rasterised = draw.GetRasterisedCount();
        EXPECT_EQ(drawAt(3.0f), before);
        if (drops > 0) {
            // The reference glyph was discarded with the rest and has to be rasterised once more;
            // the comparison above shows that it comes back with the same pixels.
            EXPECT_EQ(draw.GetRasterisedCount(), rasterised + 1);
        }
    }
}

TEST_F(GlyphTest, ScreenSpansGoOutInBatches) {
    fonttest::SoftwareGlyphDevice device(0.5, 0.5);
    draw.SetDevice(&device);
    TVectorFont font(GetBuiltinFontData(), GetBuiltinFontSize());
    draw.scaleX = draw.scaleY = 4.0f;
    draw.Begin(4.0f, 60.0f, nullptr);
    for (char c : std::string("Wobble")) draw.DrawGlyph(font.GetPath(font.FindGlyph(uint32_t(c))), 0, 0);
    draw.End();
    // More than one call proves that the text did not fit into a single batch, so the limit below
    // is really put to use.
    EXPECT_GT(device.drawCalls, 1);
    EXPECT_LE(device.largestDraw, TZvMiniVecDraw::kBatchSize);
    // The fixture's rasteriser outlives this local device, so it must let go of it here.
    draw.SetDevice(nullptr);
}

TEST_F(GlyphTest, EndOfAPixelTargetAsksForARedraw) {
    fonttest::SoftwareGlyphDevice device(0.5, 0.5);
    draw.SetDevice(&device);
    PixelBuffer buffer(8, 8, kGlyphBlack);
    TPixelTarget target = buffer.Target();
    draw.Begin(0.0f, 0.0f, &target);
    draw.End();
    // A second End without a Begin must do nothing, hence one redraw and not two.
    draw.End();
    EXPECT_EQ(device.redraws, 1);
    draw.SetDevice(nullptr);
}

// ---------------------------------------------------------------------------
// Calibration against software devices with different sampling rules.

// Of the offsets that light exactly the test pixels, the one in the middle
// of those that work is taken; offsets whose span ends sit on the device's
// ties pass the test pixels by chance and are not.
TEST(GlyphCalibrationTest, FindsTheOffsetsThatLightExactlyTheSpanPixels) {
    // The biases shift where the device samples, and the expected values are the offsets for span
    // start, span end and row. The last case has the biases of the first; only the tie rule
    // differs, and it moves the span end from 0 to -0.25.
    const struct {
        double biasX, biasY;
        bool columnTies;
        float x1, x2, y;
    } cases[] = {
        {0.5, 0.5, false, -0.25f, 0.0f, 0.0f},
        {0.0, 0.0, false, -0.5f, -0.5f, 0.0f},
        {0.25, 0.75, false, -0.25f, -0.25f, 0.0f},
        // Span ends on the sample points light the test pixels by chance here.
        {0.5, 0.5, true, -0.25f, -0.25f, 0.0f},
    };
    TVectorFont font(GetBuiltinFontData(), GetBuiltinFontSize());
    for (const auto& c : cases) {
        SoftwareGlyphDevice device(c.biasX, c.biasY);
        device.columnTies = c.columnTies;
        // The constructor calibrates at once when it is given a device. Being declared after the
        // device, the rasteriser is also destroyed before it.
        TZvMiniVecDraw draw(&device);
        EXPECT_TRUE(draw.IsCalibrated());
        EXPECT_FLOAT_EQ(draw.spanOffsets[0], c.x1) << c.biasX;
        EXPECT_FLOAT_EQ(draw.spanOffsets[1], c.x2) << c.biasX;
        EXPECT_FLOAT_EQ(draw.spanOffsets[2], c.y) << c.biasY;
        EXPECT_TRUE(device.released);
        EXPECT_EQ(device.rootClears, 1);

        // With those offsets the screen shows what a pixel target gets.
        PixelBuffer buffer(device.screen.width, device.screen.height, kGlyphBlack, 0);
        TPixelTarget target = buffer.Target();
        draw.SetColor(1, TColor(0.9f, 0.7f, 0.2f, 1.0f), 1.0f);
        draw.SetColor(255, TColor(0.1f, 0.3f, 1.0f, 1.0f), 1.0f);
        draw.scaleX = draw.scaleY = 1.3f;
        draw.strokeWidths[0] = 1.5f;
        // The same text is drawn first to the screen and then to memory, with equal state and
        // fractional start positions.
        for (TPixelTarget* into : {static_cast<TPixelTarget*>(nullptr), &target}) {
            draw.Begin(3.5f, 70.25f, into);
            int pen = 0;
            for (char ch : std::string("Ag&?")) {
                const int index = font.FindGlyph(uint32_t(ch));
                draw.DrawGlyph(font.GetPath(index), pen, 0);
                pen += int(font.GetAdvance(index) * 1.3f * 4.0f);
            }
            draw.End();
        }
        EXPECT_EQ(device.screen.pixels, buffer.pixels) << c.biasX << "," << c.biasY;
        // Two blank pictures would also be equal, so something must have been painted.
        EXPECT_NE(buffer.pixels, PixelBuffer(buffer.width, buffer.height, kGlyphBlack, 0).pixels);
    }
}

TEST(GlyphCalibrationTest, DeviceThatDrawsNothingFallsBackToSmallBatchesAndDefaults) {
    SoftwareGlyphDevice device(0.5, 0.5);
    device.dark = true;
    TZvMiniVecDraw draw(&device);
    // Tried twice: once with long line lists, once with short ones.
    EXPECT_EQ(device.begins, 2);
    EXPECT_EQ(draw.GetBatchSize(), TZvMiniVecDraw::kSmallBatchSize);
    // No candidate can be confirmed on a dark device, so fixed fallback values are taken. They
    // differ from the 0.25 that the offsets hold when no calibration could run.
    EXPECT_FLOAT_EQ(draw.spanOffsets[0], -0.75f);
    EXPECT_FLOAT_EQ(draw.spanOffsets[1], -0.75f);
    EXPECT_FLOAT_EQ(draw.spanOffsets[2], 0.25f);

    // Calibration has already sent long line lists to the device, so the maximum is reset to
    // measure just the glyph below.
    device.largestDraw = 0;
    TVectorFont font(GetBuiltinFontData(), GetBuiltinFontSize());
    draw.SetColor(1, kGlyphWhite, 1.0f);
    draw.scaleX = draw.scaleY = 3.0f;
    draw.Begin(2.0f, 50.0f, nullptr);
    draw.DrawGlyph(font.GetPath(font.FindGlyph('@')), 0, 0);
    draw.End();
    // Without this check the limit below would also hold if nothing had been sent.
    EXPECT_GT(device.largestDraw, 0);
    EXPECT_LE(device.largestDraw, TZvMiniVecDraw::kSmallBatchSize);
}

TEST(GlyphCalibrationTest, NoTargetLeavesTheStartingOffsets) {
    SoftwareGlyphDevice device(0.5, 0.5);
    device.noTarget = true;
    TZvMiniVecDraw draw(&device);
    EXPECT_FALSE(draw.IsCalibrated());
    // Unlike on a dark device, the batch size is not reduced: with no target to draw into, nothing
    // was learned about long line lists.
    EXPECT_EQ(draw.GetBatchSize(), TZvMiniVecDraw::kBatchSize);
    for (float offset : draw.spanOffsets) EXPECT_FLOAT_EQ(offset, 0.25f);

    TZvMiniVecDraw without(nullptr);
    EXPECT_FALSE(without.IsCalibrated());
}

TEST(GlyphCalibrationTest, DebugSettingLogsThePass) {
    LogCapture log;
    // The setting must be in place before the rasteriser is constructed, because calibration runs
    // in the constructor.
    SetSetting("debugtextcalibration", "1");
    SoftwareGlyphDevice device(0.5, 0.5);
    TZvMiniVecDraw draw(&device);
    // Cleared here so that the second rasteriser below calibrates without logging, and so that
    // later tests do not inherit the setting.
    ClearSettings();
    EXPECT_TRUE(log.Has("TEXT CALIBRATION pass 1"));
    EXPECT_TRUE(log.Has("TEXT CALIBRATION SUCCESS: -0.250000 -0.250000 0.000000"));
    EXPECT_TRUE(log.Has("TEXT CALIBRATION PIXELS x1: -1.000000 x2: -1.000000 y: 0.000000: "));

    LogCapture quiet;
    TZvMiniVecDraw again(&device);
    EXPECT_FALSE(quiet.Has("TEXT CALIBRATION"));
}
