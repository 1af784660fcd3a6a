// The glyph rasteriser calibrated and drawing through the renderer on the
// OpenGL device; pixels read back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/foundation/Settings.h"
#include "core/script/text/FontCache.h"
#include "core/script/text/TRendererGlyphDevice.h"
#include "core/script/text/TZvMiniVecDraw.h"
#include "tests/core/script/FontTestSupport.h"
#include "tests/core/script/RendererGlSupport.h"

using namespace VO50;
using namespace VO50::test;

namespace {

class GlyphDeviceGl : public RendererGlWorld {
protected:
    GlyphDeviceGl() : RendererGlWorld(96, 32) {}
};

}  // namespace

TEST_F(GlyphDeviceGl, CalibrationFindsOffsetsThatLightExactlyTheSpanPixels) {
    SetSetting("debugtextcalibration", "1");
    TZvMiniVecDraw draw(glyphs.get());
    SetSetting("debugtextcalibration", "0");
    ASSERT_TRUE(draw.IsCalibrated());
    EXPECT_EQ(draw.GetBatchSize(), TZvMiniVecDraw::kBatchSize);
    // The pass ran on the device and read its pixels back; the offsets in
    // force are those of a try that lit exactly the two expected pixels.
    EXPECT_TRUE(log.Has("TEXT CALIBRATION pass 1"));
    const std::string success = str::Format("TEXT CALIBRATION SUCCESS: %f %f %f", draw.spanOffsets[0],
                                            draw.spanOffsets[1], draw.spanOffsets[2])
                                    .CStr();
    EXPECT_TRUE(log.Has(success)) << success;
    EXPECT_FALSE(draw.spanOffsets[0] == -0.75f && draw.spanOffsets[1] == -0.75f &&
                 draw.spanOffsets[2] == 0.25f);
    // The calibration target is released and the renderer is idle again.
    EXPECT_FALSE(r->IsDrawing());
    EXPECT_EQ(r->GetData()->lock.GetLockCount(), 0);
}

// After calibration, glyphs drawn as spans on the device light the same
// pixels, with the same coverage, as the rasteriser's own writes into
// pixels: at whole and fractional pen positions, for thin and wide spans.
TEST_F(GlyphDeviceGl, CalibratedSpansLandOnTheSamePixelsAsPixelWrites) {
    TZvMiniVecDraw draw(glyphs.get());
    ASSERT_TRUE(draw.IsCalibrated());
    TVectorFont font(GetBuiltinFontData(), GetBuiltinFontSize());
    const TGlyphPath paths[] = {font.GetPath(font.FindGlyph('@')), font.GetPath(font.FindGlyph('H')),
                                font.GetPath(font.FindGlyph('i'))};
    const float pens[][2] = {{4.0f, 24.0f}, {30.25f, 23.5f}, {60.5f, 26.75f}};
    // Font size 16, as the text layout scales it (quarter pixels per font unit).
    draw.scaleX = draw.scaleY = 0.8f * 16.0f * 4.0f / (font.GetAscent() + font.GetDescent());
    draw.SetColor(1, TColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);

    // The device: a black screen, the spans in a 2D block.
    ASSERT_TRUE(r->BeginDraw());
    r->FillRect(TRect(0, 0, int(kW), int(kH)), TColor(0.0f, 0.0f, 0.0f, 1.0f), nullptr);
    ASSERT_TRUE(r->Begin2d());
    glyphs->UseUntextured();
    for (int i = 0; i < 3; ++i) {
        draw.Begin(pens[i][0], pens[i][1], nullptr);
        draw.DrawGlyph(paths[i], 0, 0);
    }
    draw.End();
    r->End2d();
    r->EndDraw();
    const std::vector<uint32_t> screen = Screen();
    ASSERT_EQ(screen.size(), size_t(kW) * kH);

    // The same glyphs written into pixels.
    fonttest::PixelBuffer expected(int(kW), int(kH), 0xFF000000u);
    TPixelTarget target = expected.Target();
    for (int i = 0; i < 3; ++i) {
        draw.Begin(pens[i][0], pens[i][1], &target);
        draw.DrawGlyph(paths[i], 0, 0);
    }
    draw.End();

    int lit = 0;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            const uint32_t want = expected.At(int(x), int(y)) & 0x00FFFFFFu;
            const uint32_t got = screen[size_t(y) * kW + x] & 0x00FFFFFFu;
            if (want) ++lit;
            ASSERT_TRUE(Near(got, want, 2)) << x << "," << y << ": " << Hex(got) << " want " << Hex(want);
        }
    EXPECT_GT(lit, 40);
}

