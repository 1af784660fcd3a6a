// Effect chains made from scene-file messages and written back.
#include <gtest/gtest.h>

#include "core/foundation/FileNames.h"
#include "core/foundation/TAssetManager.h"
#include "core/render/T3dEffect.h"
#include "p3d/effect.pb.h"
#include "tests/core/render/support/BackendTestSupport.h"

using namespace VO50;
using namespace VO50::test;

namespace {

// Checks how a protobuf effect message turns into a linked chain of effect objects and how such a
// chain is written back. The tests hand a message and a model path to CreateEffectFromMessage and
// inspect the shared_ptr it returns, which is null when no effect can be made. A table varies
// which parts a message holds; the separate tests cover default values, chain links, blend mode
// numbers, texture lookup and a round trip through serialized bytes.
struct MakeCase {
    const char* name;
    std::vector<int> parts;  // Effect fields present (1..6)
    const char* made;        // class name, or "" for none
};

class EffectFromMessage : public ::testing::TestWithParam<MakeCase> {};

// Calling a mutable_ accessor is enough to make a submessage present, so each part added here
// holds nothing but defaults. A number outside 1 to 6 matches no case and leaves the message as it
// was.
void AddPart(VxProtoBuf::Effect& m, int field) {
    switch (field) {
        case 1:
            m.mutable_abstract_effect();
            break;
        case 2:
            m.mutable_basic_effect();
            break;
        case 3:
            m.mutable_effect_2d();
            break;
        case 4:
            m.mutable_effect_3d();
            break;
        case 5:
            m.mutable_toon_shading_effect();
            break;
        case 6:
            m.mutable_inking_effect();
            break;
    }
}

TEST_P(EffectFromMessage, MostDerivedPartDecidesTheClass) {
    TestRenderServices platform;
    RenderLogCapture log;
    // The capture has to exist before the effect is created, because the log text is looked up in
    // it afterwards.
    VxProtoBuf::Effect m;
    for (int f : GetParam().parts) AddPart(m, f);
    std::shared_ptr<TEffect> e = CreateEffectFromMessage("models/a.p3d", m);
    // A null effect is compared as an empty string, so the refused and the empty message need no
    // branch of their own.
    EXPECT_EQ(e ? std::string(e->GetClassName()) : std::string(), GetParam().made);
    // The log text is expected exactly when field 2 stands alone: {2} makes this true, {2, 4} and
    // {} make it false. The check below therefore also fails if another case logs it.
    const bool basicOnly = GetParam().parts == std::vector<int>{2};
    EXPECT_EQ(log.Has("An un-subclassed TBasicEffect was found in the p3d file.  TBasicEffects cannot be "
                      "instantiated."),
              basicOnly);
}

// When several parts are present the more derived one wins, so {4, 6} gives the inking class and
// not the 3D one. Both {2} and {} give null, but {2} also logs, while {1} alone does make a plain
// TEffect.
const MakeCase kMakeCases[] = {
    {"InkingOver3d", {4, 6}, "TInkingEffect"},
    {"Toon", {1, 5}, "TToonShadingEffect"},
    {"ThreeD", {2, 4}, "T3dEffect"},
    {"TwoD", {2, 3}, "T2dEffect"},
    {"BasicAloneIsRefused", {2}, ""},
    {"AbstractOnly", {1}, "TEffect"},
    {"EmptyMakesNothing", {}, ""},
};

INSTANTIATE_TEST_SUITE_P(Parts, EffectFromMessage, ::testing::ValuesIn(kMakeCases),
                         [](const ::testing::TestParamInfo<MakeCase>& i) {
                             // GoogleTest uses this as the suffix of the test name, so names in
                             // the table must be unique and consist of letters and digits.
                             return std::string(i.param.name);
                         });

TEST(EffectMessages, AbsentFieldsTakeTheMessageDefaults) {
    VxProtoBuf::Effect m;
    // The abstract part is left out, so the blend mode checked below comes from the default
    // instance protobuf returns for an absent submessage. A missing part does not mean that the
    // constructor's values are kept.
    m.mutable_effect_3d();
    m.mutable_inking_effect();
    auto e = std::dynamic_pointer_cast<TInkingEffect>(CreateEffectFromMessage("a.p3d", m));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetBlendMode(), -1);
    EXPECT_EQ(e->GetCullMode(), -1);
    EXPECT_FALSE(e->GetColorWrite());  // the class default (true) is overwritten
    EXPECT_FALSE(e->GetZTest());
    EXPECT_EQ(e->GetFilter(), -1);
    EXPECT_EQ(e->GetWrapU(), -1);
    EXPECT_EQ(e->GetShadeMode(), -1);
    EXPECT_EQ(e->GetInkWidth(), 0.0f);
    EXPECT_EQ(e->GetInkColor(), TColor(0, 0, 0, 0));
    EXPECT_TRUE(e->GetAlphaWrite());  // not in the message: kept
}

