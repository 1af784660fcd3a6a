// Sampling keys, blending animation instances into bone poses, and the
// animations the builder cuts or refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/TAssetManager.h"
#include "core/foundation/TZvLinkList.h"
#include "core/model3d/P3dMessages.h"
#include "core/model3d/TSkeletalAnimation.h"
#include "core/model3d/TSkeleton.h"
#include "p3d/skeletalanimation.pb.h"
#include "tests/core/foundation/support/FakeAssets.h"

namespace VO50 {
namespace {

using test::AssetLogCapture;

using TChannel = TSkeletalAnimation::TChannel;

// Keys with translation x = 10 * i, scale 1 + i and the identity rotation.
TChannel Keys(const char* bone, int n) {
    TChannel c;
    c.bone = bone;
    for (int i = 0; i < n; ++i) {
        c.rotations.push_back(TVec4(0, 0, 0, 1));
        c.translations.push_back(TVec3(10.0f * float(i), 0, 0));
        c.scales.push_back(TVec3(1.0f + float(i), 1, 1));
    }
    return c;
}

struct SampleCase {
    const char* label;
    float time;
    float x;  // translation x: 10 per key
};

void PrintTo(const SampleCase& c, std::ostream* os) {
    *os << c.label;
}

class Sampling : public ::testing::TestWithParam<SampleCase> {};

TEST_P(Sampling, FourKeysOverTwoSeconds) {
    const TSkeletalAnimation walk("walk", {Keys("hip", 4)}, 2.0f);
    EXPECT_FLOAT_EQ(walk.GetKeyRate(), 2.0f);
    TVec4 q;
    TVec3 t, s;
    ASSERT_TRUE(walk.Sample("hip", GetParam().time, q, t, s));
    EXPECT_NEAR(t.x, GetParam().x, 1e-4f);
    EXPECT_NEAR(s.x, 1.0f + GetParam().x / 10.0f, 1e-5f);
    EXPECT_NEAR(q.w, 1.0f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Table, Sampling,
                         ::testing::Values(SampleCase{"BeforeTheStartIsKeyZero", -1.0f, 0.0f},
                                           SampleCase{"OnKeyOne", 0.5f, 10.0f},
                                           SampleCase{"HalfwayBetweenKeysOneAndTwo", 0.75f, 15.0f},
                                           SampleCase{"PastTheLastKeyHoldsIt", 1.6f, 30.0f},
                                           SampleCase{"PastTheLengthHoldsTheLastKey", 5.0f, 30.0f}),
                         [](const ::testing::TestParamInfo<SampleCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(SkeletalAnimation, TheRateComesFromTheFirstChannelWithAKeyRun) {
    const TSkeletalAnimation a("a", {Keys("one", 1), Keys("two", 2), Keys("eight", 8)}, 2.0f);
    EXPECT_FLOAT_EQ(a.GetKeyRate(), 1.0f);
    TVec4 q;
    TVec3 t(-5, -5, -5), s;
    // One key holds at every time.
    ASSERT_TRUE(a.Sample("one", 1.3f, q, t, s));
    EXPECT_EQ(t.x, 0.0f);
    // The eight-key channel is read at the rate of the first: 1.5 s is key 1.5.
    ASSERT_TRUE(a.Sample("eight", 1.5f, q, t, s));
    EXPECT_NEAR(t.x, 15.0f, 1e-4f);
    // No channel, or one without keys: false, outputs untouched.
    t = TVec3(-5, -5, -5);
    EXPECT_FALSE(a.Sample("none", 1.0f, q, t, s));
    EXPECT_FALSE(a.Sample("ONE", 1.0f, q, t, s));
    const TSkeletalAnimation empty("e", {Keys("hip", 0)}, 1.0f);
    EXPECT_FALSE(empty.Sample("hip", 0.0f, q, t, s));
    EXPECT_EQ(t.x, -5.0f);
    // Shorter translation and scale lists are read only as far as they go.
    TChannel ragged = Keys("hip", 4);
    ragged.translations.resize(2);
    const TSkeletalAnimation cut("c", {ragged}, 2.0f);
    ASSERT_TRUE(cut.Sample("hip", 1.9f, q, t, s));
    EXPECT_EQ(t.x, 10.0f);
}

TEST(SkeletalAnimation, SlerpTakesTheShorterArc) {
    const TVec4 r = QuatSlerp(TVec4(0, 0, 0, 1), TVec4(0, 0, 0, -1), 0.5f);
    EXPECT_NEAR(r.w, 1.0f, 1e-6f);
    const float h = std::sqrt(0.5f);
    const TVec4 quarter = QuatSlerp(TVec4(0, 0, 0, 1), TVec4(0, 0, 1, 0), 0.5f);
    EXPECT_NEAR(quarter.z, h, 1e-5f);
    EXPECT_NEAR(quarter.w, h, 1e-5f);
    const TVec4 back = QuatSlerp(TVec4(0, 0, 0, 1), TVec4(0, 0, -h, -h), 1.0f);
    EXPECT_NEAR(back.z, h, 1e-5f);
    EXPECT_NEAR(back.w, h, 1e-5f);
}

// ------------------------------------------------------------ blending

class TestInstance : public T3dAnimationInstance {
public:
    TestInstance(std::shared_ptr<TAnimation> a, float w, float t)
        : animation(std::move(a)), weight(w), time(t) {}
    void Update() override { ++updates; }
    float GetTime() const override { return time; }
    std::shared_ptr<TAnimation> GetAnimation() const override { return animation; }
    float GetWeight() const override { return weight; }

    std::shared_ptr<TAnimation> animation;
    float weight, time;
    int updates = 0;
};

// An animation that is no 3D animation.
class FlatAnimation : public TAnimation {
public:
    FlatAnimation() : TAnimation("flat") {}
    float GetDuration() const override { return 1.0f; }
};

std::shared_ptr<TSkeletalAnimation> Pose(const TVec4& q, const TVec3& t) {
    TChannel c;
    c.bone = "n";
    c.rotations = {q};
    c.translations = {t};
    c.scales = {TVec3(1, 1, 1)};
    return std::make_shared<TSkeletalAnimation>("pose", std::vector<TChannel>{c}, 1.0f);
}

class Blending : public ::testing::Test {
protected:
    void Add(std::shared_ptr<TAnimation> a, float w) {
        auto instance = std::make_shared<TestInstance>(std::move(a), w, 0.0f);
        instances.PushBack(instance);
        made.push_back(instance);
    }
    TSkeleton skeleton{"S", {TBone("root", "r", -1, TMat4()), TBone("b", "n", 0, TMat4())}};
    TZvLinkList<std::shared_ptr<T3dAnimationInstance>> instances;
    std::vector<std::shared_ptr<TestInstance>> made;
};

TEST_F(Blending, WeightsAverageTranslationsAndSkipWhatCannotTakePart) {
    Add(Pose(TVec4(0, 0, 0, 1), TVec3(0, 0, 0)), 1.0f);
    Add(Pose(TVec4(0, 0, 0, 1), TVec3(4, 0, 0)), 3.0f);
    Add(Pose(TVec4(0, 0, 0, 1), TVec3(100, 0, 0)), 0.0f);
    Add(std::make_shared<FlatAnimation>(), 1.0f);
    Add(nullptr, 1.0f);
    skeleton.ApplyAnimations(instances);
    const TBone& bone = skeleton.GetBones()[1];
    ASSERT_TRUE(bone.IsPoseSet());
    EXPECT_FLOAT_EQ(bone.GetTranslation().x, 3.0f);
    EXPECT_FLOAT_EQ(bone.GetScale().x, 1.0f);
    // A bone that no animation moves keeps its rest pose.
    EXPECT_FALSE(skeleton.GetBones()[0].IsPoseSet());
    // Updated once each, only with an animation and a weight.
    EXPECT_EQ(made[0]->updates, 1);
    EXPECT_EQ(made[2]->updates, 0);
    EXPECT_EQ(made[3]->updates, 1);
    EXPECT_EQ(made[4]->updates, 0);

    // Without instances every bone goes back to rest.
    instances.Clear();
    skeleton.ApplyAnimations(instances);
    EXPECT_FALSE(skeleton.GetBones()[1].IsPoseSet());
}

TEST_F(Blending, QAndMinusQPoseAlike) {
    const float h = std::sqrt(0.5f);
    Add(Pose(TVec4(0, 0, h, h), TVec3(1, 0, 0)), 1.0f);
    skeleton.ApplyAnimations(instances);
    skeleton.UpdateWorldMatrices();
    const TMat4 withQ = *skeleton.GetBones()[1].GetWorldMatrix();

    made[0]->animation = Pose(TVec4(0, 0, -h, -h), TVec3(1, 0, 0));
    skeleton.ApplyAnimations(instances);
    skeleton.UpdateWorldMatrices();
    const TMat4 withMinusQ = *skeleton.GetBones()[1].GetWorldMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(withQ.m[r][c], withMinusQ.m[r][c], 1e-6f) << r << "," << c;
    EXPECT_NEAR(withQ.m[1][0], -1.0f, 1e-6f);  // a quarter turn about z

    // Blended together with equal weights they cancel: no rotation at all.
    Add(Pose(TVec4(0, 0, h, h), TVec3(1, 0, 0)), 1.0f);
    skeleton.ApplyAnimations(instances);
    EXPECT_EQ(skeleton.GetBones()[1].GetRotation(), TVec4(0, 0, 0, 0));
    skeleton.UpdateWorldMatrices();
    EXPECT_EQ(skeleton.GetBones()[1].GetWorldMatrix()->m[0][0], 1.0f);
}

// ------------------------------------------------------------ the builder

VxProtoBuf::SkeletalAnimation Message(float length, int rotations, int translations, int scales) {
    VxProtoBuf::SkeletalAnimation m;
    m.set_name("walk");
    m.set_length(length);
    VxProtoBuf::SkeletalAnimation_AnimationChannel* c = m.add_channels();
    c->set_bone("hip");
    for (int i = 0; i < rotations; ++i) Vec4ToMessage(TVec4(0, 0, 0, 1), c->add_rotations()->mutable_value());
    for (int i = 0; i < translations; ++i) Vec3ToMessage(TVec3(float(i + 1), 0, 0), c->add_translations());
    for (int i = 0; i < scales; ++i) Vec3ToMessage(TVec3(1, 1, 1), c->add_scales());
    return m;
}

TEST(AnimationFromMessage, BuildsRegistersAndWritesBack) {
    TAssetManager manager;
    const std::shared_ptr<TSkeletalAnimation> walk = AnimationFromMessage("models/hero", Message(2, 3, 4, 3));
    ASSERT_TRUE(walk);
    EXPECT_EQ(walk->GetState(), TAsset::kLoaded);
    EXPECT_EQ(manager.FindAsset("models/hero<walk>"), std::static_pointer_cast<TAsset>(walk));
    const TChannel& c = walk->GetChannels()[0];
    ASSERT_EQ(c.translations.size(), 4u);
    EXPECT_EQ(c.translations[2].x, 3.0f);
    EXPECT_EQ(c.translations[3].x, 0.0f);  // the extra one is kept as zeros

    VxProtoBuf::SkeletalAnimation written;
    walk->ToMessage(&written);
    EXPECT_EQ(written.length(), 2.0f);
    ASSERT_EQ(written.channels_size(), 1);
    EXPECT_EQ(written.channels(0).rotations_size(), 3);
    EXPECT_EQ(written.channels(0).translations_size(), 3);
    // No channels at all is an animation all the same.
    VxProtoBuf::SkeletalAnimation bare;
    bare.set_name("bare");
    EXPECT_TRUE(AnimationFromMessage("models/hero", bare));
}

TEST(AnimationFromMessage, CutsShortChannelsAndRefusesALengthOfZero) {
    AssetLogCapture log;
    TAssetManager manager;
    const std::shared_ptr<TSkeletalAnimation> cut = AnimationFromMessage("m", Message(2, 4, 2, 3));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->GetChannels()[0].rotations.size(), 2u);
    EXPECT_TRUE(
        log.Contains("TSkeletalAnimation : Animation walk, channel hip: 4 rotation keys but 2 translations "
                     "and 3 scales; cut to 2 "
                     "keys"));
    TVec4 q;
    TVec3 t, s;
    EXPECT_TRUE(cut->Sample("hip", 1.99f, q, t, s));
    EXPECT_EQ(t.x, 2.0f);

    EXPECT_FALSE(AnimationFromMessage("m", Message(0, 2, 2, 2)));
    EXPECT_TRUE(
        log.Contains("TSkeletalAnimation : Animation walk refused: its keys run over a length of 0 seconds"));
    // One key needs no length.
    EXPECT_TRUE(AnimationFromMessage("m", Message(0, 1, 1, 1)));
}

}  // namespace
}  // namespace VO50