namespace {

// One row of the scene: glyphs drawn with one transform and one set of
// colours, as the text code sets them.
struct GlyphRow {
    const char* name;
    float size;        // font size in pixels
    float strokes[2];  // outline and bold stroke widths
    bool italic;
    float angle;  // radians
    uint32_t fill, outline, bold;
    float alpha;  // the fade's factor
};

const std::vector<GlyphRow> kRows = {
    {"plain", 16.0f, {0.0f, 0.0f}, false, 0.0f, 0xFFFFFFFFu, 0, 0, 1.0f},
    {"small coloured", 9.0f, {0.0f, 0.0f}, false, 0.0f, 0xFF20C040u, 0, 0, 1.0f},
    {"fade 200", 16.0f, {0.0f, 0.0f}, false, 0.0f, 0xFFF0D020u, 0, 0, 200.0f / 255.0f},
    {"fade 37", 16.0f, {0.0f, 0.0f}, false, 0.0f, 0xFFF0D020u, 0, 0, 37.0f / 255.0f},
    {"translucent colour", 14.0f, {0.0f, 0.0f}, false, 0.0f, 0x80FF4010u, 0, 0, 0.7f},
    {"outlined", 16.0f, {1.5f, 0.0f}, false, 0.0f, 0xFFFFFFFFu, 0xFF0000A0u, 0, 1.0f},
    {"outlined and bold", 18.0f, {2.5f, 0.6f}, false, 0.0f, 0xFFFFE0A0u, 0xFF102030u, 0xFFA02020u, 0.6f},
    {"italic large", 30.0f, {0.0f, 0.0f}, true, 0.0f, 0xFF40E0FFu, 0, 0, 1.0f},
    {"rotated", 16.0f, {0.0f, 0.0f}, false, 0.35f, 0xFFFFFFFFu, 0, 0, 0.9f},
    {"rotated outlined", 20.0f, {1.0f, 0.0f}, false, -0.6f, 0xFFFFFFFFu, 0xFF800080u, 0, 1.0f},
};

TColor ColorOf(uint32_t argb) {
    return TColor::FromColor32(TColor32(argb));
}

// A screen large enough for the scene below.
class GlyphAtlasSceneGl : public RendererGlWorld {
protected:
    GlyphAtlasSceneGl() : RendererGlWorld(256, 320) {}

    static constexpr int kFrames = 4;

