// Tutorial pop-ups and their controller over the settable frame clock: the
// whole-dialog fade on and off, the text-only hide that leaves the dialog
// for the next tutorial to slide, the arrow's looping bounce, the font
// floor, and the controller's sounds, names and first-wins look-ups.

#include <gtest/gtest.h>

#include "core/script/text/TTextSprite.h"
#include "lib/adventure/GameplayTutorial.h"
#include "lib/adventure/GameplayTutorialController.h"
#include "lib/frame/TM_Transform.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/frame/WidgetGlSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// Only the name "long" gets a text too big for its box. Any other name, known or not, gets the
// short "ab", so font fitting matters in a single test.
str Text(const str& name) {
    if (name == str("long"))
        return "many words that never fit a tiny box however small the font gets in the end";
    return "ab";
}

// A test calls Make once, then drives the controller with Show, Hide and Frame. Frame moves the
// clock, so a fade or slide advances only as far as the test says.
class TutorialTest : public WidgetGl {
protected:
    TutorialTest() : WidgetGl(32, 32) {}
    void SetUp() override {
        WidgetGl::SetUp();
        // Must be set before Make: the fitted font sizes are read straight after Init, so the
        // texts are needed by then.
        SetTutorialTextSource(&Text);
        world.AddPng("dlg.png", 20, 10, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    }
    void TearDown() override {
        // The controller goes first, while the text source, the GL fixture and the recording audio
        // it reports to still exist.
        controller.reset();
        SetTutorialTextSource(nullptr);
        WidgetGl::TearDown();
    }
    // Entries are "key = table" pairs, spliced in beside the shared info table. The reference
    // stays valid until the controller is reset or Make is called again.
    GameplayTutorialController& Make(const std::string& entries) {
        controller = std::make_unique<GameplayTutorialController>();
        controller->Init(
            lua("{ info = { dialog = 'dlg.png', dialogsoundin = 'in', dialogsoundout = 'out' }, " + entries +
                " }"));
        return *controller;
    }
    // The 100 ms fade and 50 ms arrow time are what the frame lengths in the tests are measured
    // against. An empty extra leaves a trailing comma, which Lua accepts in a table.
    static std::string Entry(const std::string& name, const std::string& extra) {
        return "{ name = '" + name +
               "', fadetime = 100, arrowtime = 50, bounds = { x = 0, y = 0, w = 200, h = 40 },"
               " font = { 'fonts/test.mvec', 10, { 1, 1, 1, 1 } }, " +
               extra + " }";
    }

    LuaTables lua;
    // Keeps the sound calls in order as strings such as "play in". Declared before the controller,
    // so it is destroyed after it.
    RecordingAudio audio;
    std::unique_ptr<GameplayTutorialController> controller;
};

TEST_F(TutorialTest, AWholeDialogFadesOnAndOffWithItsSounds) {
    GameplayTutorialController& c =
        Make("a = " + Entry("first", "fadeon = true, fadeoff = true, dialogx = 30, dialogy = 40"));
    EXPECT_EQ(audio.calls, (std::vector<std::string>{"load in", "load out"}));
    ASSERT_EQ(c.GetTutorials().size(), 1u);
    GameplayTutorial& t = *c.GetTutorials()[0];
    // Half of the picture's 20 pixel width.
    EXPECT_EQ(c.GetDialogSprite().spec.origin.x, 10.0f);  // centred on its position
    c.Show("first", TVec2(0, 0));
    EXPECT_EQ(audio.calls.back(), "play in");
    EXPECT_TRUE(c.IsBusy());
    EXPECT_EQ(t.GetState(), GameplayTutorial::kShowing);
    EXPECT_EQ(c.GetSharedSpec().matrix.m[2][0], 30.0f);  // placed at once
    // A frame of no length starts the fade, so the next 50 ms count in full: 50 of 100 gives an
    // alpha of 0.5.
    Frame(0);
    Frame(50);
    EXPECT_NEAR(c.GetSharedSpec().alpha, 0.5f, 0.01f);
    Frame(50);
    EXPECT_EQ(t.GetState(), GameplayTutorial::kShown);
    EXPECT_FALSE(c.IsBusy());
    EXPECT_EQ(c.GetSharedSpec().alpha, 1.0f);
    // The arrow's fade is a step of its own that begins once the show has ended, so it needs its
    // own starting frame.
    Frame(0);
    Frame(100);
    EXPECT_EQ(t.GetArrowTransform().GetAlpha(), 1.0f);  // faded in after the show

    CountingCallback hidden;
    c.Hide(&hidden.record, false);  // fadeoff makes it a whole hide
    EXPECT_EQ(audio.calls.back(), "play out");
    Frame(0);
    Frame(100);
    EXPECT_EQ(hidden.calls, 1);
    EXPECT_EQ(c.GetSharedSpec().alpha, 0.0f);
    EXPECT_EQ(t.GetState(), GameplayTutorial::kHidden);
    EXPECT_EQ(c.GetCurrentName(), str("first"));  // still the current one
}

TEST_F(TutorialTest, ATextOnlyHideLeavesTheDialogForTheNextToSlide) {
    GameplayTutorialController& c = Make("a = " + Entry("one", "fadeon = true, dialogx = 10, dialogy = 10") +
                                         ", b = " + Entry("two", "dialogx = 50, dialogy = 10"));
    // Without a fade-on the shared dialog stays invisible.
    c.Show("two", TVec2(0, 0));
    Frame(0);
    Frame(100);
    EXPECT_EQ(c.GetSharedSpec().alpha, 0.0f);
    EXPECT_EQ(std::count(audio.calls.begin(), audio.calls.end(), "play in"), 0);

    // This tutorial has a fade-on, so it brings the shared dialog up to full alpha, which the rest
    // of the test relies on.
    c.Show("one", TVec2(0, 0));
    Frame(0);
    Frame(100);
    CountingCallback hidden;
    // Neither the argument nor the entry asks for a whole hide, so only the text fades and "out"
    // is not played.
    c.Hide(&hidden.record, false);
    Frame(0);
    Frame(100);
    EXPECT_EQ(hidden.calls, 1);
    EXPECT_EQ(std::count(audio.calls.begin(), audio.calls.end(), "play out"), 0);
    EXPECT_EQ(c.GetSharedSpec().alpha, 1.0f);  // the dialog stays
    EXPECT_EQ(c.GetTutorials()[0]->GetTextTransform().GetAlpha(), 0.0f);

    c.Show("two", TVec2(0, 0));
    Frame(0);
    Frame(50);
    const float x = c.GetSharedSpec().matrix.m[2][0];
    // Halfway through the slide from 10 to 50 only the bounds are checked, so the test does not
    // fix the slide's curve. The text's fade is held to 0.5.
    EXPECT_GT(x, 10.0f);
    EXPECT_LT(x, 50.0f);
    EXPECT_NEAR(c.GetTutorials()[1]->GetTextTransform().GetAlpha(), 0.5f, 0.01f);
    Frame(50);
    EXPECT_EQ(c.GetSharedSpec().matrix.m[2][0], 50.0f);
    EXPECT_EQ(c.GetSharedSpec().alpha, 1.0f);
}

TEST_F(TutorialTest, TheArrowBouncesInALoopAndFollowsAGivenPoint) {
    GameplayTutorialController& c =
        Make("a = " + Entry("one", "arrowx = 100, arrowy = 200, arrowdist = 20, arrowrotation = 0.25") +
             ", b = " + Entry("still", "arrowx = 5, arrowy = 6"));
    GameplayTutorial& t = *c.GetTutorials()[0];
    EXPECT_EQ(t.GetArrowRest().x, 100.0f);
    // With a rotation of 0.25 the whole distance of 20 falls on y: 200 + 20 = 220, while x stays
    // 100. The transform holds the rotation with its sign turned.
    EXPECT_NEAR(t.GetArrowFar().x, 100.0f, 1e-4f);
    EXPECT_NEAR(t.GetArrowFar().y, 220.0f, 1e-4f);
    EXPECT_NEAR(t.GetArrowTransform().GetRotationZ(), -0.25f, 1e-6f);
    // The given point replaces the rest position (100, 200), so the far end becomes 400 + 20 =
    // 420.
    c.Show("one", TVec2(300, 400));  // the path moves, its offset kept
    Frame(0);
    // Each step starts on the frame after the last one ended.
    for (int round = 0; round < 3; ++round) {
        Frame(50);
        EXPECT_EQ(c.GetArrowPosition().y, 400.0f) << round;
        // Starts the leg outwards; 25 of its 50 ms then cover half the distance, 410. The empty
        // frame at the end of the round starts the way back.
        Frame(0);
        Frame(25);
        EXPECT_EQ(c.GetArrowPosition().y, 410.0f) << round;
        Frame(25);
        EXPECT_EQ(c.GetArrowPosition().y, 420.0f) << round;
        Frame(0);
    }
    EXPECT_EQ(c.GetArrowPosition().x, 300.0f);
    c.Show("one", TVec2(0, 0));  // a second show replaces the bounce
    // A bounce loops without end, so one left over from the first show would go on moving the same
    // arrow beside the new one.
    EXPECT_EQ(TransformManager::Instance()->GetSequenceCount(&t.GetArrowTransform()), 1u);

    // A zero point leaves the arrow at its configured place, here (5, 6).
    c.Show("still", TVec2(0, 0));  // no distance: it stays put
    Frame(0);
    Frame(30);
    EXPECT_EQ(c.GetArrowPosition().x, 5.0f);
    EXPECT_EQ(c.GetArrowPosition().y, 6.0f);
}

// The long text does not fit even at the smallest size, so fitting has to end at the floor. The
// short text fits at once and keeps its 12, which shows that fitting does not shrink without need.
TEST_F(TutorialTest, FontFittingStopsAtTheFloor) {
    GameplayTutorialController& c = Make(
        "a = { name = 'long', bounds = { w = 20, h = 8 }, font = { 'fonts/test.mvec', 12, { 1, 1, 1, 1 } } },"
        " b = { name = 'short', bounds = { w = 200, h = 40 }, font = { 'fonts/test.mvec', 12, { 1, 1, 1, 1 } "
        "} }");
    ASSERT_EQ(c.GetTutorials().size(), 2u);
    EXPECT_EQ(c.GetTutorials()[0]->GetFontSize(), GameplayTutorial::kMinFontSize);
    EXPECT_EQ(c.GetTutorials()[1]->GetFontSize(), 12);
    EXPECT_EQ(c.GetTutorials()[1]->GetTextSprite()->GetAlignment(), 5u);
}

TEST_F(TutorialTest, DuplicateNamesFirstWinsAndUnknownNamesAreIgnored) {
    GameplayTutorialController& c =
        Make("b = " + Entry("same", "index = 2") + ", a = " + Entry("same", "index = 1") +
             ", c = " + Entry("other", ""));
    // Built in key order, so "a" comes first whatever Lua's order.
    EXPECT_EQ(c.GetTutorials()[0]->GetIndex(), 1);
    // The result is the position in the list, 0, and not the entry's own index value, which is 1.
    EXPECT_EQ(c.GetIndex("same"), 0);
    EXPECT_EQ(c.GetIndex("none"), -1);
    EXPECT_FALSE(c.IsBusy());
    EXPECT_EQ(c.GetCurrentName(), str());
    EXPECT_EQ(c.GetArrowPosition().x, 0.0f);
    // Changes each tutorial of that name, unlike Show below, which takes the first.
    c.SetFadeOn("same", true);
    EXPECT_TRUE(c.GetTutorials()[0]->GetFadeOn() && c.GetTutorials()[1]->GetFadeOn());
    EXPECT_FALSE(c.GetTutorials()[2]->GetFadeOn());
    c.Show("same", TVec2(0, 0));
    EXPECT_EQ(c.GetCurrent(), c.GetTutorials()[0].get());
    // An unknown name leaves the current tutorial in place.
    c.Show("none", TVec2(0, 0));
    EXPECT_EQ(c.GetCurrent(), c.GetTutorials()[0].get());
    c.Pause();
    c.Resume();
    const std::vector<std::string> tail(audio.calls.end() - 4, audio.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"pause in", "pause out", "resume in", "resume out"}));
    // Destroyed here and not in TearDown, so that the release calls can still be read; the later
    // reset then finds nothing to do.
    controller.reset();
    EXPECT_EQ(std::vector<std::string>(audio.calls.end() - 2, audio.calls.end()),
              (std::vector<std::string>{"release in", "release out"}));
}

TEST_F(TutorialTest, PauseHoldsTheShow) {
    GameplayTutorialController& c = Make("a = " + Entry("one", "fadeon = true"));
    c.Show("one", TVec2(0, 0));
    Frame(0);
    Frame(50);
    c.Pause();
    // Five times the whole fade passes while paused, and none of it may count.
    Frame(500);
    EXPECT_NEAR(c.GetSharedSpec().alpha, 0.5f, 0.01f);
    c.Resume();
    // The fade is already under way, so no empty frame is needed: the 50 ms from before the pause
    // and these 50 make up its 100.
    Frame(50);
    EXPECT_EQ(c.GetSharedSpec().alpha, 1.0f);
}

}  // namespace
}  // namespace zvlib::test
