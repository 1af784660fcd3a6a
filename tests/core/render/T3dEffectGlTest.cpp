// 3D effects drawn one after another through the facade on the OpenGL
// device: what one draw leaves behind must not change the next. Pixels read
// back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/render/T3dEffect.h"
#include "tests/core/host/gpu/GpuTestUtil.h"
#include "tests/core/render/support/RendererGlTestSupport.h"
#include "tests/core/render/support/RendererTestSupport.h"

using namespace VO50;
using namespace VO50::test;

namespace {

constexpr uint32_t kW = 64, kH = 48;

// A quad over the middle of the view (32 x 24 pixels) facing the viewer:
// identity matrices, its front face towards the viewer.
std::vector<TVertex> FacingQuad() {
    const float p[6][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f},
                           {-0.5f, -0.5f}, {0.5f, 0.5f},  {0.5f, -0.5f}};
    std::vector<TVertex> v(6);
    for (int i = 0; i < 6; ++i) {
        v[size_t(i)].x = p[i][0];
        v[size_t(i)].y = p[i][1];
        v[size_t(i)].z = 0.5f;
        v[size_t(i)].nz = -1.0f;
        v[size_t(i)].u = p[i][0] + 0.5f;
        v[size_t(i)].v = 0.5f - p[i][1];
    }
    return v;
}

// Half the quad wound the other way: the side a model shows from behind.
std::vector<TVertex> BackTriangle() {
    std::vector<TVertex> v = FacingQuad();
    v.resize(3);
    std::swap(v[1], v[2]);
    return v;
}

LightDesc Light(const TVec3& direction, const TColor& diffuse) {
    LightDesc l;
    l.direction = direction;
    l.diffuse = diffuse;
    return l;
}

MaterialDesc Material(const TColor& diffuse, const TColor& ambient = TColor(0, 0, 0, 1)) {
    MaterialDesc m;
    m.diffuse = diffuse;
    m.ambient = ambient;
    m.specular = TColor(0, 0, 0, 1);
    m.emissive = TColor(0, 0, 0, 1);
    return m;
}

class EffectsGl : public RendererGlFixtureWith<TestRenderServices> {
protected:
    EffectsGl() : RendererGlFixtureWith(kW, kH) {}

    // One frame: cleared to black, then each vertex list drawn with its effect.
    std::vector<uint32_t> Frame(
        const std::vector<std::pair<std::shared_ptr<TEffect>, std::vector<TVertex>>>& draws) {
        EXPECT_TRUE(r->BeginDraw());
        EXPECT_EQ(device->Clear(gpu::ClearFlag::Target | gpu::ClearFlag::ZBuffer, 0xFF000000u, 1.0f, 0),
                  gpu::Result::Ok);
        EXPECT_TRUE(r->Begin3d());
        for (const auto& [effect, vertices] : draws) {
            r->SetEffect(effect);
            r->DrawVertices(kPrimTriangleList,
                            TVertexSet::FromVertices(vertices.data(), int(vertices.size())));
        }
        r->End3d();
        r->EndDraw();
        return Screen();
    }
    static int Covered(const std::vector<uint32_t>& px) {
        int n = 0;
        for (uint32_t p : px)
            if ((p & 0xFFFFFFu) != 0) ++n;
        return n;
    }
    static uint32_t Middle(const std::vector<uint32_t>& px) { return px.at(size_t(kH / 2) * kW + kW / 2); }

    // A toon effect with its textures (white surface, ramp of ramp's rows)
    // and lights.
    std::shared_ptr<TToonShadingEffect> Toon(const std::vector<uint32_t>& ramp,
                                             const std::vector<LightDesc>& lights) {
        auto surface = std::make_shared<TestTexture>(*device, TestTexture::kManaged, 1, 1);
        surface->Fill(0xFFFFFFFFu);
        auto shades = std::make_shared<TestTexture>(*device, TestTexture::kManaged, 1, unsigned(ramp.size()));
        uint32_t* px = nullptr;
        int pitch = 0;
        EXPECT_TRUE(shades->Lock(&px, &pitch, 0));
        for (size_t i = 0; i < ramp.size() && px; ++i) px[i * size_t(pitch)] = ramp[i];
        shades->Unlock();
        textures.push_back(surface);
        textures.push_back(shades);
        auto toon = CreateToonShadingEffect();
        toon->SetTexture(surface);
        toon->SetRampTexture(shades);
        toon->SetMaterial(Material(TColor(1, 1, 1, 1)));
        for (size_t i = 0; i < lights.size(); ++i) toon->SetLight(int(i), &lights[i]);
        return toon;
    }

