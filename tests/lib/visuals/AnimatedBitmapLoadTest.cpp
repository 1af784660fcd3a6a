// Animated bitmaps: finding their images by prefix, loading, the origin
// that "flags" and the centre give, children, and broken descriptions.

#include <gtest/gtest.h>

#include <ostream>

#include "core/render/TAnimatedSprite.h"
#include "tests/lib/visuals/BitmapTestSupport.h"

namespace zvlib::test {
namespace {

using VO50::str;

// Checks how a Lua description becomes a bitmap: which images its name selects, where its origin
// lies, what loading and unloading change, and how children and the other keys are taken over. The
// tests put files into the in-memory world first, then make the bitmap and read its state back,
// with no time passing. Descriptions with initialload = false keep the choice of names apart from
// the loading of pictures. Names turns the library's strings into standard ones so that whole
// lists can be compared.
std::vector<std::string> Names(const std::vector<str>& names) {
    std::vector<std::string> out;
    for (const str& n : names) out.push_back(n.CStr());
    return out;
}

using AnimatedBitmapLoad = BitmapFixture;

TEST_F(AnimatedBitmapLoad, APrefixTakesTheNumberedImagesInNameOrderAndNoDatabaseOrOtherLength) {
    std::vector<std::string> expected;
    for (int i = 1; i <= 12; ++i) {
        char name[32];
        // Two digits make name order equal number order; unpadded, a10 would sort before a2.
        std::snprintf(name, sizeof name, "anim/a%02d.png", i);
        world.AddPng(name, 4, 4, Opaque);
        expected.push_back(name);
    }
    // Both share the prefix. a.db would even sort ahead of a01.png, because '.' comes before '0',
    // so it must not pass as the first image.
    world.files.Add("anim/athumbs.db", {1, 2, 3});
    world.files.Add("anim/a.db", {1});
    world.AddPng("anim/a1xy.png", 4, 4, Opaque);  // after a12, one longer
    world.AddPng("anim/a9.png", 4, 4, Opaque);    // after a12, one shorter

    AnimatedBitmap& b = Make("{ image = 'anim/a', initialload = false }");
    EXPECT_EQ(Names(b.GetImageNameList()), expected);
    EXPECT_TRUE(b.GetAnimationName().IsEmpty());
}

TEST_F(AnimatedBitmapLoad, ANameThatPrefixesNothingElseIsTheOnlyImage) {
    world.AddPng("pics/solo.png", 4, 4, Opaque);
    EXPECT_EQ(Names(Make("{ image = 'pics/solo.png' }").GetImageNameList()),
              std::vector<std::string>{"pics/solo.png"});
    // The name is kept although no such file exists; initialload = false leaves the picture
    // unloaded.
    EXPECT_EQ(Names(Make("{ image = 'pics/missing.png', initialload = false }").GetImageNameList()),
              std::vector<std::string>{"pics/missing.png"});
}

TEST_F(AnimatedBitmapLoad, AnAnimationDescriptionBeatsThePrefixScan) {
    // The description is named without its extension, and walk.xml wins although it lists no
    // frames and walk0.png matches the prefix. The image list then stays empty.
    world.files.Add("anim/walk.xml", {'<', 'a', '/', '>'});
    world.AddPng("anim/walk0.png", 4, 4, Opaque);
    AnimatedBitmap& b = Make("{ image = 'anim/walk', initialload = false }");
    EXPECT_EQ(std::string(b.GetAnimationName().CStr()), "anim/walk");
    EXPECT_TRUE(b.GetImageNameList().empty());
    std::vector<str> animations;
    b.GetAnimationNames(animations);
    EXPECT_EQ(Names(animations), std::vector<std::string>{"anim/walk"});
}

// The expected origin x, y is in pixels of the 8 x 6 picture, measured from its top left corner.
struct OriginCase {
    const char* name;
    const char* keys;
    float x, y;
};

void PrintTo(const OriginCase& c, std::ostream* os) {
    *os << c.name;
}

class AnimatedBitmapOrigin : public BitmapFixture, public ::testing::WithParamInterface<OriginCase> {};

TEST_P(AnimatedBitmapOrigin, FlagsAndCentrePlaceThePictureOnItsPosition) {
    AddFrames("org/p", 1, 8, 6);
    // With empty keys the table ends in a comma, which Lua allows.
    AnimatedBitmap& b =
        Make(std::string("{ image = 'org/p0.png', x = 100, y = 50, ") + GetParam().keys + " }");
    const VO50::TDrawSpec& spec = b.GetSprite().spec;
    // The origin flag is set even where the origin is 0, 0.
    EXPECT_TRUE(spec.flags & VO50::kDrawOrigin);
    EXPECT_FLOAT_EQ(spec.origin.x, GetParam().x);
    EXPECT_FLOAT_EQ(spec.origin.y, GetParam().y);
    const VO50::TRect r = b.GetScreenRect(VO50::TDrawSpec());
    // The origin lands on the position, so the picture moves left and up by it: centred, 100 - 4
    // and 50 - 3 give a corner at 96, 47, while the size stays 8 x 6.
    EXPECT_EQ(r.left, 100 - int(GetParam().x));
    EXPECT_EQ(r.top, 50 - int(GetParam().y));
    EXPECT_EQ(r.right - r.left, 8);
    EXPECT_EQ(r.bottom - r.top, 6);
}

// The origins agree with flags = h + 4 * v, where h and v count half widths and half heights from
// 0 to 2: 6 is h 2 and v 1, so 8, 3. In 3, 7 and 11 h would be 3, which is no place, and the
// origin stays 0, 0. A centre counts only when both of its keys are given; otherwise flags decide.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnimatedBitmapOrigin,
    ::testing::Values(OriginCase{"TopLeftByDefault", "", 0, 0}, OriginCase{"Centred", "flags = 5", 4, 3},
                      OriginCase{"BottomRight", "flags = 10", 8, 6},
                      OriginCase{"RightMiddle", "flags = 6", 8, 3},
                      OriginCase{"ThreeLeavesIt", "flags = 3", 0, 0},
                      OriginCase{"SevenLeavesIt", "flags = 7", 0, 0},
                      OriginCase{"AboveTenLeavesIt", "flags = 11", 0, 0},
                      OriginCase{"NegativeLeavesIt", "flags = -1", 0, 0},
                      OriginCase{"CentreBeatsFlags", "flags = 5, xcenter = 2, ycenter = 1", 2, 1},
                      OriginCase{"HalfACentreIsNone", "flags = 10, xcenter = 2", 8, 6}),
    [](const ::testing::TestParamInfo<OriginCase>& info) { return std::string(info.param.name); });

TEST_F(AnimatedBitmapLoad, OnceBeforeLoadingShowsTheLastFrameAfterLoading) {
    AddFrames("once/f", 4);
    AnimatedBitmap& b = Make("{ image = 'once/f', initialload = false }");
    // There are no pictures to play yet, so the shown frame is -1. Loading then goes straight to
    // the end state of a single playback, frame 3 of 4, without any update.
    b.PlayFrames("once", 100, 0, false);
    EXPECT_EQ(b.GetShownFrame(), -1);
    b.Load();
    EXPECT_EQ(b.GetShownFrame(), 3);
    EXPECT_EQ(b.GetWidth(), 8u);
}

TEST_F(AnimatedBitmapLoad, UnloadReleasesThePicturesAndLoadBringsThemBack) {
    AddFrames("ul/f", 2);
    AnimatedBitmap& b = Make("{ image = 'ul/f' }");
    EXPECT_TRUE(b.GetSprite().GetTexture());
    // Unloading drops the texture and with it the width, but the bitmap can still load again from
    // what it knows.
    b.Unload();
    EXPECT_FALSE(b.GetSprite().GetTexture());
    EXPECT_EQ(b.GetWidth(), 0u);
    b.Load();
    EXPECT_EQ(b.GetWidth(), 8u);
}

TEST_F(AnimatedBitmapLoad, ChildrenAreSortedByDepthAndFoundByName) {
    AddFrames("kid/a", 1);
    AddFrames("kid/b", 1);
    // The list names the front child first, so the order checked below can only come from the
    // depths, -2 before 3. Equal delay bounds leave 5 as the only possible countdown.
    AnimatedBitmap& b = Make(R"({ name = 'parent', children = { action = 'linear', mindelay = 5, maxdelay = 5,
        list = { { name = 'front', depth = 3, image = 'kid/a0.png' },
                 { name = 'back', depth = -2, image = 'kid/b0.png' } } } })");
    ASSERT_EQ(b.GetChildren().size(), 2u);
    EXPECT_EQ(std::string(b.GetChildren()[0]->GetName().CStr()), "back");
    EXPECT_EQ(std::string(b.GetChildren()[1]->GetName().CStr()), "front");
    EXPECT_EQ(b.GetChildMode(), AnimatedBitmap::kLinear);
    EXPECT_EQ(b.GetChildCountdown(), 5);
    // The current child is the first after sorting, not the first in the list.
    EXPECT_EQ(b.GetCurrentChild(), b.GetChildren()[0].get());
    EXPECT_EQ(b.FindChild("front"), b.GetChildren()[1]);
    EXPECT_EQ(b.FindChild("nobody"), nullptr);
    std::vector<str> images;
    b.GetImageNames(images);
    // Image names follow the sorted children too; the parent has no image and adds none.
    EXPECT_EQ(Names(images), (std::vector<std::string>{"kid/b0.png", "kid/a0.png"}));
}

