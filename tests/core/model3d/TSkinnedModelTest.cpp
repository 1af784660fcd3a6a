// Skinned models drawn through the renderer: the world matrix around bone
// attachments on the null device, and the scene that tools/p3dmake writes
// loaded, skinned, animated and drawn on the OpenGL device, pixels read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/model3d/TContainerFile.h"
#include "core/model3d/TModelImpl.h"
#include "core/model3d/TModelInstance.h"
#include "core/model3d/TSkeletalAnimation.h"
#include "core/model3d/TSkeleton.h"
#include "core/model3d/TSkinMesh.h"
#include "tests/core/model3d/support/SceneFiles.h"
#include "tests/core/render/support/RendererGlTestSupport.h"
#include "tests/core/render/support/RendererTestSupport.h"

namespace VO50 {
namespace {

using test::SceneFiles;

// A mesh that notes the world matrix it is drawn with.
class WorldProbe : public TMesh {
public:
    explicit WorldProbe(const char* name) : TMesh(name) { SetState(kLoaded); }
    void Draw() override { worlds.push_back(TRenderer::Instance()->GetWorldMatrix()); }
    const uint16_t* GetIndices() const override { return nullptr; }
    int GetIndexCount() const override { return 0; }
    TVertex* GetVertices() override { return nullptr; }
    TLitVertex* GetLitVertices() override { return nullptr; }
    int GetVertexCount() const override { return 0; }
    std::vector<TMat4> worlds;
};

class SkinnedDraw : public test::RendererFixture {};

TEST_F(SkinnedDraw, AttachedMeshesDrawThroughTheirBoneAndTheWorldMatrixIsPutBack) {
    TMat4 up;  // column-vector convention: one unit up
    up.m[1][3] = 1.0f;
    auto skeleton = std::make_shared<TSkeleton>("S", std::vector<TBone>{TBone("root", "r", -1, up)});
    auto attached = std::make_shared<WorldProbe>("attached");
    auto stray = std::make_shared<WorldProbe>("stray");
    auto plain = std::make_shared<WorldProbe>("plain");
    TZvLinkList<TModel::TModelMeshData> entries;
    for (const auto& [mesh, bone] :
         {std::pair{attached, "r"}, std::pair{stray, "nobody"}, std::pair{plain, ""}}) {
        TModel::TModelMeshData entry(mesh);
        entry.attachment = bone;
        entries.PushBack(entry);
    }
    TSkinnedModel model("m", skeleton, entries, TMat4());
    TSkinnedModel unskinned("u", nullptr, entries, TMat4());

    TMat4 before;
    before.m[3][0] = 5.0f;
    r->SetWorldMatrix(before);
    TMat4 transform;
    transform.m[3][2] = 2.0f;
    TZvLinkList<std::shared_ptr<T3dAnimationInstance>> none;
    model.Draw(entries, none, transform);
    unskinned.Draw(entries, none, transform);

    // The bone's lift, then the model's transform.
    ASSERT_EQ(attached->worlds.size(), 2u);
    EXPECT_EQ(attached->worlds[0].Row(3), TVec4(0, 1, 2, 1));
    EXPECT_EQ(stray->worlds[0].Row(3), TVec4(0, 0, 2, 1));
    EXPECT_EQ(plain->worlds[0].Row(3), TVec4(0, 0, 2, 1));
    // Without a skeleton attachments are not followed.
    EXPECT_EQ(attached->worlds[1].Row(3), TVec4(0, 0, 2, 1));
    EXPECT_EQ(r->GetWorldMatrix().Row(3), TVec4(5, 0, 0, 1));
}

// ------------------------------------------------------------ on the GL device

constexpr uint32_t kW = 64, kH = 48;
constexpr uint32_t kRed = 0xFFFF0000u, kBlack = 0xFF000000u;

class Playing : public T3dAnimationInstance {
public:
    explicit Playing(std::shared_ptr<TAnimation> a) : animation(std::move(a)) {}
    void Update() override {}
    float GetTime() const override { return time; }
    std::shared_ptr<TAnimation> GetAnimation() const override { return animation; }
    float GetWeight() const override { return 1.0f; }
    std::shared_ptr<TAnimation> animation;
    float time = 0.0f;
};

class WormGl : public test::RendererGlFixtureWith<TestRenderServices> {
protected:
    WormGl() : RendererGlFixtureWith(kW, kH) {}

