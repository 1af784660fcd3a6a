// The facade on the OpenGL device: fills and atlas drawing, pixels read back.
#include <gtest/gtest.h>

#include "tests/core/host/gpu/GpuTestUtil.h"
#include "tests/core/render/support/RendererGlTestSupport.h"
#include "tests/core/render/support/RendererTestSupport.h"

using namespace VO50;
using namespace VO50::test;

namespace {

constexpr uint32_t kW = 64, kH = 48;
// Keeps red, green and blue and drops the top byte, so a comparison with it says nothing about
// alpha.
constexpr uint32_t kRgb = 0x00FFFFFFu;

// The tests draw through `r`, read the result back as one flat vector of pixels, and hand that to
// Expect. Screen() serves the back buffer, Target a render target and Pixels a lockable texture.
class RendererGl : public RendererGlFixtureWith<TestRenderServices> {
protected:
    RendererGl() : RendererGlFixtureWith(kW, kH) {}

    std::vector<uint32_t> Target(TestTexture& rt) {
        return gpu::test::ReadRenderTarget(*device, *rt.Device());
    }
    // Copies the texture row by row. The pitch counts pixels, not bytes, because it is added to a
    // uint32_t pointer. If the lock gives no pointer the result is empty, and the size check in
    // Expect then reports it.
    std::vector<uint32_t> Pixels(TestTexture& t) {
        uint32_t* p = nullptr;
        int pitch = 0;
        std::vector<uint32_t> px;
        EXPECT_TRUE(t.Lock(&p, &pitch, 1));
        if (!p) return px;
        for (unsigned y = 0; y < t.GetHeight(); ++y)
            px.insert(px.end(), p + y * pitch, p + y * pitch + t.GetWidth());
        t.Unlock();
        return px;
    }
    // Pixels inside the rectangles carry their colours, the rest `outside`;
    // `mask` picks the channels compared.
    static void Expect(const std::vector<uint32_t>& px, uint32_t w, uint32_t h,
                       const std::vector<std::pair<TRect, uint32_t>>& rects, uint32_t outside, uint32_t mask,
                       const char* what) {
        // Guards the indexing below. ASSERT leaves this helper and not the test that called it, so
        // the test's later checks still run.
        ASSERT_EQ(px.size(), size_t(w) * h) << what;
        int wrong = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t want = outside;
                // The search does not stop at the first hit: where rectangles overlap, the later
                // one in the list gives the colour, as with later drawing.
                for (const auto& [rect, color] : rects)
                    if (rect.Contains(int(x), int(y))) want = color;
                // The mask is applied to both sides before the comparison. Every mismatch raises
                // `wrong`, but just the first five are printed.
                if (!Near(px[y * w + x] & mask, want & mask, 1) && wrong++ < 5)
                    ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << Hex(px[y * w + x])
                                  << ", want " << Hex(want);
            }
        EXPECT_EQ(wrong, 0) << what;
    }
};

TEST_F(RendererGl, FillOnScreenMovesWithTheViewportAndStopsAtTheVirtualScreen) {
    ASSERT_TRUE(r->BeginDraw());
    ASSERT_EQ(device->Clear(gpu::ClearFlag::Target, 0xFF000000u, 1.0f, 0), gpu::Result::Ok);
    ASSERT_TRUE(r->Begin2d());
    r->FillRect(TRect(10, 5, 20, 15), TColor(1, 0, 0, 1), nullptr);
    r->End2d();
    // A changed viewport takes effect for 2D at the next Begin2d.
    r->PushViewport(TRect(30, 20, 60, 40));
    ASSERT_TRUE(r->Begin2d());
    // Coordinates count from the viewport's corner (30,20), so this lands at (30,20)-(34,24). The
    // next fill would reach from (55,35) to (80,70) and is cut at (60,40).
    r->FillRect(TRect(0, 0, 4, 4), TColor(0, 1, 0, 1), nullptr);
    r->FillRect(TRect(25, 15, 50, 50), TColor(0, 0, 1, 1), nullptr);  // cut by the viewport
    r->FillRect(TRect(70, 0, 80, 10), TColor(1, 1, 1, 1), nullptr);   // right of the virtual screen
    // The pop comes before End2d, yet the fills above stay where the pushed viewport put them.
    r->PopViewport();
    r->End2d();
    r->EndDraw();
    Expect(Screen(), kW, kH,
           {{TRect(10, 5, 20, 15), 0xFFFF0000u},
            {TRect(30, 20, 34, 24), 0xFF00FF00u},
            {TRect(55, 35, 60, 40), 0xFF0000FFu}},
           0xFF000000u, kRgb, "screen");
}