TEST_F(AnimatedBitmapLoad, ChildrenWithoutAListAreReported) {
    AnimatedBitmap& b = Make("{ children = { action = 'showall' } }");
    EXPECT_TRUE(b.GetChildren().empty());
    bool reported = false;
    // rfind with position 0 matches only at the start of the line, so what follows the prefix in
    // the message does not matter.
    for (const std::string& l : LogLines()) reported |= l.rfind("ERROR:listTable   FILE:", 0) == 0;
    EXPECT_TRUE(reported);
}

TEST_F(AnimatedBitmapLoad, ADescriptionThatHoldsItselfStopsAtALimitWithALogLine) {
    // The Lua function builds a table that is its own child, so following it without a limit would
    // never end.
    AnimatedBitmap& b =
        Make("(function() local t = { name = 'loop' }; t.children = { list = { t } }; return t end)()");
    int depth = 0;
    // Counts the steps down to the first bitmap without children. The outermost one is depth 0, so
    // 32 levels of children hang below it.
    for (const AnimatedBitmap* p = &b; !p->GetChildren().empty(); p = p->GetChildren()[0].get()) ++depth;
    EXPECT_EQ(depth, 32);
    EXPECT_TRUE(LogHas("AnimatedBitmap loop: children nested deeper than 32 levels are left out"));
}

