// The draw record, its composition, and the quad every texture builds from it.
#include <gtest/gtest.h>

#include "core/render/TDrawSpec.h"
#include "core/render/TTexture.h"

using namespace VO50;

namespace {

class Sized : public TTexture {
public:
    Sized(unsigned w, unsigned h) : mW(w), mH(h) {}
    bool Lock(uint32_t**, int*, int) override { return false; }
    void Unlock() override {}
    unsigned GetWidth() const override { return mW; }
    unsigned GetHeight() const override { return mH; }
    bool IsRenderTarget() const override { return false; }

private:
    unsigned mW, mH;
};

TEST(DrawSpec, ConstructionPlacesScaleAndPosition) {
    TDrawSpec one(TVec2(5, 7), 0.5f, 1.0f, 3);
    EXPECT_EQ(one.matrix.m[0][0], 1.0f);
    EXPECT_EQ(one.matrix.m[1][1], 1.0f);
    EXPECT_EQ(one.matrix.m[2][0], 5.0f);
    EXPECT_EQ(one.matrix.m[2][1], 7.0f);
    EXPECT_EQ(one.matrix.m[2][2], 1.0f);
    EXPECT_EQ(one.alpha, 0.5f);
    EXPECT_EQ(one.flags, 3u);
    EXPECT_EQ(one.blendMode, -1);
    EXPECT_EQ(one.color, TColor(1, 1, 1, 1));
    TDrawSpec two(TVec2(0, 0), 1.0f, 2.0f, 0);
    EXPECT_EQ(two.matrix.m[0][0], 2.0f);
    EXPECT_EQ(two.matrix.m[1][1], 2.0f);
    EXPECT_EQ(two.matrix.m[0][1], 0.0f);
}

TEST(DrawSpec, ComposeMultipliesAndAccumulatesMirroring) {
    TDrawSpec parent(TVec2(100, 0), 0.5f, 2.0f, kDrawMirrorX | kDrawOrigin);
    parent.blendMode = 2;
    TDrawSpec child(TVec2(10, 20), 0.5f, 1.0f, kDrawMirrorX | kDrawMirrorY | kDrawSourceRect);
    child.color = TColor(0.25f, 0.5f, 0.75f, 1);
    TDrawSpec out(TVec2(0, 0), 1, 1, 0);
    child.Compose(out, parent);
    EXPECT_EQ(out.flags, kDrawMirrorY | kDrawSourceRect);  // x mirrored twice; parent's origin bit not taken
    EXPECT_EQ(out.alpha, 0.25f);
    EXPECT_EQ(out.blendMode, 2);
    EXPECT_EQ(out.color, child.color);
    const TVec2 p = out.matrix.TransformPoint(TVec2(1, 1));  // child then parent
    EXPECT_EQ(p, TVec2(122, 42));

    child.blendMode = 4;
    child.Compose(out, parent);
    EXPECT_EQ(out.blendMode, 4);
}

struct QuadCase {
    const char* name;
    uint32_t flags;
    TVec2 origin;
    float x0, x1;  // extent of the corners in x
    float u0;      // texture start u of corner 0's side
};

TEST(DrawSpec, MirroringAboutTheOriginOrInsideTheQuad) {
    Sized t(10, 4);
    const QuadCase cases[] = {
        {"centred", 0, TVec2(0, 0), -5, 5, 0},
        {"origin", kDrawOrigin, TVec2(0, 0), 0, 10, 0},
        {"mirror about origin", kDrawMirrorX | kDrawOrigin, TVec2(0, 0), -10, 0, 0},
        {"mirror in place", kDrawMirrorX | kDrawOrigin | kDrawMirrorInQuad, TVec2(0, 0), 0, 10, 0},
    };
    for (const QuadCase& c : cases) {
        TDrawSpec spec(TVec2(0, 0), 1, 1, c.flags);
        spec.origin = c.origin;
        TVec2 corners[4], tex[2];
        t.BuildQuad(spec, corners, tex);
        float lo = corners[0].x, hi = corners[0].x;
        for (const TVec2& p : corners) {
            lo = std::min(lo, p.x);
            hi = std::max(hi, p.x);
        }
        EXPECT_EQ(lo, c.x0) << c.name;
        EXPECT_EQ(hi, c.x1) << c.name;
        if (c.flags & kDrawMirrorX) {
            EXPECT_GT(corners[0].x, corners[1].x) << c.name;  // image mirrored
        }
        EXPECT_EQ(tex[0], TVec2(0, 0)) << c.name;
        EXPECT_EQ(tex[1], TVec2(1, 1)) << c.name;
    }
}

TEST(DrawSpec, ARotatedSourceExchangesWidthAndHeight) {
    Sized page(64, 64);
    TDrawSpec spec(TVec2(0, 0), 1, 1, kDrawSourceRect | kDrawRotated | kDrawOrigin);
    spec.sourceRect[0] = 0;
    spec.sourceRect[1] = 0;
    spec.sourceRect[2] = 20;  // stored 20 wide, 30 high
    spec.sourceRect[3] = 30;
    TVec2 c[4], tex[2];
    page.BuildQuad(spec, c, tex);
    // Shown 30 wide and 20 high; corner 0 at the top right.
    EXPECT_EQ(c[0], TVec2(30, 0));
    EXPECT_EQ(c[1], TVec2(30, 20));
    EXPECT_EQ(c[2], TVec2(0, 20));
    EXPECT_EQ(c[3], TVec2(0, 0));
    EXPECT_EQ(tex[1], TVec2(20.0f / 64.0f, 30.0f / 64.0f));
}

TEST(NullTexture, DrawsNothingAndIsOnlyATexture) {
    const std::shared_ptr<TTexture>& n = GetNullTexture();
    EXPECT_EQ(n, TNullTexture::Get());
    EXPECT_EQ(n->GetWidth(), 0u);
    EXPECT_TRUE(n->IsNoRotate());
    EXPECT_FALSE(n->IsSlow());
    float r[4];
    bool rotated = true;
    EXPECT_FALSE(n->GetSourceRect(r, &rotated));
    EXPECT_STREQ(n->GetClassName(), "TNullTexture");
    EXPECT_TRUE(n->IsClass(TTexture::TypeId()));
    EXPECT_TRUE(n->IsKindOf(TAsset::TypeId()));
    EXPECT_FALSE(Sized(1, 1).IsClass(TNullTexture::TypeId()));
    EXPECT_TRUE(n->IsLoaded());
}

}  // namespace
