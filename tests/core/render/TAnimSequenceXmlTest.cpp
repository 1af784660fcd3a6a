/*
 * Checks how TAnimSequence reads its XML description: image data, frames with inherited
 * attributes, anchors, scripts, and time lines made of key frames. Most tests pass text through
 * the Read helper to ReadXmlText and then inspect the sequence's public fields, using KeyFrames to
 * flatten a time line into a vector. Refused input is recognised by a false result together with
 * one particular log line, which carries the name given to the constructor. The final tests cover
 * reading from disk and the frame geometry queries, including out-of-range indices.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/render/TAnimSequence.h"
#include "core/render/TKeyFramedAnimation.h"
#include "tests/core/foundation/support/TestFolder.h"

namespace VO50 {
namespace {

// With oldScript left false the script element is ignored, so tests that expect a script must pass
// true.
bool Read(TAnimSequence& s, const std::string& xml, bool oldScript = false) {
    return s.ReadXmlText(xml.data(), xml.size(), oldScript);
}

// Copies the key frames out by walking from Begin to End, so that tests can index them and check
// their number.
std::vector<T2dKeyFrame> KeyFrames(TKeyFramedAnimation& a) {
    std::vector<T2dKeyFrame> out;
    IteratorHolder<T2dKeyFrame> it, end;
    a.GetKeyFrames().Begin(it.Out());
    a.GetKeyFrames().End(end.Out());
    for (; !it->Equals(*end); it->Next()) out.push_back(*it->Get());
    return out;
}

// The later frames leave out attributes to show what is inherited and what is not. The raw string
// needs the delimiter x because the script attribute contains a parenthesis followed by a quote,
// which would end a plain raw string.
const char* const kThreeFrames = R"x(<sequence name="hero" source="hero.psd">
  <img name="hero.png" mask="heromask.png" regx="7" regy="8" w="256" h="128"/>
  <framelist>
    <frame x="0" y="0" w="10" h="20" name="a" regx="3" regy="4" xform="1 0 0 1 5 6" alpha="0.25">
      <anchor name="hand" x="1" y="2"/>
      <anchor name="foot" x="3" y="4"/>
    </frame>
    <frame x="10" y="0" w="30" h="5" alpha=""/>
    <frame x="40" y="0" w="12" h="40" regx="-2" regy="9" xform="2 0.5"/>
  </framelist>
  <script luascript="print(1)"/>
</sequence>)x";

TEST(TAnimSequenceXmlTest, ReadsImageFramesAndInheritance) {
    TAnimSequence s("anims/hero.xml?alpha");
    ASSERT_TRUE(Read(s, kThreeFrames));
    EXPECT_STREQ(s.sequenceName.CStr(), "hero");
    EXPECT_STREQ(s.source.CStr(), "hero.psd");
    EXPECT_STREQ(s.imageName.CStr(), "hero.png");
    EXPECT_STREQ(s.maskName.CStr(), "heromask.png");
    EXPECT_EQ(s.regX, 7);
    EXPECT_EQ(s.regY, 8);
    EXPECT_EQ(s.imageWidth, 256);
    EXPECT_EQ(s.imageHeight, 128);
    ASSERT_EQ(s.frameCount, 3);
    // The two maxima are taken separately and come from different frames: 30 is the second frame's
    // width, 40 the third frame's height.
    EXPECT_EQ(s.maxFrameWidth, 30);
    EXPECT_EQ(s.maxFrameHeight, 40);

    const TAnimFrame& a = s.frames[0];
    EXPECT_STREQ(a.name.CStr(), "a");
    EXPECT_EQ(a.regX, 3);
    EXPECT_EQ(a.regY, 4);
    EXPECT_FLOAT_EQ(a.alpha, 0.25f);
    EXPECT_TRUE(a.HasTransform());
    const float xa[6] = {1, 0, 0, 1, 5, 6};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(a.xform[k], xa[k]) << k;
    ASSERT_EQ(a.anchorCount, 2);
    EXPECT_STREQ(a.anchors[1].name.CStr(), "foot");
    EXPECT_EQ(a.anchors[1].x, 3);
    EXPECT_EQ(a.anchors[1].y, 4);

    // The second frame inherits the registration point and the transform.
    const TAnimFrame& b = s.frames[1];
    EXPECT_EQ(b.regX, 3);
    EXPECT_EQ(b.regY, 4);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(b.xform[k], xa[k]) << k;
    // Alpha is not inherited: the empty attribute gives 1, not the 0.25 of the frame before.
    EXPECT_FLOAT_EQ(b.alpha, 1.0f);
    EXPECT_EQ(b.anchorCount, 0);

    // Two numbers given: c..f keep 0.
    const TAnimFrame& c = s.frames[2];
    EXPECT_EQ(c.regX, -2);
    EXPECT_EQ(c.regY, 9);
    // A transform that is given replaces the inherited one as a whole, so the previous frame's 1,
    // 5 and 6 do not show through in the last three places.
    const float xc[6] = {2, 0.5f, 0, 0, 0, 0};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(c.xform[k], xc[k]) << k;

    EXPECT_TRUE(s.script.IsEmpty());  // only with the old-script setting
}

// With nothing to inherit, the registration point is 0 and there is no transform, and the second
// frame inherits that lack. The root element is accepted under a name other than sequence.
TEST(TAnimSequenceXmlTest, FirstFrameWithoutTransformHasNone) {
    TAnimSequence s("x");
    ASSERT_TRUE(Read(s, R"x(<s><img name="i.png"/><framelist><frame x="0" y="0" w="1" h="1"/>
        <frame x="1" y="0" w="1" h="1"/></framelist></s>)x"));
    EXPECT_FALSE(s.frames[0].HasTransform());
    EXPECT_FALSE(s.frames[1].HasTransform());
    EXPECT_EQ(s.frames[0].regX, 0);
    EXPECT_EQ(s.regX, 0);
}

TEST(TAnimSequenceXmlTest, OldScriptIsReadOnRequest) {
    TAnimSequence s("x");
    ASSERT_TRUE(Read(s, kThreeFrames, true));
    EXPECT_STREQ(s.script.CStr(), "print(1)");
    TAnimSequence t("y");
    // The empty luascript attribute counts as absent, so the script comes from the element's text
    // instead.
    ASSERT_TRUE(Read(t, R"x(<s><img/><framelist><frame x="0" y="0" w="1" h="1"/></framelist>
        <script luascript="">go()</script></s>)x",
                     true));
    EXPECT_STREQ(t.script.CStr(), "go()");
}

// The description has no timeline element, so one named main is made with a key frame per frame,
// in order and counted from 0.
TEST(TAnimSequenceXmlTest, WithoutTimelineAMainTimelineShowsEveryFrame) {
    TAnimSequence s("x");
    ASSERT_TRUE(Read(s, kThreeFrames));
    ASSERT_EQ(s.timelines.size(), 1u);
    auto main = s.timelines[str("main")];
    ASSERT_TRUE(main);
    EXPECT_EQ(main->GetFrameTime(), 50);
    const auto keys = KeyFrames(*main);
    ASSERT_EQ(keys.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(keys[i].action, T2dKeyFrame::kFrame);
        EXPECT_EQ(keys[i].frame, i);
        EXPECT_EQ(keys[i].time, kTimeDefault);
        EXPECT_TRUE(keys[i].name.IsEmpty());
    }
    // Three key frames with the default time take the time line's 50 ms each, 150 ms in all; the
    // duration is in seconds.
    EXPECT_FLOAT_EQ(main->GetDuration(), 0.15f);
}

// The first read covers naming and replacement among several time lines, the second the attributes
// of single key frames.
TEST(TAnimSequenceXmlTest, KeyFrameAttributes) {
    TAnimSequence s("x");
    ASSERT_TRUE(Read(s, R"x(<s><img/><framelist>
        <frame x="0" y="0" w="1" h="1"/><frame x="1" y="0" w="1" h="1"/><frame x="2" y="0" w="1" h="1"/>
      </framelist>
      <timeline name="walk" frametime="80">
        <keyframe frame="3" name="loop" time="120"/>
        <keyframe frame="1" time="pause"/>
        <keyframe frame="2"/>
        <keyframe jumpto="loop" lua="ignored()"/>
        <keyframe jumpto="" lua="go()" time="30"/>
        <keyframe switchtotimeline="idle"/>
        <keyframe comment="hello" time="15"/>
        <keyframe time=""/>
      </timeline>
      <timeline frametime="10"><keyframe frame="1"/></timeline>
      <timeline name="walk" frametime="90"><keyframe frame="2"/></timeline>
      <timeline name="other"><keyframe frame="1"/></timeline>
    </s>)x"));
    // Four timeline elements make three entries: the two called walk share one, and the one
    // without a name becomes main.
    ASSERT_EQ(s.timelines.size(), 3u);
    // A later time line of the same name replaces the earlier one.
    EXPECT_EQ(s.timelines[str("walk")]->GetFrameTime(), 90);
    EXPECT_EQ(s.timelines[str("main")]->GetFrameTime(), 10);
    // A missing frametime is kept as 0; the 50 ms seen elsewhere belongs to the generated time
    // line only.
    EXPECT_EQ(s.timelines[str("other")]->GetFrameTime(), 0);

    // The eight key frames are read again on their own, because in the first sequence the second
    // walk has replaced them.
    TAnimSequence t("x");
    ASSERT_TRUE(Read(t, R"x(<s><img/><framelist>
        <frame x="0" y="0" w="1" h="1"/><frame x="1" y="0" w="1" h="1"/><frame x="2" y="0" w="1" h="1"/>
      </framelist>
      <timeline name="walk" frametime="80">
        <keyframe frame="3" name="loop" time="120"/>
        <keyframe frame="1" time="pause"/>
        <keyframe frame="2"/>
        <keyframe jumpto="loop" lua="ignored()"/>
        <keyframe jumpto="" lua="go()" time="30"/>
        <keyframe switchtotimeline="idle"/>
        <keyframe comment="hello" time="15"/>
        <keyframe time=""/>
      </timeline></s>)x"));
    auto walk = t.timelines[str("walk")];
    ASSERT_TRUE(walk);
    const auto k = KeyFrames(*walk);
    ASSERT_EQ(k.size(), 8u);
    // Frame numbers count from 1 in the XML and from 0 in memory, so frame 3 is stored as 2. When
    // jumpto and lua are both given, jumpto wins; an empty jumpto counts as absent and lets lua
    // through. An empty time means the default, and a key frame with no action attribute becomes
    // kNone yet stays in the list.
    struct Expect {
        int32_t action, frame, time;
        const char* name;
        const char* argument;
    } expected[] = {
        {T2dKeyFrame::kFrame, 2, 120, "loop", ""},
        {T2dKeyFrame::kFrame, 0, kTimePause, "", ""},
        {T2dKeyFrame::kFrame, 1, kTimeDefault, "", ""},
        {T2dKeyFrame::kJumpTo, 0, kTimeDefault, "", "0;loop"},
        {T2dKeyFrame::kLua, 0, 30, "", "go()"},
        {T2dKeyFrame::kSwitchTimeline, 0, kTimeDefault, "", "idle"},
        {T2dKeyFrame::kComment, 0, 15, "", "hello"},
        {T2dKeyFrame::kNone, 0, kTimeDefault, "", ""},
    };
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(k[i].action, expected[i].action) << i;
        EXPECT_EQ(k[i].frame, expected[i].frame) << i;
        EXPECT_EQ(k[i].time, expected[i].time) << i;
        EXPECT_STREQ(k[i].name.CStr(), expected[i].name) << i;
        EXPECT_STREQ(k[i].argument.CStr(), expected[i].argument) << i;
    }
    // 120 + 0 + 80 + 80 (the None key frame).
    EXPECT_FLOAT_EQ(walk->GetDuration(), 0.28f);
}

// Each description breaks one requirement, and the expected line names the first thing found
// wrong. Numbers in the messages count from 1, as in the XML. The width of -5 and the x of
// 99999999999, which does not fit in 32 bits, are both reported as a bad frame. In the last case
// the key frame without a frame attribute is allowed, so the error falls on key frame 2, and the
// unnamed time line is reported as main.
TEST(TAnimSequenceXmlTest, BadDescriptionsFailWithTheirLogLine) {
    struct Case {
        const char* xml;
        const char* line;
    } cases[] = {
        {"", "Animation bad.xml does not contain a sequence node"},
        {"not xml at all", "Animation bad.xml does not contain a sequence node"},
        {"<s><framelist><frame x='0' y='0' w='1' h='1'/></framelist></s>",
         "Animation bad.xml does not contain an img node"},
        {"<s><img/></s>", "Animation bad.xml does not contain a framelist node"},
        {"<s><img/><framelist><image/></framelist></s>", "Animation bad.xml does not contain any frames!"},
        {"<s><img/><framelist><frame x='0' y='0' w='-5' h='1'/></framelist></s>",
         "Animation bad.xml has a bad frame 1"},
        {"<s><img/><framelist><frame x='0' y='0' w='1' h='1'/><frame x='99999999999' y='0' w='1' h='1'/>"
         "</framelist></s>",
         "Animation bad.xml has a bad frame 2"},
        {"<s><img/><framelist><frame x='0' y='0' w='1' h='1'/></framelist>"
         "<timeline name='t'><keyframe frame='2'/></timeline></s>",
         "Animation bad.xml: key frame 1 of time line t shows frame 2 of 1"},
        {"<s><img/><framelist><frame x='0' y='0' w='1' h='1'/></framelist>"
         "<timeline><keyframe/><keyframe frame='0'/></timeline></s>",
         "Animation bad.xml: key frame 2 of time line main shows frame 0 of 1"},
    };
    for (const Case& c : cases) {
        test::LogCapture log;
        TAnimSequence s("bad.xml");
        EXPECT_FALSE(Read(s, c.xml)) << c.xml;
        EXPECT_EQ(log.Count(c.line), 1) << c.xml << "\n" << log.Text();
        // The time line cases fail after a valid frame list, so this also shows that frames
        // already read are dropped on failure.
        EXPECT_EQ(s.frameCount, 0);
        EXPECT_TRUE(s.frames.empty());
        EXPECT_TRUE(s.timelines.empty());
    }
}

// A parse error fails the load, even when the frames read so far would do.
TEST(TAnimSequenceXmlTest, TruncatedOrUnclosedDescriptionFails) {
    const std::string full = kThreeFrames;
    // Each text holds at least two complete frames, and what is wrong comes after them.
    const std::string cases[] = {
        full.substr(0, full.find("<frame x=\"40\"")),             // cut after two frames
        full.substr(0, full.rfind("</sequence>")),                // never closed
        full.substr(0, full.find("<script")) + "<script luascr",  // cut inside a tag
    };
    for (const std::string& xml : cases) {
        test::LogCapture log;
        TAnimSequence s("cut.xml");
        EXPECT_FALSE(Read(s, xml)) << xml;
        EXPECT_EQ(log.Count("Animation cut.xml is not well-formed XML"), 1) << xml << "\n" << log.Text();
        EXPECT_EQ(s.frameCount, 0);
        EXPECT_TRUE(s.frames.empty());
    }
}

// The depth has to be limited before the parser runs, since a parser that recurses per element
// could exhaust the stack on 100000 open elements.
TEST(TAnimSequenceXmlTest, DeepNestingIsRefusedBeforeParsing) {
    std::string xml;
    // The quoted attribute value contains a slash and a closing bracket. A depth count that
    // ignored quotes would take each element as closed at once and never get past a depth of 1.
    for (int i = 0; i < 100000; ++i) xml += "<a x=\"/>\">";
    test::LogCapture log;
    TAnimSequence s("deep.xml");
    EXPECT_FALSE(Read(s, xml));
    EXPECT_EQ(log.Count("Animation deep.xml is nested too deeply"), 1);
}

TEST(TAnimSequenceXmlTest, TextThatIsNotUtf8IsRefusedBeforeParsing) {
    // A lead byte cut short at the end would carry the parser past the text.
    test::LogCapture log;
    TAnimSequence s("cut.xml");
    // In UTF-8 the byte 0xDC must be followed by one byte from 0x80 to 0xBF. The first is followed
    // by a quote, the second by the end of the text.
    EXPECT_FALSE(Read(s, "<sequence><img regx=\"\xdc\" \xdc"));
    EXPECT_EQ(log.Count("Animation cut.xml is not UTF-8 text"), 1);
    EXPECT_EQ(s.frameCount, 0);
}

TEST(TAnimSequenceXmlTest, ReadsThroughTheFileLayer) {
    test::TestFolder folder;
    test::WriteFileBytes(folder / "walk.xml", kThreeFrames);
    // One capture spans both reads, so the count at the end also shows that the successful read
    // did not log the failure line.
    test::LogCapture log;
    TAnimSequence s("walk");
    EXPECT_TRUE(s.ReadXml(str(("::" + (folder / "walk.xml")).c_str()), false));
    EXPECT_EQ(s.frameCount, 3);
    TAnimSequence missing("gone");
    EXPECT_FALSE(missing.ReadXml(str(("::" + (folder / "gone.xml")).c_str()), false));
    EXPECT_EQ(log.Count("Animation gone could not be read"), 1);
}

TEST(TAnimSequenceXmlTest, FrameGeometryAndRangeChecks) {
    TAnimSequence s("x");
    ASSERT_TRUE(Read(s, kThreeFrames));
    // The rectangle is relative to the frame's own registration point (3, 4): left 0 - 3, top 0 -
    // 4, right 10 - 3, bottom 20 - 4. The image's registration point (7, 8) plays no part.
    EXPECT_EQ(s.GetFrameRect(0), TRect(-3, -4, 7, 16));
    // Right and bottom are exclusive edges made from position plus size: 40 + 12 is 52 and 0 + 40
    // is 40.
    EXPECT_EQ(s.GetFrameSourceRect(2), TRect(40, 0, 52, 40));
    int x = -1, y = -1;
    s.GetFrameRegistration(2, &x, &y);
    EXPECT_EQ(x, -2);
    EXPECT_EQ(y, 9);
    // With three frames, 3 is the first index past the end. On the first pass x and y still hold
    // -2 and 9, so the zeros prove that the outputs are written for a bad index and not left
    // alone.
    for (int bad : {-1, 3, 1000, -1000000}) {
        s.GetFrameRegistration(bad, &x, &y);
        EXPECT_EQ(x, 0) << bad;
        EXPECT_EQ(y, 0) << bad;
        EXPECT_EQ(s.GetFrameRect(bad), TRect()) << bad;
        EXPECT_EQ(s.GetFrameSourceRect(bad), TRect()) << bad;
    }
}

}  // namespace
}  // namespace VO50
