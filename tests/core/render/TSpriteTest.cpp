/*
 * Checks sprite trees on system-memory textures: draw order, depth limits, bounding rectangles,
 * hit tests, parent links and the frame choice of animated sprites. The textures paint nothing;
 * they note their name and the record they were given, so a test draws a tree and compares the
 * notes with what it expects. Animation bundles six such textures into one loaded animation that
 * several sprites can share. Hit tests here pass a threshold of -1, so the rectangle alone decides
 * the answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/foundation/Settings.h"
#include "core/render/TAnimatedSprite.h"
#include "core/render/TAnimatedTexture.h"
#include "tests/core/render/support/CpuTexture.h"

namespace VO50 {
namespace {

// A texture that records each record it is asked to draw.
class RecordingTexture : public test::CpuTexture {
public:
    // The log is borrowed, so it has to outlive each draw. Null is accepted for tests that need
    // just a size.
    RecordingTexture(int w, int h, std::string id, std::vector<std::string>* log)
        : CpuTexture(w, h), mId(std::move(id)), mLog(log) {}
    void Draw(const TDrawSpec& spec) override {
        // One log shared by several textures gives the order across sprites, while drawn keeps the
        // full records of this texture alone.
        if (mLog) mLog->push_back(mId);
        drawn.push_back(spec);
    }
    std::vector<TDrawSpec> drawn;

private:
    std::string mId;
    std::vector<std::string>* mLog;
};

std::shared_ptr<TSprite> Sprite(int layer, const char* id, std::vector<std::string>* log, int w = 10,
                                int h = 10) {
    return TSprite::Create(layer, std::make_shared<RecordingTexture>(w, h, id, log));
}

TEST(TSpriteTest, ChildrenDrawByLayerAroundTheirParent) {
    std::vector<std::string> log;
    auto parent = Sprite(0, "parent", &log);
    // Children are added out of order on purpose. Negative layers draw before the parent, layer 0
    // and up after it, and equal layers keep the order they were added in, so "0a" comes before
    // "0b".
    parent->AddChild(Sprite(5, "5", &log));
    parent->AddChild(Sprite(0, "0a", &log));
    parent->AddChild(Sprite(-1, "-1", &log));
    parent->AddChild(Sprite(-2, "-2", &log));
    parent->AddChild(Sprite(0, "0b", &log));
    parent->Draw(TDrawSpec(), -1);
    EXPECT_EQ(log, (std::vector<std::string>{"-2", "-1", "parent", "0a", "0b", "5"}));
}

TEST(TSpriteTest, DepthLimitsTheDrawing) {
    std::vector<std::string> log;
    auto root = Sprite(0, "root", &log);
    auto child = Sprite(1, "child", &log);
    child->AddChild(Sprite(1, "grandchild", &log));
    root->AddChild(child);
    const struct {
        int depth;
        // Depth counts the levels below the sprite: 0 draws it alone, 1 adds its children, and -1
        // sets no limit.
        std::vector<std::string> drawn;
    } cases[] = {{0, {"root"}}, {1, {"root", "child"}}, {-1, {"root", "child", "grandchild"}}};
    for (const auto& c : cases) {
        log.clear();
        root->Draw(TDrawSpec(), c.depth);
        EXPECT_EQ(log, c.drawn) << c.depth;
    }
    log.clear();
    // Hiding the root silences its whole subtree, though the children themselves are still
    // visible.
    root->SetVisible(false);
    root->Draw(TDrawSpec(), -1);
    EXPECT_TRUE(log.empty());
}

TEST(TSpriteTest, BoundingRectangleUnitesChildrenVisibleOrNot) {
    auto parent = Sprite(0, "p", nullptr, 10, 20);
    parent->spec = TDrawSpec(TVec2(100, 50), 1.0f, 1.0f, 0);
    TRect r;
    parent->GetBoundingRect(r, TDrawSpec(), -1);
    EXPECT_EQ(r, TRect(95, 40, 105, 60));  // centred without an origin

    auto child = Sprite(1, "c", nullptr, 4, 4);
    // With an origin of (0, 0) the corner, not the centre, sits on the position: 100 + 30 = 130,
    // and 4 pixels at scale 2 end at 138. Its y range 50..58 lies inside the parent's 40..60, so
    // just the right edge grows.
    child->spec = TDrawSpec(TVec2(30, 0), 1.0f, 2.0f, kDrawOrigin);
    child->SetVisible(false);
    parent->AddChild(child);
    parent->GetBoundingRect(r, TDrawSpec(), -1);
    EXPECT_EQ(r, TRect(95, 40, 138, 60));
    parent->GetBoundingRect(r, TDrawSpec(), 0);
    EXPECT_EQ(r, TRect(95, 40, 105, 60));

    auto empty = TSprite::Create(0);
    empty->GetBoundingRect(r, TDrawSpec(), -1);
    // With nothing to unite, the rectangle stays inside out, left beyond right, so that uniting it
    // with a real rectangle yields that rectangle. Callers must expect this for a sprite with no
    // texture and no children.
    EXPECT_EQ(r, TRect(10000000, 10000000, -10000000, -10000000));
    EXPECT_FALSE(empty->HitTest(0, 0, TDrawSpec(), -1, -1));
}

TEST(TSpriteTest, RectangleHitTestExcludesTheFarEdges) {
    auto s = Sprite(0, "s", nullptr, 10, 20);
    s->spec = TDrawSpec(TVec2(100, 50), 1.0f, 1.0f, 0);
    // The 10 x 20 box around (100, 50) covers x 95..104 and y 40..59; 105 and 60 are already
    // outside, so touching sprites don't both claim a shared edge.
    const struct {
        int x, y;
        bool hit;
    } cases[] = {{95, 40, true}, {104, 59, true}, {105, 50, false}, {100, 60, false}, {94, 50, false}};
    for (const auto& c : cases)
        EXPECT_EQ(s->HitTest(c.x, c.y, TDrawSpec(), -1, -1), c.hit) << c.x << "," << c.y;
    s->SetVisible(false);
    EXPECT_FALSE(s->HitTest(100, 50, TDrawSpec(), -1, -1));
}

TEST(TSpriteTest, ChildrenMoveBetweenParentsOnce) {
    auto a = TSprite::Create(0);
    auto b = TSprite::Create(0);
    auto c = TSprite::Create(3);
    a->AddChild(c);
    // Adding a child its parent already holds must not list it twice, or it would be drawn twice.
    a->AddChild(c);
    EXPECT_EQ(a->GetChildren().Count(), 1);
    // Adding to a second parent takes the child out of the first, so a sprite has one parent at a
    // time.
    b->AddChild(c);
    EXPECT_EQ(a->GetChildren().Count(), 0);
    EXPECT_EQ(b->GetChildren().Count(), 1);
    EXPECT_EQ(c->GetParent(), b.get());
    EXPECT_FALSE(a->RemoveChild(c));
    EXPECT_TRUE(b->RemoveChild(c));
    EXPECT_EQ(c->GetParent(), nullptr);
}

TEST(TSpriteTest, SetLayerResortsUnlessAsked) {
    std::vector<std::string> log;
    auto parent = TSprite::Create(0);
    auto x = Sprite(1, "x", &log);
    auto y = Sprite(2, "y", &log);
    parent->AddChild(x);
    parent->AddChild(y);
    // Passing true stores the layer but leaves the child list as it stands: x on layer 3 still
    // draws before y on layer 2 until a later SetLayer sorts again.
    x->SetLayer(3, true);
    parent->Draw(TDrawSpec(), -1);
    EXPECT_EQ(log, (std::vector<std::string>{"x", "y"}));
    log.clear();
    x->SetLayer(4);
    parent->Draw(TDrawSpec(), -1);
    EXPECT_EQ(log, (std::vector<std::string>{"y", "x"}));
}

TEST(TSpriteTest, LiveCountIsPublished) {
    // Counted from a baseline, since the count covers the whole process. The child is held by its
    // parent alone, so both are gone when the scope ends.
    const int before = TSprite::GetSpriteCount();
    {
        auto a = TSprite::Create(0);
        a->AddChild(TSprite::Create(0));
        EXPECT_STREQ(GetSetting("current_sprite_count").CStr(), str::Format("%d", before + 2).CStr());
    }
    EXPECT_STREQ(GetSetting("current_sprite_count").CStr(), str::Format("%d", before).CStr());
}

// An animated texture whose frames are recording textures, loaded in place.
struct Animation {
    // The frame textures keep the address of log, so an Animation must stay where it was built and
    // not be copied or moved. Each frame gets its own size and registration point, so a mix-up
    // between frames shows in the numbers.
    Animation() {
        texture = std::make_shared<TAnimatedTexture>("anims/test");
        TAnimSequence& s = texture->GetSequence();
        s.frameCount = 6;
        s.frames.resize(6);
        for (int i = 0; i < 6; ++i) {
            TAnimFrame& f = s.frames[size_t(i)];
            f.x = i * 10;
            f.w = 8 + i;
            f.h = 4;
            f.regX = i;
            f.regY = 2 * i;
            f.alpha = 0.5f;
            frames.push_back(std::make_shared<RecordingTexture>(f.w, f.h, std::to_string(i), &log));
            s.frameTextures.push_back(frames.back());
        }
        // Frame 5 turns by 90 degrees.
        const float turn[6] = {0, 1, -1, 0, 0, 0};
        std::copy(turn, turn + 6, s.frames[5].xform);
        // Marked as loaded by hand, so the sprites can use the frames without any file being read.
        texture->SetState(TAsset::kLoaded);
    }
    std::vector<std::string> log;
    std::shared_ptr<TAnimatedTexture> texture;
    std::vector<std::shared_ptr<RecordingTexture>> frames;
};

TEST(TAnimatedSpriteTest, TwoSpritesOverOneTextureDrawTheirOwnFrames) {
    Animation anim;
    auto a = TAnimatedSprite::Create(0);
    auto b = TAnimatedSprite::Create(0);
    a->SetTexture(anim.texture);
    b->SetTexture(anim.texture);
    a->SetFrame(2);
    b->SetFrame(5);
    a->Draw(TDrawSpec(), -1);
    b->Draw(TDrawSpec(), -1);
    // Drawn again after b, because the shared texture has one current frame: a must select frame 2
    // anew rather than draw the 5 that b left there.
    a->Draw(TDrawSpec(), -1);
    EXPECT_EQ(anim.log, (std::vector<std::string>{"2", "5", "2"}));
    EXPECT_EQ(a->GetFrameCount(), 6);
}

TEST(TAnimatedSpriteTest, FramesDrawAtTheirRegistrationPointWithTheirTransform) {
    Animation anim;
    auto s = TAnimatedSprite::Create(0);
    s->SetTexture(anim.texture);
    s->spec = TDrawSpec(TVec2(100, 50), 0.8f, 1.0f, 0);
    s->SetFrame(5);
    s->Draw(TDrawSpec(), -1);
    ASSERT_EQ(anim.frames[5]->drawn.size(), 1u);
    const TDrawSpec& d = anim.frames[5]->drawn[0];
    EXPECT_TRUE(d.flags & kDrawOrigin);
    EXPECT_EQ(d.origin.x, 5.0f);
    EXPECT_EQ(d.origin.y, 10.0f);
    // Alphas multiply: the sprite's 0.8 by the frame's 0.5.
    EXPECT_FLOAT_EQ(d.alpha, 0.4f);
    // The frame's turn applies first, then the sprite's translation.
    const TVec2 p = d.matrix.TransformPoint(TVec2(1, 0));
    // (1, 0) turns to (0, 1) and then moves by (100, 50) to (100, 51). In the opposite order it
    // would be moved to (101, 50) first and end at (-50, 101).
    EXPECT_FLOAT_EQ(p.x, 100.0f);
    EXPECT_FLOAT_EQ(p.y, 51.0f);

    // A record with its own origin keeps it.
    s->spec.flags |= kDrawOrigin;
    s->spec.origin = TVec2(7, 7);
    s->SetFrame(2);
    s->Draw(TDrawSpec(), -1);
    ASSERT_EQ(anim.frames[2]->drawn.size(), 1u);
    EXPECT_EQ(anim.frames[2]->drawn[0].origin.x, 7.0f);
}

TEST(TAnimatedSpriteTest, FrameSelectionRules) {
    Animation anim;
    auto s = TAnimatedSprite::Create(0);
    s->SetTexture(anim.texture);
    s->SetFrame(3);
    // Numbers below -1 are ignored, so the sprite stays on frame 3.
    s->SetFrame(-2);
    EXPECT_EQ(s->GetFrame(), 3);
    s->SetFrame(6);  // stored, the texture keeps its frame
    EXPECT_EQ(s->GetFrame(), 6);
    EXPECT_EQ(anim.texture->GetFrame(), 3);
    s->SetFrame(-1);
    s->Draw(TDrawSpec(), -1);
    EXPECT_TRUE(anim.log.empty());
    // Setting a texture, even the same one, starts again at frame 0.
    s->SetTexture(anim.texture);
    EXPECT_EQ(s->GetFrame(), 0);

    auto plain = TAnimatedSprite::Create(0);
    plain->SetTexture(std::make_shared<test::CpuTexture>(4, 4));
    EXPECT_EQ(plain->GetFrameCount(), 1);
    EXPECT_FALSE(plain->GetAnimatedTexture());
}

TEST(TAnimatedSpriteTest, BoundingRectanglePlacesTheRegistrationPointOnThePosition) {
    Animation anim;
    auto s = TAnimatedSprite::Create(0);
    s->SetTexture(anim.texture);
    s->spec = TDrawSpec(TVec2(100, 50), 1.0f, 1.0f, 0);
    s->SetFrame(3);  // 11 x 4, registration (3, 6)
    TRect r;
    s->GetBoundingRect(r, TDrawSpec(), -1);
    // Left is 100 - 3 and top is 50 - 6; the 11 x 4 size gives the far edges.
    EXPECT_EQ(r, TRect(97, 44, 108, 48));
    // The query must not write the registration point into the sprite's own record, or it would
    // count as the sprite's own origin and stick when the frame changes.
    EXPECT_FALSE(s->spec.flags & kDrawOrigin);
    EXPECT_TRUE(s->HitTest(97, 44, TDrawSpec(), -1, -1));
    EXPECT_FALSE(s->HitTest(108, 44, TDrawSpec(), -1, -1));
}

TEST(TAnimatedTextureTest, FrameQueriesOutsideTheRangeAnswerZero) {
    Animation anim;
    // Starting from 9 shows that the outputs are really written, not left alone.
    int x = 9, y = 9;
    anim.texture->GetFrameRegistration(4, &x, &y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 8);
    for (int bad : {-1, 6, 100}) {
        anim.texture->GetFrameRegistration(bad, &x, &y);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(anim.texture->GetFrameRect(bad), TRect());
        EXPECT_EQ(anim.texture->GetFrameSourceRect(bad), TRect());
    }
    anim.texture->SetFrame(-1);
    EXPECT_EQ(anim.texture->GetWidth(), 0u);
    EXPECT_FALSE(anim.texture->GetCurrentFrameTexture());
}

}  // namespace
}  // namespace VO50