    std::vector<std::shared_ptr<TestTexture>> textures;
};

// Cull mode -1 culls nothing, whatever was drawn before it.
struct BeforeCase {
    const char* label;
    int cullBefore;  // cull mode of a plain effect drawn in an earlier frame; 0: none drawn
    bool toonBefore;
};

class CullNothing : public EffectsGl, public ::testing::WithParamInterface<BeforeCase> {};

TEST_P(CullNothing, DrawsATriangleSeenFromBehind) {
    // Lit by its own white ambient light alone.
    auto lit = CreateT3dEffect();
    lit->SetMaterial(Material(TColor(0, 0, 0, 1), TColor(1, 1, 1, 1)));
    lit->SetOwnAmbient(true);
    lit->SetAmbientColor(TColor(1, 1, 1, 1));

    auto culling = std::static_pointer_cast<T3dEffect>(lit->Clone());
    culling->SetCullMode(3);
    lit->SetCullMode(-1);

    if (GetParam().cullBefore != 0) {
        auto before = std::static_pointer_cast<T3dEffect>(lit->Clone());
        before->SetCullMode(GetParam().cullBefore);
        Frame({{before, FacingQuad()}});
    }
    if (GetParam().toonBefore)
        Frame({{Toon({0xFFFFFFFFu}, {Light(TVec3(0, 0, 1), TColor(1, 1, 1, 1))}), FacingQuad()}});

    // Half of the quad's 768 pixels.
    EXPECT_NEAR(Covered(Frame({{lit, BackTriangle()}})), 384, 24);
    // It is a back face: culled counter-clockwise, it is not drawn.
    EXPECT_EQ(Covered(Frame({{culling, BackTriangle()}})), 0);
}

