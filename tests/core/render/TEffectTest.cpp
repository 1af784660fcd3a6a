// Effects: change-only setters, dirty tracking along a chain, clones, 3D
// defaults, and what Apply hands the back end.
#include <gtest/gtest.h>

#include <functional>

#include "core/render/TEffect.h"
#include "core/render/TRenderer.h"
#include "core/render/TRendererImpl.h"

using namespace VO50;

namespace {

// Sets states on effect objects and checks what the objects report afterwards. A setter raises a
// dirty flag when its value really changes; PeekDirty reads the flag of one effect, while IsDirty
// searches along the next links and clears the first raised flag it meets. Most setters share one
// table of lambda pairs, each run on a fresh effect. The other tests look at single rules, ending
// with the values that Apply copies into the renderer's pending block.
struct SetterCase {
    const char* name;
    std::function<void(TBasicEffect&)> same;     // sets the value the field already has
    std::function<void(TBasicEffect&)> changed;  // sets another value
};

class EffectSetters : public ::testing::TestWithParam<SetterCase> {};

// The order matters: same runs on a fresh effect, while the flag is still down. After changed,
// PeekDirty leaves the flag up, so the first IsDirty still finds it and lowers it, and the second
// finds nothing.
TEST_P(EffectSetters, MarkDirtyOnlyWhenTheValueChanges) {
    TBasicEffect e;
    GetParam().same(e);
    EXPECT_FALSE(e.PeekDirty());
    GetParam().changed(e);
    EXPECT_TRUE(e.PeekDirty());
    EXPECT_TRUE(e.IsDirty());
    // In the Next row this search also reaches the newly linked TEffect, which therefore has to
    // start out clean.
    EXPECT_FALSE(e.IsDirty());
}

// The first lambda of a row repeats the constructor's default, for example cull mode 1, so a
// changed default in TBasicEffect needs a changed row here.
const SetterCase kSetters[] = {
    {"BlendMode", [](TBasicEffect& e) { e.SetBlendMode(0); }, [](TBasicEffect& e) { e.SetBlendMode(2); }},
    {"CullMode", [](TBasicEffect& e) { e.SetCullMode(1); }, [](TBasicEffect& e) { e.SetCullMode(3); }},
    {"ZTest", [](TBasicEffect& e) { e.SetZTest(false); }, [](TBasicEffect& e) { e.SetZTest(true); }},
    {"ZWrite", [](TBasicEffect& e) { e.SetZWrite(false); }, [](TBasicEffect& e) { e.SetZWrite(true); }},
    {"ColorWrite", [](TBasicEffect& e) { e.SetColorWrite(true); },
     [](TBasicEffect& e) { e.SetColorWrite(false); }},
    {"AlphaWrite", [](TBasicEffect& e) { e.SetAlphaWrite(true); },
     [](TBasicEffect& e) { e.SetAlphaWrite(false); }},
    {"Filter", [](TBasicEffect& e) { e.SetFilter(1); }, [](TBasicEffect& e) { e.SetFilter(0); }},
    {"WrapU", [](TBasicEffect& e) { e.SetWrapU(0); }, [](TBasicEffect& e) { e.SetWrapU(1); }},
    {"WrapV", [](TBasicEffect& e) { e.SetWrapV(0); }, [](TBasicEffect& e) { e.SetWrapV(2); }},
    {"Next", [](TBasicEffect& e) { e.SetNext(nullptr); },
     [](TBasicEffect& e) { e.SetNext(std::make_shared<TEffect>()); }},
};

INSTANTIATE_TEST_SUITE_P(Table, EffectSetters, ::testing::ValuesIn(kSetters),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Effect, BlendModesOneAndFiveTurnTheAlphaTestOff) {
    const int expected[8] = {1, 0, 1, 1, 1, 0, 1, 1};  // modes 0..6 and -1
    const int modes[8] = {0, 1, 2, 3, 4, 5, 6, -1};
    for (int i = 0; i < 8; ++i) {
        TEffect e;
        // Mode 1 leaves the alpha reference at 0, so an expected 1 can only come from the second
        // call. For modes[1] the second call sets the same mode again and the 0 stays.
        e.SetBlendMode(1);  // from a mode without the test
        e.SetBlendMode(modes[i]);
        EXPECT_EQ(e.GetAlphaRef(), expected[i]) << modes[i];
    }
}

// Code that waits for the dirty flag will not notice a new texture, because SetTexture stores the
// pointer without raising it.
TEST(Effect, TheTextureIsNotAChange) {
    TBasicEffect e;
    e.SetTexture(TNullTexture::Get());
    EXPECT_FALSE(e.PeekDirty());
    EXPECT_EQ(e.GetTexture(), TNullTexture::Get());
}

TEST(Effect, IsDirtyClearsOnlyTheFirstDirtyEffectOfTheChain) {
    auto a = std::make_shared<TEffect>();
    auto b = std::make_shared<TEffect>();
    a->SetNext(b);
    EXPECT_TRUE(a->IsDirty());  // SetNext marked a
    EXPECT_FALSE(a->IsDirty());
    b->SetZTest(true);
    EXPECT_TRUE(a->IsDirty());  // clean first, dirty second
    EXPECT_FALSE(b->PeekDirty());
    a->SetZTest(true);
    // b has held true since the call above, so false is the value that counts as a change. Now
    // both flags are up, and the next IsDirty lowers that of a and stops; a caller who wants the
    // whole chain clean must repeat the call until it returns false.
    b->SetZTest(false);
    EXPECT_TRUE(a->IsDirty());
    EXPECT_FALSE(a->PeekDirty());
    EXPECT_TRUE(b->PeekDirty());
    EXPECT_TRUE(a->IsDirty());
    EXPECT_FALSE(a->IsDirty());
}

// Clone copies the pointer to the next effect, not the effect behind it, so both chains run
// through the same b. Unlinking b from the original later replaces only the original's own
// pointer.
TEST(Effect, ACloneSharesChainAndTextureButNotLaterChanges) {
    auto a = std::make_shared<T2dEffect>();
    auto b = std::make_shared<TEffect>();
    a->SetNext(b);
    a->SetTexture(TNullTexture::Get());
    a->SetBlendMode(4);
    std::shared_ptr<TEffect> copy = a->Clone();
    EXPECT_STREQ(copy->GetClassName(), "T2dEffect");
    EXPECT_EQ(copy->GetNext(), b);
    EXPECT_EQ(copy->GetTexture(), TNullTexture::Get());
    EXPECT_EQ(copy->GetBlendMode(), 4);
    EXPECT_TRUE(copy->PeekDirty());
    a->SetNext(nullptr);
    EXPECT_EQ(copy->GetNext(), b);
}

// Set3dDefaults moves cull mode from 1 to 3 and turns both depth states on, yet the flag stays
// down, unlike after the single setters.
TEST(Effect, ThreeDimensionalDefaultsDoNotMarkDirty) {
    TBasicEffect e;
    e.Set3dDefaults();
    EXPECT_EQ(e.GetWrapU(), 1);
    EXPECT_EQ(e.GetWrapV(), 1);
    EXPECT_EQ(e.GetCullMode(), 3);
    EXPECT_TRUE(e.GetZTest());
    EXPECT_TRUE(e.GetZWrite());
    EXPECT_FALSE(e.PeekDirty());
}

TEST(Effect, ClassIdentityWalksUpTheBases) {
    T2dEffect two;
    TBasicEffect basic;
    EXPECT_TRUE(two.IsKindOf(TEffect::TypeId()));
    EXPECT_TRUE(two.IsKindOf(TBasicEffect::TypeId()));
    EXPECT_TRUE(two.IsClass(T2dEffect::TypeId()));
    EXPECT_FALSE(basic.IsKindOf(T2dEffect::TypeId()));
    EXPECT_STREQ(basic.GetClassName(), "TBasicEffect");
    EXPECT_STREQ(TEffect().GetClassName(), "TEffect");
}

// Booleans arrive as 0 or 1, and -1 is passed on as it is instead of being replaced by a default.
// Alpha write and depth write are not set here, so their 1 and 0 are the constructor's values; the
// alpha reference of 0 follows from blend mode 5.
TEST(Effect, ApplyHandsEveryStateToThePendingBlock) {
    TRendererImpl impl;
    TRendererData data;
    TBasicEffect e;
    e.SetBlendMode(5);
    e.SetColorWrite(false);
    e.SetCullMode(-1);
    e.SetZTest(true);
    e.SetFilter(-1);
    e.SetWrapU(2);
    e.SetWrapV(-1);
    EXPECT_TRUE(e.Apply(impl, data));
    const TRenderStateBlock& p = impl.GetPendingBlock();
    EXPECT_EQ(p.blendMode, 5);
    EXPECT_EQ(p.colorWrite, 0);
    EXPECT_EQ(p.alphaWrite, 1);
    EXPECT_EQ(p.alphaRef, 0);
    EXPECT_EQ(p.cullMode, -1);
    EXPECT_EQ(p.depthTest, 1);
    EXPECT_EQ(p.depthWrite, 0);
    EXPECT_EQ(p.filter, -1);
    // The second index separates the two directions: 0 holds U and 1 holds V.
    EXPECT_EQ(p.addressing[0][0], 2);
    EXPECT_EQ(p.addressing[0][1], -1);
}

}  // namespace