TEST_F(RendererGl, FillIntoARenderTargetRunsAPassAndRestoresTheStacks) {
    auto rt = std::make_shared<TestTexture>(*device, TestTexture::kRenderTarget, 32, 16);
    // No frame is open here, so FillRect runs the render-target pass itself. This first fill gives
    // the new target a known black.
    r->FillRect(TRect(0, 0, 32, 16), TColor(0, 0, 0, 0), rt);
    // Half alpha does not mix with the black below: the wanted colour is full green.
    r->FillRect(TRect(3, 1, 7, 12), TColor(0, 1, 0, 0.5f), rt);
    // Colour only: the back end's fill takes its alpha from the (absent) texture stage.
    Expect(Target(*rt), 32, 16, {{TRect(3, 1, 7, 12), 0xFF00FF00u}}, 0xFF000000u, kRgb, "target");
    EXPECT_EQ(r->GetViewport(), TRect(0, 0, kW, kH));
    EXPECT_EQ(r->GetClipRect(), TRect(0, 0, kW, kH));
    EXPECT_FALSE(r->IsDrawing());
    // A count above zero would mean that one of the two fills kept the renderer's lock.
    EXPECT_EQ(r->GetData()->lock.GetLockCount(), 0);

    // Inside a frame the pass cannot begin: logged, and the stacks still pop.
    ASSERT_TRUE(r->BeginDraw());
    r->FillRect(TRect(0, 0, 4, 4), TColor(1, 1, 1, 1), rt);
    r->EndDraw();
    EXPECT_TRUE(
        log.Has("Attempt to draw to a render target texture with FillRect, and BeginRenderTarget() failed"));
    EXPECT_EQ(r->GetViewport(), TRect(0, 0, kW, kH));
    EXPECT_EQ(r->GetClipRect(), TRect(0, 0, kW, kH));
}

TEST_F(RendererGl, FillIntoATextureIsClampedToItsPixels) {
    auto t = std::make_shared<TestTexture>(*device, TestTexture::kManaged, 16, 8);
    t->Fill(0xFF000000u);
    // Cut to (0,0)-(4,3) before any pixel is written.
    r->FillRect(TRect(-5, -5, 4, 3), TColor(1, 0, 0, 1), t);
    // Cut to (12,6)-(16,8). The colour's zero alpha is written as it stands, which is why the
    // comparison below covers all four channels.
    r->FillRect(TRect(12, 6, 40, 40), TColor(0, 0, 1, 0), t);
    r->FillRect(TRect(17, 0, 20, 4), TColor(1, 1, 1, 1), t);  // beyond the right edge
    Expect(Pixels(*t), 16, 8, {{TRect(0, 0, 4, 3), 0xFFFF0000u}, {TRect(12, 6, 16, 8), 0x000000FFu}},
           0xFF000000u, 0xFFFFFFFFu, "texture");
}

TEST_F(RendererGl, RectanglesOfOneAtlasPageDrawTheirOwnPixelsInOneBatch) {
    // A 16 x 16 page: left half red, right half blue.
    auto page = std::make_shared<TestTexture>(*device, TestTexture::kManaged, 16, 16);
    {
        uint32_t* p = nullptr;
        int pitch = 0;
        ASSERT_TRUE(page->Lock(&p, &pitch, 0));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) p[y * pitch + x] = x < 8 ? 0xFFFF0000u : 0xFF0000FFu;
        page->Unlock();
    }
    // The numbers are fractions of the page: left, top, width, height. The right half starts at
    // 0.5 and is 0.5 wide, which is columns 8 to 15.
    auto left = std::make_shared<AtlasRect>(page, 0.0f, 0.0f, 0.5f, 1.0f);
    auto right = std::make_shared<AtlasRect>(page, 0.5f, 0.0f, 0.5f, 1.0f);
    ASSERT_TRUE(r->BeginDraw());
    ASSERT_EQ(device->Clear(gpu::ClearFlag::Target, 0xFF000000u, 1.0f, 0), gpu::Result::Ok);
    ASSERT_TRUE(r->Begin2d());
    r->Get2dEffect()->SetFilter(0);
    // The page's right half goes to the left of the screen and the other way round, so a draw that
    // ignored the rectangle's place in the page would show.
    r->Get2dEffect()->SetTexture(right);
    std::vector<T2dVertex> a = QuadVertices(4, 4, 12, 20);
    r->DrawVertices(kPrimTriangleFan, TVertexSet::From2dVertices(a.data(), 4));
    r->Get2dEffect()->SetTexture(left);
    std::vector<T2dVertex> b = QuadVertices(20, 4, 28, 20);
    r->DrawVertices(kPrimTriangleFan, TVertexSet::From2dVertices(b.data(), 4));
    // Two quads of four vertices are still waiting together, so the change from one rectangle to
    // the other did not flush the first. This has to be read before End2d.
    EXPECT_EQ(r->GetData()->drawCache->GetBatchedVertices(), 8);
    r->End2d();
    r->EndDraw();
    Expect(Screen(), kW, kH, {{TRect(4, 4, 12, 20), 0xFF0000FFu}, {TRect(20, 4, 28, 20), 0xFFFF0000u}},
           0xFF000000u, kRgb, "atlas");
}

}  // namespace