INSTANTIATE_TEST_SUITE_P(Effects, CullNothing,
                         ::testing::Values(BeforeCase{"DrawnFirst", 0, false},
                                           BeforeCase{"AfterAToonFrame", 0, true},
                                           BeforeCase{"AfterClockwiseCulling", 2, false},
                                           BeforeCase{"AfterNoCulling", 1, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// A plain effect with one light shows the same colour whatever effect with
// more lights was drawn before it: a 0.5 red diffuse material under one
// white light facing it is 128 red.
TEST_F(EffectsGl, LightsOfAnEarlierEffectAreSwitchedOff) {
    const LightDesc facing = Light(TVec3(0, 0, 1), TColor(1, 1, 1, 1));
    auto plain = CreateT3dEffect();
    plain->SetMaterial(Material(TColor(0.5f, 0, 0, 1)));
    plain->SetLight(0, &facing);

    auto fourLights = CreateT3dEffect();
    fourLights->SetMaterial(Material(TColor(0.5f, 0, 0, 1)));
    for (int i = 0; i < T3dEffect::kLights; ++i) fourLights->SetLight(i, &facing);
    const std::shared_ptr<TEffect> toonTwoLights =
        Toon({0xFFFFFFFFu}, {facing, Light(TVec3(0, 0, 1), TColor(1, 1, 1, 1))});

    const struct {
        const char* label;
        std::shared_ptr<TEffect> before;  // null: none
        bool sameFrame;
    } cases[] = {
        {"alone", nullptr, false},
        {"after a toon frame with two lights", toonTwoLights, false},
        {"after an effect with four lights", fourLights, false},
        {"after four lights in the same frame", fourLights, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint32_t> px;
        if (c.before && c.sameFrame) {
            px = Frame({{c.before, BackTriangle()}, {plain, FacingQuad()}});
        } else {
            if (c.before) Frame({{c.before, FacingQuad()}});
            px = Frame({{plain, FacingQuad()}});
        }
        EXPECT_TRUE(Near(Middle(px) & 0xFFFFFFu, 0x800000u, 2)) << Hex(Middle(px));
    }
}

// The toon path shades with the lights that are on: after an effect with two
// lights, a toon effect with one takes its second ramp coordinate from no
// light, as when it is drawn alone. The ramp is green at its top and bottom
// rows and blue between, so a second light half facing the surface would
// turn it blue.
TEST_F(EffectsGl, TheToonPathCountsOnlyLightsThatAreOn) {
    const LightDesc facing = Light(TVec3(0, 0, 1), TColor(1, 1, 1, 1));
    const LightDesc halfFacing = Light(TVec3(0, -0.8660254f, 0.5f), TColor(1, 1, 1, 1));
    auto toon = Toon({0xFF00FF00u, 0xFF0000FFu, 0xFF0000FFu, 0xFF00FF00u}, {facing});

    const uint32_t alone = Middle(Frame({{toon, FacingQuad()}}));
    EXPECT_TRUE(Near(alone & 0xFFFFFFu, 0x00FF00u, 2)) << Hex(alone);

    auto twoLights = CreateT3dEffect();
    twoLights->SetMaterial(Material(TColor(1, 1, 1, 1)));
    twoLights->SetLight(0, &facing);
    twoLights->SetLight(1, &halfFacing);
    for (const bool sameFrame : {false, true}) {
        SCOPED_TRACE(sameFrame ? "same frame" : "frame before");
        std::vector<uint32_t> px;
        if (sameFrame) {
            px = Frame({{twoLights, BackTriangle()}, {toon, FacingQuad()}});
        } else {
            Frame({{twoLights, FacingQuad()}});
            px = Frame({{toon, FacingQuad()}});
        }
        EXPECT_TRUE(Near(Middle(px), alone, 2)) << Hex(Middle(px));
    }
}

// The toon path writes opaque colour: under the default straight blending it
// replaces what is below, under additive blending it adds to it. A red quad
// first, then a dark grey toon quad over it.
TEST_F(EffectsGl, ToonOverAnotherDrawBlendsAsItsModeSays) {
    auto red = CreateT3dEffect();
    red->SetMaterial(Material(TColor(0, 0, 0, 1), TColor(1, 1, 1, 1)));
    red->SetOwnAmbient(true);
    red->SetAmbientColor(TColor(1, 0, 0, 1));
    const struct {
        int mode;
        uint32_t expected;
    } cases[] = {{0, 0x404040u}, {2, 0xFF4040u}, {1, 0x404040u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        auto toon = Toon({0xFF404040u}, {Light(TVec3(0, 0, 1), TColor(1, 1, 1, 1))});
        toon->SetBlendMode(c.mode);
        const uint32_t px = Middle(Frame({{red, FacingQuad()}, {toon, FacingQuad()}}));
        EXPECT_TRUE(Near(px & 0xFFFFFFu, c.expected, 2)) << Hex(px);
    }
}

// An inked quad whose left half faces away: the ribbon along the fold is
// drawn in the ink colour exactly, over the shaded quad, and the quad keeps
// its own colour elsewhere.
TEST_F(EffectsGl, InkRibbonIsTheInkColour) {
    auto shade = CreateT3dEffect();
    shade->SetMaterial(Material(TColor(0, 0, 0, 1), TColor(1, 1, 1, 1)));
    shade->SetOwnAmbient(true);
    shade->SetAmbientColor(TColor(0, 0, 1, 1));
    shade->SetCullMode(1);
    auto ink = CreateInkingEffect();
    ink->SetInkColor(TColor(1.0f, 0.4f, 0.0f, 1.0f));
    ink->SetInkWidth(4.0f);
    shade->SetNext(ink);
    std::vector<TVertex> v = FacingQuad();
    for (TVertex& x : v) {
        x.nx = x.x;
        x.nz = x.x > 0 ? -1.0f : 0.5f;
    }
    const std::vector<uint32_t> px = Frame({{shade, v}});
    int inked = 0, blue = 0, other = 0;
    for (uint32_t p : px) {
        const uint32_t c = p & 0xFFFFFFu;
        if (c == 0xFF6600u)
            ++inked;
        else if (c == 0x0000FFu)
            ++blue;
        else if (c != 0)
            ++other;
    }
    // The fold runs down the quad's 24 rows, the ribbon 4 pixels across.
    EXPECT_NEAR(inked, 24 * 4, 24);
    EXPECT_GT(blue, 600);
    EXPECT_EQ(other, 0);
}

}  // namespace