    void SetUp() override {
        scene.Add("models/worm.p3d", SceneFiles::WormBytes());
        RendererGlFixtureWith::SetUp();
    }

    std::vector<uint32_t> Frame(TModelInstance& worm) {
        EXPECT_TRUE(r->BeginDraw());
        EXPECT_EQ(device->Clear(gpu::ClearFlag::Target, kBlack, 1.0f, 0), gpu::Result::Ok);
        EXPECT_TRUE(r->Begin3d());
        worm.Draw();
        r->End3d();
        r->EndDraw();
        std::vector<uint32_t> px;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(device->ReadBackBuffer(px, w, h), gpu::Result::Ok);
        return px;
    }
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y) {
        return px.at(size_t(y) * kW + size_t(x)) & 0xFFFFFFu;
    }
    // The screen pixel of a point in the view (identity view and projection).
    static std::pair<int, int> Pixel(float x, float y) {
        return {int((x + 1.0f) * 0.5f * kW), int((1.0f - y) * 0.5f * kH)};
    }

    SceneFiles scene;
};

TEST_F(WormGl, LoadsSkinsAndBendsOverAFewFrames) {
    const std::shared_ptr<TModelInstance> worm = TModelInstance::Create("models/worm.p3d<Worm>", true);
    ASSERT_TRUE(worm);
    const std::shared_ptr<TContainerFile> file = TContainerFile::Get("models/worm.p3d", true);
    auto sway = std::make_shared<Playing>(file->FindAnimation("sway"));
    ASSERT_TRUE(sway->animation);
    worm->GetAnimations().PushBack(sway);
    auto skin = std::static_pointer_cast<TSkinMesh>(file->FindMesh("WormSkin"));
    ASSERT_TRUE(skin);

    // Upright at first: red from x -0.1 to 0.1 (columns 29 to 34), the rest black.
    const std::vector<uint32_t> straight = Frame(*worm);
    for (int y : {8, 24, 40}) {
        for (int x = 29; x <= 34; ++x) EXPECT_EQ(At(straight, x, y), kRed & 0xFFFFFFu) << x << "," << y;
        EXPECT_EQ(At(straight, 26, y), 0u) << y;
        EXPECT_EQ(At(straight, 37, y), 0u) << y;
    }

    // Bent: the last segment is where the skinned vertices put it, and the
    // upright top is empty.
    for (float time : {0.5f, 1.0f}) {
        sway->time = time;
        const std::vector<uint32_t> bent = Frame(*worm);
        const TLitVertex* v = skin->GetLitVertices();
        const int n = skin->GetVertexCount();
        ASSERT_GE(n, 4);
        const float cx = (v[n - 1].x + v[n - 2].x + v[n - 3].x + v[n - 4].x) / 4;
        const float cy = (v[n - 1].y + v[n - 2].y + v[n - 3].y + v[n - 4].y) / 4;
        const auto [px, py] = Pixel(cx, cy);
        ASSERT_TRUE(px >= 0 && px < int(kW) && py >= 0 && py < int(kH)) << px << "," << py;
        EXPECT_EQ(At(bent, px, py), kRed & 0xFFFFFFu) << "t " << time << " at " << px << "," << py;
        EXPECT_GT(std::abs(px - 32), 3) << "t " << time;
        EXPECT_EQ(At(bent, 32, 6), 0u) << "t " << time;
        EXPECT_EQ(At(straight, px, py), 0u) << "t " << time;
    }

    // Poses are rewritten on every draw: back at the start, the same picture.
    sway->time = 0.0f;
    EXPECT_EQ(Frame(*worm), straight);
    // Without the animation the worm stands at rest, upright.
    worm->GetAnimations().Clear();
    EXPECT_EQ(Frame(*worm), straight);
}

}  // namespace
}  // namespace VO50