    // The scene drawn kFrames times (a glyph goes into the atlas on its
    // second use in a colour, and is drawn from it once the frame that
    // changed its page is over), then read back.
    std::vector<uint32_t> DrawScene(TZvMiniVecDraw& draw, bool intoTarget, bool clipped,
                                    const std::vector<GlyphRow>& rows) {
        TVectorFont font(GetBuiltinFontData(), GetBuiltinFontSize());
        const char text[] = "@Hig,Wq";
        std::shared_ptr<ReadableTarget> target;
        if (intoTarget) target = std::make_shared<ReadableTarget>(*device, kW, kH);
        for (int frame = 0; frame < kFrames; ++frame) {
            if (intoTarget) {
                if (!r->BeginRenderTarget(target)) return {};
            } else if (!r->BeginDraw()) {
                return {};
            }
            // Stripes of opaque and translucent colours under the text.
            for (int i = 0; i < 8; ++i) {
                const uint32_t c = i % 2 ? 0xFF102040u + uint32_t(i) * 0x00181008u : 0x80C08040u;
                r->FillRect(TRect(i * int(kW) / 8, 0, (i + 1) * int(kW) / 8, int(kH)), ColorOf(c), nullptr);
            }
            if (!r->Begin2d()) return {};
            if (clipped) r->PushClipRect(TRect(23, 17, int(kW) - 41, int(kH) - 29));
            glyphs->UseUntextured();
            float y = 24.0f;
            for (const GlyphRow& row : rows) {
                const float unit = 0.8f * row.size * 4.0f / (font.GetAscent() + font.GetDescent());
                draw.strokeWidths[0] = row.strokes[0];
                draw.strokeWidths[1] = row.strokes[1];
                draw.italic = row.italic;
                draw.rotationCos = std::cos(row.angle);
                draw.rotationSin = std::sin(row.angle);
                draw.SetColor(1, ColorOf(row.fill), row.alpha);
                draw.SetColor(255, ColorOf(row.outline), row.alpha);
                draw.SetColor(254, ColorOf(row.bold), row.alpha);
                // Pens at every quarter-pixel phase; glyphs close enough to overlap.
                draw.Begin(6.25f, y + 0.5f, nullptr);
                int pen = 0;
                for (int i = 0; text[i]; ++i) {
                    const int g = font.FindGlyph(uint32_t(text[i]));
                    draw.scaleX = unit;
                    draw.scaleY = unit * font.GetHeightFactor(g);
                    draw.DrawGlyph(font.GetPath(g), pen, (i % 4) * (row.angle != 0.0f ? 3 : 0));
                    pen += int(font.GetAdvance(g) * unit * 0.8f) + i % 4;
                }
                draw.Flush();
                y += row.size * 1.1f + 6.0f;
                if (y > float(kH) - 8.0f) y = 24.0f;
            }
            if (clipped) r->PopClipRect();
            r->End2d();
            if (intoTarget)
                r->EndRenderTarget();
            else
                r->EndDraw();
        }
        if (!intoTarget) return Screen();
        uint32_t* pixels = nullptr;
        int pitch = 0;
        if (!target->Lock(&pixels, &pitch, 1)) return {};
        std::vector<uint32_t> out;
        for (uint32_t y = 0; y < kH; ++y)
            out.insert(out.end(), pixels + size_t(y) * pitch, pixels + size_t(y) * pitch + kW);
        target->Unlock();
        return out;
    }

    // Pixels that differ, with the first few named.
    static int Differences(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                           uint32_t width, std::string& where) {
        int count = 0;
        for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
            if (got[i] == want[i]) continue;
            if (++count <= 5)
                where += str::Format(" (%d,%d) %s want %s", int(i % width), int(i / width),
                                     Hex(got[i]).c_str(), Hex(want[i]).c_str())
                             .CStr();
        }
        return count;
    }

    // The scene drawn by a rasteriser that never uses the atlas.
    std::vector<uint32_t> DrawnAsLines(const std::vector<GlyphRow>& rows, bool target, bool clipped) {
        TZvMiniVecDraw lines(glyphs.get());
        lines.SetAtlasEnabled(false);
        std::vector<uint32_t> pixels = DrawScene(lines, target, clipped, rows);
        EXPECT_EQ(lines.GetAtlasQuadCount(), 0u);
        return pixels;
    }

    void ExpectSamePixels(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
        ASSERT_EQ(got.size(), want.size());
        std::string where;
        EXPECT_EQ(Differences(got, want, kW, where), 0) << where;
    }
};

}  // namespace

TEST_F(GlyphDeviceGl, AtlasIsOnlyUsedWhereTheCalibrationFoundTheSpans) {
    TZvMiniVecDraw draw(glyphs.get());
    ASSERT_TRUE(draw.IsCalibrated());
    EXPECT_TRUE(glyphs->MakeAtlasPage(0, 64));
    ASSERT_EQ(glyphs->GetAtlasPageCount(), 1);
    // Outside a 2D block, or with another blend, quads would not stand in
    // for the lines.
    EXPECT_FALSE(glyphs->CanDrawAtlas());
    ASSERT_TRUE(r->BeginDraw());
    ASSERT_TRUE(r->Begin2d());
    EXPECT_TRUE(glyphs->CanDrawAtlas());
    r->Get2dEffect()->SetBlendMode(2);
    EXPECT_FALSE(glyphs->CanDrawAtlas());
    r->Get2dEffect()->SetBlendMode(0);
    r->End2d();
    r->EndDraw();
    glyphs->ReleaseAtlas();
    EXPECT_EQ(glyphs->GetAtlasPageCount(), 0);
}