TEST_F(AnimatedBitmapLoad, DescriptionKeysSetTheTransformAndTint) {
    AddFrames("keys/p", 1);
    AnimatedBitmap& b = Make(
        "{ image = 'keys/p0.png', x = 12, y = 34, initialalpha = 0.5, initialscale = 2, depth = 7, "
        "tint = { 1, 0, 0.5, 1 }, fittopixel = true, name = 'pic' }");
    EXPECT_FLOAT_EQ(b.GetTransform().GetX(), 12.0f);
    EXPECT_FLOAT_EQ(b.GetTransform().GetY(), 34.0f);
    EXPECT_FLOAT_EQ(b.GetTransform().GetAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(b.GetTransform().GetScaleX(), 2.0f);
    EXPECT_EQ(b.GetSprite().GetLayer(), 7);
    // The tint lists red, green, blue and alpha, so the third value, 0.5, arrives as blue.
    EXPECT_FLOAT_EQ(b.GetSprite().spec.color.b, 0.5f);
    // With fittopixel the position drops the fraction: 12.75 gives 12, where rounding to nearest
    // would give 13.
    b.GetTransform().SetX(12.75f);
    EXPECT_FLOAT_EQ(b.GetPosition().x, 12.0f);
    EXPECT_EQ(std::string(b.GetName().CStr()), "pic");
}

}  // namespace
}  // namespace zvlib::test