TEST(EffectMessages, ChainKeepsItsOrderAndEndsAtARefusedLink) {
    VxProtoBuf::Effect m;
    m.mutable_effect_3d();
    // The nested message belongs to its parent, so second and third stay valid while m lives and
    // must not be deleted.
    VxProtoBuf::Effect* second = m.mutable_next();
    second->mutable_toon_shading_effect();
    VxProtoBuf::Effect* third = second->mutable_next();
    third->mutable_inking_effect();
    third->mutable_next()->mutable_basic_effect();  // refused: the chain ends at the third
    std::shared_ptr<TEffect> e = CreateEffectFromMessage("a.p3d", m);
    std::vector<std::string> names;
    // Raw pointers are enough for this walk, since e holds the head and each link keeps the next
    // effect alive.
    for (TEffect* x = e.get(); x; x = x->GetNext().get()) names.push_back(x->GetClassName());
    EXPECT_EQ(names, (std::vector<std::string>{"T3dEffect", "TToonShadingEffect", "TInkingEffect"}));
}

// A message value is the mode plus 2: value 2 reads as mode 0 and value 6 as mode 4. Value 1,
// unset, fits the same rule, as 1 - 2 is -1.
TEST(EffectMessages, BlendValues) {
    for (int value = 1; value <= 6; ++value) {
        VxProtoBuf::Effect m;
        m.mutable_abstract_effect()->set_blend_mode(static_cast<VxProtoBuf::AbstractEffect_BlendMode>(value));
        EXPECT_EQ(CreateEffectFromMessage("a.p3d", m)->GetBlendMode(), value == 1 ? -1 : value - 2) << value;
    }
    // Modes 5 and 6 have no message value: written as 1, read back as unset.
    auto e = std::make_shared<TEffect>();
    // By that offset mode 5 would need the value 7, past the 1 to 6 tried above.
    e->SetBlendMode(5);
    VxProtoBuf::Effect out;
    e->ToMessage(&out);
    EXPECT_EQ(out.abstract_effect().blend_mode(), 1);
    EXPECT_EQ(CreateEffectFromMessage("a.p3d", out)->GetBlendMode(), -1);
}

