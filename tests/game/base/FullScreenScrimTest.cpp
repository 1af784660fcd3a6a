// The scrim over the whole screen: its quad, its alpha following the tween
// on its target, and the darkening it draws.

#include <gtest/gtest.h>

#include "core/render/TRenderer.h"
#include "game/base/FullScreenScrim.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TransformManager.h"
#include "tests/lib/frame/LibTestSupport.h"
#include "tests/lib/frame/WidgetGlSupport.h"

namespace velmora::test {
namespace {

using namespace VO50;
using zvlib::TM_Alpha;
using zvlib::TM_Step;
using zvlib::TransformManager;

class FullScreenScrimTest : public zvlib::test::TweenFixture {};

TEST_F(FullScreenScrimTest, TheQuadCoversTheScreenAndItsAlphaFollowsTheTween) {
    FullScreenScrim scrim(TColor32::FromRGBA(10, 20, 30, 255));
    scrim.UpdateVertices();
    const T2dVertex* v = scrim.GetVertices();
    const float corners[4][2] = {{0, 0}, {1024, 0}, {1024, 768}, {0, 768}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, corners[i][0]);
        EXPECT_EQ(v[i].y, corners[i][1]);
        // The colour is packed with alpha in the top byte, then red, green and blue: 10, 20, 30
        // are 0A, 14, 1E. The 255 given to the constructor is not used as the alpha, which comes
        // from the transform.
        EXPECT_EQ(v[i].color, 0x000A141Eu) << i;  // alpha 0 at first
    }
    const uint16_t* indices = FullScreenScrim::GetIndices();
    // Two triangles that share the diagonal from corner 0 to corner 2.
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), std::vector<uint16_t>({0, 1, 2, 0, 2, 3}));

    auto* step = new TM_Step();
    step->Add(new TM_Alpha(200, 0, 0.8f, 0.0f, 0));
    Manager().Add(scrim.GetTransform(), step);
    Frame(1);  // the step starts
    Frame(100);
    scrim.UpdateVertices();
    // Halfway through the 200 ms the alpha is about 0.4, or 102 of 255; the tolerance covers the
    // frame that started the step and rounding.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(int(v[i].color >> 24), 101, 2) << i;
    EXPECT_EQ(v[0].color & 0xFFFFFFu, 0x0A141Eu);
    // Runs well past the end of the tween, so the alpha must rest at its target, 204, and not
    // overshoot.
    Frame(200);
    scrim.UpdateVertices();
    EXPECT_EQ(v[2].color >> 24, uint32_t(0.8f * 255.0f));
}

// No frame runs between adding the tween and the reset, so the count can fall to 0 only through
// the scrim's destruction, not because the tween finished.
TEST_F(FullScreenScrimTest, DestroyingTheScrimEndsItsTweens) {
    auto scrim = std::make_unique<FullScreenScrim>();
    auto* step = new TM_Step();
    step->Add(new TM_Alpha(200, 0, 1.0f, 0.0f, 0));
    Manager().Add(scrim->GetTransform(), step);
    EXPECT_EQ(Manager().GetTargetCount(), 1u);
    scrim.reset();
    EXPECT_EQ(Manager().GetTargetCount(), 0u);
}

class FullScreenScrimGlTest : public zvlib::test::WidgetGl {
protected:
    FullScreenScrimGlTest() : WidgetGl(64, 48) {}
};

// On a white screen the scrim at alpha a leaves (1 - a) of the white, and
// at alpha 0 nothing at all.
TEST_F(FullScreenScrimGlTest, ItDarkensTheScreenByItsAlpha) {
    FullScreenScrim scrim;
    // Painted anew for each alpha; otherwise the darkening of one round would carry over into the
    // next.
    auto white = [&] { world.renderer->FillRect(TRect(0, 0, 64, 48), TColor{1, 1, 1, 1}, nullptr); };
    for (float alpha : {0.0f, 0.25f, 0.5f, 1.0f}) {
        SCOPED_TRACE(alpha);
        scrim.GetTransform()->SetAlpha(alpha);
        const std::vector<uint32_t> px = Render([&] {
            white();
            scrim.Draw();
        });
        // Rounded to the nearest level: alpha 0.25 leaves 191, 0.5 leaves 128 and 1 leaves 0.
        const int expected = int(255 * (1.0f - alpha) + 0.5f);
        // Both extreme corners and the middle, so a quad that falls short of the 64 by 48 target
        // is noticed.
        for (const auto& p : {std::pair{0, 0}, std::pair{63, 47}, std::pair{32, 24}}) {
            const uint32_t c = At(px, p.first, p.second);
            EXPECT_NEAR(int(c & 0xFF), expected, 3);
            EXPECT_NEAR(int((c >> 16) & 0xFF), expected, 3);
        }
    }
}

}  // namespace
}  // namespace velmora::test
