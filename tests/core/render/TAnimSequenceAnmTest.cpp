/*
 * Checks how TAnimSequence::ReadAnmBytes turns a packed binary description into frames, anchors, a
 * script and time lines, and how it refuses damaged data. The bytes are built in memory with an
 * AnmWriter, either as a whole description or tag by tag, and go to a fresh sequence. Failures are
 * judged by the return value, by the frames left behind and by the log, which a LogCapture created
 * before the read collects. The last test takes the same bytes through a file on disk and ReadAnm.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/render/TAnimSequence.h"
#include "core/render/TKeyFramedAnimation.h"
#include "tests/core/foundation/support/TestFolder.h"
#include "tests/core/render/support/AnmWriter.h"

namespace VO50 {
namespace {

using test::AnmFrame;
using test::AnmWriter;

// The second frame's transform starts with -10000000, which reads back as having no transform. Its
// 32 by 24 size exceeds the first frame's 16 by 8 both ways, so it alone sets the expected maximum
// frame size.
std::vector<AnmFrame> TwoFrames() {
    return {
        {1, 2, 0, 0, 16, 8, 0.5f, {1, 0, 0, 1, 3, 4}, "first", {{7, 8, "hand"}, {9, 10, "foot"}}},
        {-3, 4, 16, 0, 32, 24, 0.75f, {-10000000.0f, 0, 0, 0, 0, 0}, "", {}},
    };
}

// Versions 0 and 1 give the first frame alpha 1 although it is described with 0.5; versions 2 and
// 3 return the 0.5. The other expectations hold for all four versions.
TEST(TAnimSequenceAnmTest, EachVersionReadsItsLayout) {
    struct Case {
        int32_t version;
        float alpha0;  // the first frame's alpha as read
    } cases[] = {{0, 1.0f}, {1, 1.0f}, {2, 0.5f}, {3, 0.5f}};
    for (const Case& c : cases) {
        AnmWriter w;
        w.Description(c.version, TwoFrames());
        TAnimSequence s("anims/hero.anm");
        ASSERT_TRUE(s.ReadAnmBytes(w.Data(), w.Size())) << c.version;
        EXPECT_STREQ(s.sequenceName.CStr(), "seq");
        EXPECT_STREQ(s.source.CStr(), "src.psd");
        EXPECT_EQ(s.regX, 5);
        EXPECT_EQ(s.regY, 6);
        EXPECT_EQ(s.imageWidth, 128);
        EXPECT_EQ(s.imageHeight, 64);
        EXPECT_STREQ(s.imageName.CStr(), "sheet.png");
        EXPECT_STREQ(s.maskName.CStr(), "mask.png");
        // An assertion rather than an expectation, because the lines below index frames 0 and 1.
        ASSERT_EQ(s.frameCount, 2);
        EXPECT_EQ(s.maxFrameWidth, 32);
        EXPECT_EQ(s.maxFrameHeight, 24);
        const TAnimFrame& f = s.frames[0];
        EXPECT_EQ(f.regX, 1);
        EXPECT_EQ(f.regY, 2);
        EXPECT_EQ(f.w, 16);
        EXPECT_FLOAT_EQ(f.alpha, c.alpha0) << c.version;
        EXPECT_EQ(f.xform[4], 3.0f);
        EXPECT_STREQ(f.name.CStr(), "first");
        ASSERT_EQ(f.anchorCount, 2);
        EXPECT_EQ(f.anchors[1].x, 9);
        EXPECT_STREQ(f.anchors[1].name.CStr(), "foot");
        EXPECT_FALSE(s.frames[1].HasTransform());
        EXPECT_EQ(s.frames[1].regX, -3);
        // No script: the default time line.
        ASSERT_EQ(s.timelines.size(), 1u);
        EXPECT_EQ(s.timelines.begin()->second->GetFrameTime(), 50);
        EXPECT_TRUE(s.script.IsEmpty());
    }
}

// A script in the data takes the place of the 50 ms time line that a description without one gets,
// so the sequence ends up with no time lines.
TEST(TAnimSequenceAnmTest, ScriptReplacesTheDefaultTimeline) {
    AnmWriter w;
    w.Description(2, TwoFrames(), true, "Play(1)");
    TAnimSequence s("a.anm");
    ASSERT_TRUE(s.ReadAnmBytes(w.Data(), w.Size()));
    EXPECT_STREQ(s.script.CStr(), "Play(1)");
    EXPECT_TRUE(s.timelines.empty());
}

TEST(TAnimSequenceAnmTest, ZeroFramesAreAccepted) {
    AnmWriter w;
    w.Description(2, {});
    TAnimSequence s("a.anm");
    ASSERT_TRUE(s.ReadAnmBytes(w.Data(), w.Size()));
    EXPECT_EQ(s.frameCount, 0);
    // Index 0 equals the frame count here, so it is already out of range and yields the empty
    // rectangle.
    EXPECT_EQ(s.GetFrameSourceRect(0), TRect());
}

// Feeds every proper prefix of a valid description to the reader, from 0 bytes up to one byte
// short of the whole.
TEST(TAnimSequenceAnmTest, EveryTruncationFailsCleanly) {
    AnmWriter w;
    w.Description(2, TwoFrames(), true, "Play(1)");
    const std::string& full = w.Bytes();
    // The script comes last, so the last "SCRP" marks where the frame data ends.
    size_t scriptTag = full.rfind("SCRP");
    ASSERT_NE(scriptTag, std::string::npos);
    for (size_t n = 0; n < full.size(); ++n) {
        test::LogCapture log;
        TAnimSequence s("cut.anm");
        const bool ok = s.ReadAnmBytes(reinterpret_cast<const uint8_t*>(full.data()), n);
        // These four lengths leave 0 to 3 bytes of the tag. With all 4 present the script is
        // announced, and its missing length or text makes the read fail again.
        if (n >= scriptTag && n < scriptTag + 4) {
            // The frames end here, and what follows is no "SCRP" tag: a
            // complete description with the default time line.
            EXPECT_TRUE(ok) << n;
            EXPECT_EQ(s.timelines.size(), 1u) << n;
            continue;
        }
        EXPECT_FALSE(ok) << n;
        EXPECT_EQ(log.Count("Animation cut.anm is not a valid packed animation"), 1) << n;
        // A failed read must not leave the frames parsed before the cut in the sequence.
        EXPECT_EQ(s.frameCount, 0) << n;
        EXPECT_TRUE(s.frames.empty()) << n;
    }
}

TEST(TAnimSequenceAnmTest, HostileCountsAndValuesAreRefused) {
    // Writes a valid start up to the point where the "FRMS" tag belongs, so that the cases using
    // it fail only on what they append.
    auto header = [](AnmWriter& w) {
        w.Tag("ANIM").Int(0).Int(2).String("s").String("").Tag("IMGN").Int(0).Int(0).Int(0).Int(0);
        w.String("i.png").String("");
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    {
        AnmWriter w;
        w.Tag("ANIX");
        cases.push_back({"no ANIM tag", w.Bytes()});
    }
    {
        AnmWriter w;
        // The last number stands where the first string's length belongs and promises far more
        // bytes than the none that follow.
        w.Tag("ANIM").Int(0).Int(2).Int(0x7FFFFFFF);
        cases.push_back({"truncated header", w.Bytes()});
    }
    {
        AnmWriter w;
        header(w);
        w.Tag("FRMS").Int(0x7FFFFFFF);
        cases.push_back({"frame count beyond the data", w.Bytes()});
    }
    {
        AnmWriter w;
        header(w);
        w.Tag("FRMS").Int(-1);
        cases.push_back({"negative frame count", w.Bytes()});
    }
    {
        AnmWriter w;
        header(w);
        w.Tag("FRMS").Int(1).Int(0).Int(0).Int(0).Int(0).Int(4).Int(4).Float(1);
        for (int i = 0; i < 6; ++i) w.Float(0);
        // The frame is valid up to its anchor count. In 32 bits, 0x40000000 times 4 wraps to 0, so
        // the count has to be checked against the remaining data before it is multiplied.
        w.String("f").Int(0x40000000);
        cases.push_back({"anchor count beyond the data", w.Bytes()});
    }
    {
        AnmWriter w;
        header(w);
        w.Tag("FRMS").Int(1).Int(0).Int(0).Int(0).Int(0).Int(4).Int(4).Float(1);
        for (int i = 0; i < 6; ++i) w.Float(0);
        w.String("f").Int(-3);
        cases.push_back({"negative anchor count", w.Bytes()});
    }
    {
        AnmWriter w;
        header(w);
        // Left edge and width are both 2147483632; their sum, 4294967264, does not fit in a signed
        // 32-bit integer.
        w.Tag("FRMS").Int(1).Int(0).Int(0).Int(0x7FFFFFF0).Int(0).Int(0x7FFFFFF0).Int(4).Float(1);
        for (int i = 0; i < 6; ++i) w.Float(0);
        w.String("f").Int(0);
        cases.push_back({"bad frame rectangle", w.Bytes()});
    }
    {
        AnmWriter w;
        header(w);
        w.Tag("FRMS").Int(1).Int(0).Int(0).Int(0).Int(0).Int(4).Int(4).Float(1);
        for (int i = 0; i < 6; ++i) w.Float(0);
        // A missing script tag is accepted, but a tag that announces 1000 bytes with none behind
        // it is an error.
        w.String("f").Int(0).Tag("SCRP").Int(1000);
        cases.push_back({"truncated script", w.Bytes()});
    }
    for (const Case& c : cases) {
        test::LogCapture log;
        TAnimSequence s("evil.anm");
        EXPECT_FALSE(s.ReadAnmBytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size())) << c.what;
        // The case label doubles as the reason expected in the log, so the labels above must match
        // the reader's wording exactly.
        EXPECT_EQ(log.Count(std::string("Animation evil.anm is not a valid packed animation: ") + c.what), 1)
            << c.what << "\n"
            << log.Text();
        EXPECT_TRUE(s.frames.empty());
    }
}

TEST(TAnimSequenceAnmTest, ReadsThroughTheFileLayer) {
    test::TestFolder folder;
    AnmWriter w;
    w.Description(0, TwoFrames());
    test::WriteFileBytes(folder / "walk.anm", w.Bytes());
    TAnimSequence s("walk.anm");
    EXPECT_TRUE(s.ReadAnm(str(("::" + (folder / "walk.anm")).c_str())));
    EXPECT_EQ(s.frameCount, 2);
}

}  // namespace
}  // namespace VO50