TEST_F(GlyphAtlasSceneGl, GlyphsFromTheAtlasLightTheSamePixelsAsTheirSpans) {
    const struct {
        const char* name;
        bool target, clipped;
    } cases[] = {{"screen", false, false},
                 {"screen, clipped", false, true},
                 {"render target", true, false},
                 {"render target, clipped", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> want = DrawnAsLines(kRows, c.target, c.clipped);
        TZvMiniVecDraw quads(glyphs.get());
        ASSERT_TRUE(quads.IsCalibrated());
        const std::vector<uint32_t> got = DrawScene(quads, c.target, c.clipped, kRows);
        ASSERT_EQ(want.size(), size_t(kW) * kH);
        // The last frame drew its glyphs from the atlas.
        EXPECT_GT(quads.GetAtlasQuadCount(), 60u);
        EXPECT_GT(quads.GetAtlasCellCount(), 60u);
        ExpectSamePixels(got, want);
    }
}

// Every alpha of a fade in steps, each drawn long enough to reach the atlas.
TEST_F(GlyphAtlasSceneGl, EveryAlphaOfAFadeDrawsTheSamePixels) {
    std::vector<GlyphRow> rows;
    for (int a = 1; a <= 255; a += 6)
        rows.push_back(GlyphRow{"fade",
                                12.0f,
                                {a % 4 == 1 ? 1.0f : 0.0f, 0.0f},
                                false,
                                0.0f,
                                0xFFE0F0FFu,
                                0xFF400000u,
                                0,
                                float(a) / 255.0f});
    const std::vector<uint32_t> want = DrawnAsLines(rows, false, false);
    TZvMiniVecDraw quads(glyphs.get());
    const std::vector<uint32_t> got = DrawScene(quads, false, false, rows);
    EXPECT_GT(quads.GetAtlasQuadCount(), 200u);
    ExpectSamePixels(got, want);
}

// Glyphs of many sizes fill more than one page of the atlas, and with a
// limit of pages the page used least recently is emptied and filled again;
// after the device's atlas is let go (a device loss), the next frames make a
// new one. The pixels never change.
TEST_F(GlyphAtlasSceneGl, AtlasPagesFilledEmptiedOrMadeAgainDrawTheSamePixels) {
    std::vector<GlyphRow> rows;
    for (int size = 12; size <= 96; size += 6)
        rows.push_back(GlyphRow{"size", float(size), {0.0f, 0.0f}, false, 0.0f, 0xFFFFFFFFu, 0, 0, 1.0f});
    const std::vector<uint32_t> want = DrawnAsLines(rows, false, false);

    for (int limit : {TZvMiniVecDraw::kAtlasMaxPages, 2}) {
        SCOPED_TRACE(limit);
        TZvMiniVecDraw quads(glyphs.get());
        quads.SetAtlasPageLimit(limit);
        std::vector<uint32_t> got = DrawScene(quads, false, false, rows);
        EXPECT_GT(quads.GetAtlasPageCount(), 1);
        EXPECT_LE(quads.GetAtlasPageCount(), limit);
        EXPECT_EQ(glyphs->GetAtlasPageCount(), quads.GetAtlasPageCount());
        EXPECT_EQ(quads.GetAtlasEvictions() > 0, limit == 2);
        EXPECT_GT(quads.GetAtlasQuadCount(), 0u);
        ExpectSamePixels(got, want);

        quads.ReleaseAtlas();
        EXPECT_EQ(glyphs->GetAtlasPageCount(), 0);
        EXPECT_EQ(quads.GetAtlasPageCount(), 0);
        const uint64_t before = quads.GetAtlasQuadCount();
        got = DrawScene(quads, false, false, rows);
        EXPECT_GT(glyphs->GetAtlasPageCount(), 0);
        EXPECT_GT(quads.GetAtlasQuadCount(), before);
        ExpectSamePixels(got, want);
    }
}

TEST(GlyphDeviceNoRenderer, CalibrationKeepsTheDefaults) {
    TRendererGlyphDevice glyphs;
    TZvMiniVecDraw draw(&glyphs);
    EXPECT_FALSE(draw.IsCalibrated());
    EXPECT_FLOAT_EQ(draw.spanOffsets[0], 0.25f);
}
