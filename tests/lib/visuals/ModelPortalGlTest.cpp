// A model description and a portal drawn on the offscreen GL device: the
// tiny square of the test scene lit by the description's light in its
// material's colour, moved by the 3D tween target, and a selected portal
// fading in over the scene until it is reset.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/visuals/ModelPortal.h"
#include "tests/lib/frame/WidgetGlSupport.h"
#include "tests/lib/visuals/ModelTestSupport.h"

namespace zvlib::test {
namespace {

constexpr uint32_t kPortalRed = 0xFF0000u;

// The square 2 units ahead of the camera, lit head-on by a white light.
constexpr const char* kModel = R"({ model = "models/tiny.p3d<Tiny>", translation = { 0, 0, 2 },
    material_diffuse = { 1, 0, 0, 1 }, light_orientation = { 0, 0, 1 } })";

class ModelGl : public WidgetGl {
protected:
    ModelGl() : WidgetGl(64, 48) {}
    void SetUp() override {
        WidgetGl::SetUp();
        // The text calibration's render target leaves its own viewport behind.
        world.renderer->SetViewport(VO50::TRect(0, 0, int(kW), int(kH)));
        const std::string bytes = TinySceneBytes();
        world.files.Add("models/tiny.p3d", VO50::test::Bytes(bytes.begin(), bytes.end()));
    }

    // Draws on black inside a frame with no 2D or 3D block open.
    template <typename Draw>
    std::vector<uint32_t> Render3d(Draw draw) {
        EXPECT_TRUE(world.renderer->BeginDraw());
        EXPECT_EQ(world.device->Clear(VO50::gpu::ClearFlag::Target, 0xFF000000u, 1.0f, 0),
                  VO50::gpu::Result::Ok);
        draw();
        world.renderer->EndDraw();
        return world.ReadScreen(kW, kH);
    }
    std::vector<uint32_t> Render(ModelInfo& m) {
        return Render3d([&] {
            EXPECT_TRUE(world.renderer->Begin3d());
            m.Apply();
            world.renderer->End3d();
        });
    }
    // Red channel of a pixel.
    int Red(const std::vector<uint32_t>& px, int x, int y) const { return int((At(px, x, y) >> 16) & 0xFF); }

    ModelLoaders loaders;
    LuaTables lua;
};

// With a 90 degree field of view on 64 x 48, a unit square 2 units ahead
// spans x 26..38 and y 18..30.
TEST_F(ModelGl, TheSquareIsDrawnInItsMaterialColourAndFollowsTheTweenTarget) {
    ModelInfo m(lua.Table(kModel));
    ASSERT_TRUE(m.modelInstance);
    legend = {{kPortalRed, 'R'}};
    const std::vector<uint32_t> px = Render(m);
    EXPECT_EQ(Row(px, 24, 20, 44), "......RRRRRRRRRRRR......");
    EXPECT_EQ(At(px, 32, 14), 0u);
    EXPECT_EQ(At(px, 32, 34), 0u);

    // Moved right by half a unit: six pixels at this depth.
    TM_Transform3D target(&m);
    target.SetX(0.5f);
    EXPECT_EQ(Row(Render(m), 24, 20, 44), "............RRRRRRRRRRRR");

    // Half faded: half the red over black.
    target.SetAlpha(0.5f);
    const int half = Red(Render(m), 35, 24);
    EXPECT_NEAR(half, 128, 3);

    // Back in the middle and turned edge-on, it covers nothing.
    target.SetAlpha(1.0f);
    target.SetX(0.0f);
    target.SetRotationY(1.5707964f);
    EXPECT_EQ(Row(Render(m), 24, 20, 44), "........................");
}

TEST_F(ModelGl, TheLightLightsTheSquareOnlyFromTheFront) {
    ModelInfo m(lua.Table(R"({ model = "models/tiny.p3d<Tiny>", translation = { 0, 0, 2 },
        material_diffuse = { 1, 0, 0, 1 }, light_orientation = { 0, 0, -1 } })"));
    ASSERT_TRUE(m.modelInstance);
    EXPECT_EQ(At(Render(m), 32, 24), 0u) << "lit from behind: dark";
    m.light.direction = TVec3(0, 0, 1);
    EXPECT_EQ(At(Render(m), 32, 24), kPortalRed) << "the changed light is pushed";
}

TEST_F(ModelGl, ASelectedPortalFadesInOverTheSceneUntilItIsReset) {
    const std::string states = R"(modelinfo = { states = {
        state00 = { position = { -1, 0, 2 } }, state01 = { position = { 1, 0, 2 } } } })";
    const str script(
        world.files.Add("portals/door.lua", VO50::test::Bytes(states.begin(), states.end())).c_str());
    ModelPortalController controller;
    const std::string description =
        std::string("{ model = ") + kModel + ", startalpha = 0, endalpha = 1, timeanimation = 500 }";
    controller.AddPortal(lua.Table(description), script);
    ASSERT_TRUE(controller.GetPortals().at(0)->model->modelInstance);

    auto draw = [&] { return Render3d([&] { controller.DrawCurrent(); }); };
    auto dark = [](const std::vector<uint32_t>& px) {
        for (uint32_t p : px)
            if (p & 0xFFFFFFu) return false;
        return true;
    };

    EXPECT_TRUE(dark(draw())) << "nothing selected";
    controller.Select(script);
    EXPECT_TRUE(dark(draw())) << "selected, hidden until the next update";

    controller.PlayCurrent();
    Frame(16);
    EXPECT_TRUE(dark(draw())) << "state 0: fully transparent";

    controller.PlayCurrent();
    Frame(250);
    const std::vector<uint32_t> half = draw();
    EXPECT_NEAR(Red(half, 32, 24), 128, 3) << "half way and half faded in";
    EXPECT_EQ(At(half, 32, 14), 0u);

    // Drawn into a 3D block that is open already, which stays open.
    const std::vector<uint32_t> inBlock = Render3d([&] {
        ASSERT_TRUE(world.renderer->Begin3d());
        controller.DrawCurrent();
        EXPECT_TRUE(world.renderer->IsIn3d());
        world.renderer->End3d();
    });
    EXPECT_EQ(inBlock, half);

    controller.ResetState();
    EXPECT_TRUE(dark(draw())) << "reset: nothing current";
    EXPECT_FALSE(world.renderer->IsIn3d());
}

}  // namespace
}  // namespace zvlib::test