// For models/scene.p3d, wood.png resolves to models/wood.png although a bare wood.png exists too,
// so the model's folder is tried first. A texture found in neither place leaves the pointer null,
// yet the effect is still made.
TEST(EffectMessages, TextureIsLookedUpBesideTheModelThenByItself) {
    TestRenderServices platform;
    TAssetManager manager;
    const char bytes[] = "not decoded here";
    RegisterMemoryFile("models/wood.png", bytes, sizeof bytes);
    RegisterMemoryFile("wood.png", bytes, sizeof bytes);
    RegisterMemoryFile("stone.png", bytes, sizeof bytes);
    struct Case {
        const char* model;
        const char* texture;
        const char* found;
    } cases[] = {
        {"models/scene.p3d", "wood.png", "models/wood.png"},
        {"models/scene.p3d", "stone.png", "stone.png"},
        {"scene.p3d", "wood.png", "wood.png"},
        {"models/scene.p3d", "missing.png", ""},
    };
    for (const Case& c : cases) {
        VxProtoBuf::Effect m;
        // Without the 2D part the message would hold a basic part alone and be refused, leaving no
        // effect to carry the texture.
        m.mutable_effect_2d();
        m.mutable_basic_effect()->set_texture(c.texture);
        std::shared_ptr<TEffect> e = CreateEffectFromMessage(c.model, m);
        ASSERT_TRUE(e);
        std::shared_ptr<TTexture> t = e->GetTexture();
        EXPECT_EQ(t ? std::string(t->GetName().CStr()) : std::string(), c.found)
            << c.model << " " << c.texture;
    }
    // These names must match the ones registered above; a file added there has to be added here as
    // well.
    for (const char* n : {"models/wood.png", "wood.png", "stone.png"}) RegisterMemoryFile(n, nullptr, 0);
    manager.Update();
    manager.ReleaseAll();
}

TEST(EffectMessages, RoundTrip) {
    auto ink = CreateInkingEffect();
    ink->SetBlendMode(2);
    ink->SetCullMode(2);
    ink->SetColorWrite(true);
    ink->SetFilter(0);
    ink->SetWrapU(2);
    ink->SetWrapV(0);
    ink->SetShadeMode(1);
    ink->SetOwnAmbient(true);
    ink->SetAmbientColor(TColor::FromColor32(TColor32(0x80402010u)));
    MaterialDesc material;
    material.diffuse = TColor::FromColor32(TColor32(0xFF336699u));
    material.power = 7.5f;
    ink->SetMaterial(material);
    ink->SetInkWidth(2.5f);
    ink->SetInkColor(TColor::FromColor32(TColor32(0xFF102030u)));
    auto toon = CreateToonShadingEffect();
    toon->SetOwnAmbient(true);
    toon->SetMaterial(material);
    auto flat = CreateT2dEffect();
    flat->SetBlendMode(4);
    // ink already points at toon when flat is hung behind it, which works because a link shares
    // the effect instead of copying it.
    ink->SetNext(toon);
    toon->SetNext(flat);

    VxProtoBuf::Effect written;
    // Called on the head alone, yet all three effects come back below, so ToMessage follows the
    // next links itself.
    ink->ToMessage(&written);
    VxProtoBuf::Effect parsed;
    ASSERT_TRUE(parsed.ParseFromString(written.SerializeAsString()));
    std::shared_ptr<TEffect> back = CreateEffectFromMessage("a.p3d", parsed);
    auto backInk = std::dynamic_pointer_cast<TInkingEffect>(back);
    ASSERT_TRUE(backInk);
    EXPECT_EQ(backInk->GetBlendMode(), 2);
    EXPECT_EQ(backInk->GetCullMode(), 2);
    EXPECT_EQ(backInk->GetFilter(), 0);
    EXPECT_EQ(backInk->GetWrapU(), 2);
    EXPECT_EQ(backInk->GetShadeMode(), 1);
    EXPECT_EQ(backInk->GetMaterial(), material);
    EXPECT_EQ(backInk->GetInkWidth(), 2.5f);
    EXPECT_EQ(backInk->GetInkColor(), ink->GetInkColor());
    // Guards the dereferences that follow; the && stops before a null first link is used.
    ASSERT_TRUE(back->GetNext() && back->GetNext()->GetNext());
    EXPECT_STREQ(back->GetNext()->GetClassName(), "TToonShadingEffect");
    EXPECT_STREQ(back->GetNext()->GetNext()->GetClassName(), "T2dEffect");
    EXPECT_EQ(back->GetNext()->GetNext()->GetBlendMode(), 4);
    // Written again, the same bytes.
    VxProtoBuf::Effect again;
    // A field that was written but read back differently shows up in this comparison, even one
    // without a check of its own above, such as WrapV.
    back->ToMessage(&again);
    EXPECT_EQ(again.SerializeAsString(), written.SerializeAsString());
}

}  // namespace
