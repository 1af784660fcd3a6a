// Conversations on the GL device with a settable frame clock: chains and
// their heads, line timing with and without a voice, the floating text,
// the log and its slider, the info box, the saved record and the goal
// sentences.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "core/foundation/Log.h"
#include "core/script/text/TTextSprite.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/ConversationDialog.h"
#include "lib/adventure/ConversationState.h"
#include "lib/adventure/ConversationSupport.h"
#include "lib/adventure/ConversationText.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GoalText.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/ProgressBar.h"
#include "lib/widgets/TextObject.h"
#include "tests/lib/adventure/AdventureTestSupport.h"
#include "tests/lib/frame/WidgetGlSupport.h"

namespace zvlib::test {
namespace {

using namespace VO50;

// Voices that end when the test says so.
class FakeVoice : public ConversationVoice {
public:
    FakeVoice() { SetConversationVoice(this); }
    ~FakeVoice() override { SetConversationVoice(nullptr); }
    uint32_t Load(const str& name) override {
        names.push_back(name.CStr());
        return uint32_t(names.size());
    }
    void Play(uint32_t h, VoiceListener* l) override { playing[h] = l; }
    void Stop(uint32_t h) override { playing.erase(h); }
    void Pause(uint32_t) override {}
    void Resume(uint32_t) override {}
    void Release(uint32_t) override {}
    void End(uint32_t h) {
        auto it = playing.find(h);
        ASSERT_NE(it, playing.end());
        VoiceListener* l = it->second;
        playing.erase(it);
        l->OnVoiceEnded();
    }
    std::vector<std::string> names;
    std::map<uint32_t, VoiceListener*> playing;
};

// The controller with the pointer and the log button in the test's hands.
class TestController : public ConversationController {
public:
    using ConversationController::ConversationController;
    bool IsLogButtonDown() const override { return logButton; }
    TVec2 GetPointer() const override { return pointer; }
    bool IsLeftButtonHeld() const override { return held; }
    uint32_t GetFrameDelta() const override { return delta; }
    bool logButton = false;
    bool held = false;
    TVec2 pointer{-100, -100};
    uint32_t delta = 0;
};

// A description whose lines are 24 pixels high (text box 20 + buffer 4).
const char* kDescription =
    "{dialogtext={font={'fonts/test.mvec',10,{1,1,1,1}}, w=200, h=20}, timeperword=100, mindisplaytime=250,"
    " maxtextwidth=300, heightbuffer=4, timeconversationadjust=100, collisionwidth=300, collisionxoffset=10,"
    " backgroundwidth=320, backgroundcolors={{1,0,0,1},{0,1,0,1}}, conversationhilightcolor={0,0,1,1},"
    " maxinternalheight=60, conversationbreakheight=6, bottominternaly=700, bottomframey=768, framex=100,"
    " framewidth=400, cliprectwidth=300, bottomrendery=700, scrimcolor={0,0,0,0.5}, textwidth=250,"
    " texttimefade=50, texttimemove=50, textdistancemove=-20, mintextgap=5, bordergap=8, boxtimeboxfade=40,"
    " boxtimedialogfade=40, boxtimeboxmove=40, buttontextok='OK', buttontextnext='Next',"
    " goaltextheader='Goal: %s', goaltextobject={font={'fonts/test.mvec',10,{1,1,1,1}}, w=100, h=12}}";

const char* kTable =
    "{a={text='Hello', nextconversation='b'}, b={text='one two three four'}, c={text='Hi', "
    "nextconversation='b'},"
    " d={text='Lost', nextconversation='zz'}, e={text='E', nextconversation='f'}, f={text='F', "
    "nextconversation='e'},"
    " v={text='Spoken line', sound='voice1'}, x={text='Ex'}}";

class ConversationGl : public WidgetGl {
protected:
    ConversationGl() : WidgetGl(64, 48) {}
    bool Logged(const std::string& text) {
        for (const std::string& l : logLines.Lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::unique_ptr<TestController> MakeController(CountingCallback* listener = nullptr) {
        return std::make_unique<TestController>(nullptr, lua(kTable), &lua(kDescription),
                                                listener ? listener->record : GameplayCallback());
    }
    // Frames of ms each until the predicate holds (at most 200 frames).
    template <typename P>
    bool RunUntil(P p, uint32_t ms = 10, TestController* c = nullptr) {
        for (int i = 0; i < 200 && !p(); ++i) {
            if (c) {
                c->delta = ms;
                c->Update(true, TDrawSpec());
            }
            Frame(ms);
        }
        return p();
    }

    FakeVoice voice;
    LuaTables lua;
    VO50::test::RenderLogCapture logLines;
};

std::vector<std::string> Names(const std::vector<str>& v) {
    std::vector<std::string> out;
    for (const str& s : v) out.push_back(s.CStr());
    return out;
}

TEST_F(ConversationGl, ChainsGroupIntoConversationsAndACycleStopsAtItsFirstRepeat) {
    EXPECT_EQ(Names(FindConversationHeads(lua(kTable))),
              (std::vector<std::string>{"a", "c", "d", "f", "v", "x"}));
    auto c = MakeController();
    struct Case {
        const char* name;
        size_t lines;
    } cases[] = {{"a", 2}, {"c", 2}, {"d", 1}, {"f", 2}, {"x", 1}};
    for (const Case& k : cases) {
        const auto conv = c->FindConversation(k.name);
        ASSERT_TRUE(conv) << k.name;
        EXPECT_EQ(conv->GetLineCount(), k.lines) << k.name;  // the shared tail b belongs to both a and c
        EXPECT_EQ(conv->GetHeight(), 24u * k.lines) << k.name;
        EXPECT_EQ(conv->bounds, TRect(10, -int32_t(24 * k.lines), 310, 0)) << k.name;
    }
    EXPECT_FALSE(c->FindConversation("b"));
    // The cycle ends at its repeat; the play window says so, with its file
    // (PlaceContentCheckTest).
    EXPECT_EQ(c->FindConversation("f")->GetCycleBack(), str("f"));
    EXPECT_EQ(c->FindConversation("a")->GetCycleBack(), str());
    EXPECT_FALSE(Logged("leads back"));
    // A head that is not a table gives no lines.
    Conversation empty(lua(kTable), &lua(kDescription), "nothing");
    EXPECT_EQ(empty.GetLineCount(), 0u);
    EXPECT_EQ(empty.bounds.top, 0);
    EXPECT_FALSE(empty.GetDialog(0));
}

TEST_F(ConversationGl, DisplayTimeIsTimePerWordTimesWordsAtLeastTheMinimum) {
    struct Case {
        const char* text;
        uint32_t time;
    } cases[] = {{"Hello", 250}, {"one two", 250}, {"one two three four", 400}, {"", 0}};
    for (const Case& k : cases) {
        LuaTables t;
        ConversationDialog line(t(std::string("{text='") + k.text + "'}"), &lua(kDescription));
        EXPECT_EQ(line.displayTime, k.time) << k.text;
        EXPECT_EQ(line.GetHeight(), 24u);
    }
}

TEST_F(ConversationGl, ALineWithAVoiceEndsAtTheLaterOfItsVoiceAndItsTime) {
    for (bool voiceFirst : {true, false}) {
        ConversationDialog line(lua("{text='Spoken line', sound='voice1'}"), &lua(kDescription));
        ASSERT_NE(line.soundHandle, 0u);
        CountingCallback ended;
        line.Start(ended.record, false);
        if (voiceFirst) voice.End(line.soundHandle);
        line.elapsed = 249;
        line.CheckEnd();
        EXPECT_EQ(ended.calls, 0) << voiceFirst;
        line.elapsed = 250;
        line.CheckEnd();
        EXPECT_EQ(ended.calls, voiceFirst ? 1 : 0) << voiceFirst;
        if (!voiceFirst) {
            voice.End(line.soundHandle);
            EXPECT_EQ(ended.calls, 1);
        }
        EXPECT_FALSE(line.running);
    }
    // Without voice and text the line ends at its first end test.
    ConversationDialog silent(lua("{}"), &lua(kDescription));
    CountingCallback ended;
    silent.Start(ended.record, false);
    EXPECT_EQ(ended.calls, 1);
}

TEST_F(ConversationGl, AMissingDescriptionIsReportedAndTheLineStaysEmpty) {
    ConversationDialog line(lua("{text='Hi'}"), nullptr);
    EXPECT_EQ(line.GetText(), str());
    EXPECT_TRUE(Logged("ERROR:Cannot find text in info table.   FILE:conversationdialog LINE:54"));
    ConversationDialog noText(lua("{text='Hi'}"), &lua("{}"));
    EXPECT_TRUE(Logged("ERROR:Cannot find text in info table.   FILE:conversationdialog LINE:74"));
}

// Lines nobody speaks (the info box's) look for no portrait; a speaker
// whose portrait is missing is looked for quietly, however many of its lines
// there are and however often the place is built and its log drawn: the
// lines name the portraits they lack, and the place's build says it once,
// naming the conversation and the speaker.
TEST_F(ConversationGl, OnlyASpeakerHasAPortraitAndAMissingOneIsSaidOnce) {
    world.AddPng("faces/ann_60x60.png", 20, 20, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    world.AddPng("faces/ann_125x125.png", 40, 40, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    const std::string description = std::string(kDescription).insert(1, "imagepath='faces/', ");
    const char* table =
        "{i={text='Info'}, j={text='More info'}, a={text='Hello', charactertospeak='ann', "
        "nextconversation='b'},"
        " b={text='Hi', charactertospeak='zed', nextconversation='c'}, c={text='Ho', "
        "charactertospeak='zed'}}";
    for (int place = 0; place < 3; ++place) {
        TestController c(nullptr, lua(table), &lua(description.c_str()), GameplayCallback());
        for (const char* name : {"i", "j", "a"}) c.AddToLog(name);
        c.logButton = true;
        for (int frame = 0; frame < 5; ++frame) {
            c.delta = 10;
            c.Update(true, TDrawSpec());
            Frame(10);
        }
        const auto a = c.FindConversation("a");
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->GetLineCount(), 3u);
        EXPECT_EQ(std::string(a->GetDialog(0)->missingPortraits.CStr()), "");
        for (size_t zed : {1u, 2u})
            EXPECT_EQ(std::string(a->GetDialog(zed)->missingPortraits.CStr()),
                      "faces/zed_60x60 or faces/zed_125x125");
        EXPECT_EQ(std::string(a->GetLineKey(1).CStr()), "b");
        EXPECT_NE(a->GetDialog(0)->avatarTextures[0], nullptr);
    }
    int nobody = 0, zed = 0, ann = 0;
    for (const std::string& l : logLines.Lines()) {
        nobody += l.find("faces/_") != std::string::npos;
        zed += l.find("faces/zed") != std::string::npos;
        ann += l.find("faces/ann") != std::string::npos;
    }
    EXPECT_EQ(nobody, 0);
    EXPECT_EQ(zed, 0);
    EXPECT_EQ(ann, 0);
}

TEST_F(ConversationGl, TheFloatingTextSwitchesToASecondConversationAfterTakingTheFirstAway) {
    auto c = MakeController();
    c->AddToLog("a");
    c->AddToLog("x");
    ASSERT_TRUE(c->ShowConversation("a"));
    EXPECT_EQ(c->GetState(), ConversationController::kFloating);
    ConversationText& text = c->GetFloatingText();
    Frame(0);
    ASSERT_TRUE(RunUntil([&] { return text.line && text.line->running; }, 10, c.get()));
    EXPECT_EQ(text.line->textKey, str("Hello"));
    ASSERT_TRUE(c->ShowConversation("x"));
    ASSERT_TRUE(
        RunUntil([&] { return text.conversation && text.conversation->GetName() == str("x"); }, 10, c.get()));
    EXPECT_EQ(text.lineIndex, 0);
    // x has one line of 250 ms: the text finishes and the controller goes idle.
    ASSERT_TRUE(RunUntil([&] { return c->GetState() == ConversationController::kIdle; }, 10, c.get()));
    EXPECT_FALSE(text.IsShowing());
}

TEST_F(ConversationGl, UnknownNamesAreReportedAndNothingStarts) {
    CountingCallback listener;
    auto c = MakeController(&listener);
    EXPECT_FALSE(c->ShowConversation("a"));  // not in the log
    ConversationController::ShowInfoParam p;
    p.name = "nope";
    EXPECT_FALSE(c->ShowInfoConversation(p));
    EXPECT_EQ(c->GetState(), ConversationController::kIdle);
    EXPECT_EQ(listener.calls, 0);
    EXPECT_TRUE(Logged("ShowConversation: 'a' is not in the conversation log"));
    EXPECT_TRUE(Logged("ShowInfoConversation: no conversation named 'nope'"));
}

// What a location names that is not there is dropped, never silently: a
// chain's next line, a logged conversation in a saved record.
TEST_F(ConversationGl, ANextLineOrASavedLogEntryThatIsNotThereIsLeftOutWithALogLine) {
    auto c = MakeController();
    const auto lost = c->FindConversation("d");  // "nextconversation" = 'zz'
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->GetLineCount(), 1u);
    // The play window says it, with its file (PlaceContentCheckTest).
    EXPECT_EQ(lost->GetMissingNext(), str("zz"));
    EXPECT_FALSE(Logged("'zz'"));
    // A saved log of x, a name the location lost, and a.
    const std::vector<uint8_t> record{3, 1, 'x', 4, 'g', 'o', 'n', 'e', 1, 'a', 0};
    c->LoadState(record.data(), record.size());
    ASSERT_EQ(c->GetLog().size(), 2u);
    EXPECT_EQ(c->GetLog()[0]->GetName(), str("x"));
    EXPECT_EQ(c->GetLog()[1]->GetName(), str("a"));
    EXPECT_TRUE(
        Logged("Saved conversation log: the location has no conversation 'gone' any more; it is left "
               "out of the log."));
}

TEST_F(ConversationGl, TheLogStacksConversationsWithTheirColoursAndOpensAndClosesWithTheListener) {
    CountingCallback listener;
    auto c = MakeController(&listener);
    EXPECT_FALSE(c->OnMouseDown(TVec2(0, 0), TDrawSpec()));  // idle
    c->logButton = true;
    EXPECT_FALSE(c->OnMouseDown(TVec2(0, 0), TDrawSpec()));  // empty log: nothing opens
    c->AddToLog("x");
    c->AddToLog("a");
    c->AddToLog("x");   // already there
    c->AddToLog("zz");  // not a conversation
    ASSERT_EQ(c->GetLog().size(), 2u);
    EXPECT_EQ(c->GetLog()[0]->GetPosition().y, 0.0f);
    EXPECT_EQ(c->GetLog()[1]->GetPosition().y, 6.0f + 48.0f);
    EXPECT_EQ(c->GetLog()[0]->GetBackground()[0].color, 0xFFFF0000u);
    EXPECT_EQ(c->GetLog()[1]->GetBackground()[0].color, 0xFF00FF00u);
    EXPECT_EQ(c->GetVisibleHeight(), 60.0f);  // 24 + 48 capped

    EXPECT_TRUE(c->OnMouseDown(TVec2(0, 0), TDrawSpec()));
    EXPECT_EQ(c->GetState(), ConversationController::kAnimating);
    EXPECT_FALSE(c->IsLogHidden());
    // Opened, the last entry's bottom sits at the bottom of the visible area.
    EXPECT_EQ(c->GetContentOffset(), 60.0f - 54.0f);
    ASSERT_TRUE(RunUntil([&] { return c->GetState() == ConversationController::kLogOpen; }));
    EXPECT_EQ(c->GetFrameY(), 700.0f - 60.0f);
    EXPECT_EQ(c->GetScrimAlpha(), 1.0f);
    c->OnMouseDown(TVec2(0, 0), TDrawSpec());  // the button again closes
    EXPECT_TRUE(c->IsLogHidden());
    ASSERT_TRUE(RunUntil([&] { return c->GetState() == ConversationController::kIdle; }));
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(c->GetFrameY(), 768.0f);
}

// The log is as high as its rows and the gaps between them, so that rows
// that fit are all seen, the first from its top; past the maximum it keeps
// the maximum and scrolls.
TEST_F(ConversationGl, TheLogIsAsHighAsItsRowsAndTheirGaps) {
    const struct {
        std::vector<const char*> heard;
        float height;
    } cases[] = {
        {{"x"}, 24.0f},
        {{"x", "d"}, 24.0f + 6.0f + 24.0f},
        {{"x", "d", "v"}, 60.0f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.heard.size());
        auto c = MakeController();
        for (const char* name : k.heard) c->AddToLog(name);
        EXPECT_EQ(c->GetVisibleHeight(), k.height);
        c->logButton = true;
        ASSERT_TRUE(c->OnMouseDown(TVec2(0, 0), TDrawSpec()));
        c->logButton = false;
        ASSERT_TRUE(RunUntil([&] { return c->GetState() == ConversationController::kLogOpen; }, 10, c.get()));
        const auto& first = *c->GetLog().front();
        const float firstTop =
            c->GetFrameY() + c->GetContentOffset() + first.GetPosition().y - float(first.GetHeight());
        if (k.height < 60.0f)
            EXPECT_EQ(firstTop, c->GetFrameY()) << "the first row is not seen from its top";
        else
            EXPECT_LT(firstTop, c->GetFrameY()) << "a full log shows its last row, the first scrolled out";
    }
}

TEST_F(ConversationGl, TheKnobFollowsTheContentAndTheLogAreaFollowsTheClip) {
    auto c = MakeController();
    c->AddToLog("x");  // 24 high: fits, H below the maximum
    c->logButton = true;
    ASSERT_TRUE(c->OnMouseDown(TVec2(0, 0), TDrawSpec()));
    c->logButton = false;
    ASSERT_TRUE(RunUntil([&] { return c->GetState() == ConversationController::kLogOpen; }, 10, c.get()));
    // One entry: no content range, the knob at the middle of its travel.
    const float top = 0.0f, bottom = 24.0f;  // arrows at 0 and 0 + H, no offsets
    EXPECT_FLOAT_EQ(c->GetKnobY(), top + (bottom - top) * 0.5f);
    // Fitting content: any point of the clip rectangle is in the log.
    const TRect clip = c->GetClipRect();
    EXPECT_EQ(clip, TRect(100 + 10, int(700 - 24), 100 + 10 + 300, 700));
    EXPECT_TRUE(c->IsInLogArea(TVec2(float(clip.left), float(clip.top) + 1)));
    EXPECT_FALSE(c->IsInLogArea(TVec2(float(clip.left) - 1, float(clip.top) + 1)));
    // A click on the entry replays it and keeps the log open; outside closes it.
    EXPECT_TRUE(c->OnMouseDown(TVec2(150, 690), TDrawSpec()));
    EXPECT_TRUE(c->GetLog()[0]->GetDialog(0)->running || c->GetLog()[0]->GetCurrentIndex() == 1);
    EXPECT_FALSE(c->IsLogHidden());
    EXPECT_TRUE(c->OnMouseDown(TVec2(5, 5), TDrawSpec()));
    EXPECT_TRUE(c->IsLogHidden());
}

TEST_F(ConversationGl, TheLogBlockAndTheBandUnderItAreDrawnInTheirColours) {
    const char* description =
        "{dialogtext={font={'fonts/test.mvec',10,{1,1,1,1}}, w=0, h=8}, heightbuffer=0, collisionwidth=20,"
        " backgroundwidth=20, backgroundcolors={{1,0,0,1},{0,1,0,1}}, conversationhilightcolor={0,0,1,1},"
        " maxinternalheight=100, bottominternaly=40, bottomframey=48, framex=4, framewidth=30, "
        "cliprectwidth=30,"
        " bottomrendery=48, scrimcolor={0,0,0,0}}";
    TestController c(nullptr, lua("{x={}}"), &lua(description), GameplayCallback());
    c.AddToLog("x");
    c.logButton = true;
    ASSERT_TRUE(c.OnMouseDown(TVec2(0, 0), TDrawSpec()));
    c.logButton = false;
    ASSERT_TRUE(RunUntil([&] { return c.GetState() == ConversationController::kLogOpen; }, 10, &c));
    // Frame at y 40 - 8 = 32, the entry's 8-pixel block ends at its bottom
    // (y 40); the 20-pixel band below it has the next colour (green).
    legend = {{0xFFFF0000u, 'r'}, {0xFF00FF00u, 'g'}, {0xFF0000FFu, 'b'}};
    auto px = Render([&] { c.Draw(TDrawSpec()); });
    EXPECT_EQ(Row(px, 35, 0, 30), "....rrrrrrrrrrrrrrrrrrrr......");
    EXPECT_EQ(Row(px, 44, 0, 36), "....gggggggggggggggggggggggggggggg..");
    // Under the pointer the block takes the highlight colour.
    c.pointer = TVec2(10, 35);
    c.Update(true, TDrawSpec());
    px = Render([&] { c.Draw(TDrawSpec()); });
    EXPECT_EQ(Row(px, 35, 0, 30), "....bbbbbbbbbbbbbbbbbbbb......");
}

// Under a parent that moves it, the scrim is drawn moved by the parent
// once, frame after frame.
TEST_F(ConversationGl, TheScrimFollowsAMovedParentWithoutDrifting) {
    const char* description =
        "{dialogtext={font={'fonts/test.mvec',10,{1,1,1,1}}, w=0, h=8}, heightbuffer=0, collisionwidth=20,"
        " backgroundwidth=20, backgroundcolors={{1,0,0,1}}, maxinternalheight=100, bottominternaly=40,"
        " bottomframey=48, framex=10, framewidth=20, cliprectwidth=20, bottomrendery=48,"
        " scrimcolor={0,0,1,1}}";
    TestController c(nullptr, lua("{x={}}"), &lua(description), GameplayCallback());
    c.AddToLog("x");
    c.logButton = true;
    ASSERT_TRUE(c.OnMouseDown(TVec2(0, 0), TDrawSpec()));
    c.logButton = false;
    ASSERT_TRUE(RunUntil([&] { return c.GetState() == ConversationController::kLogOpen; }, 10, &c));
    ASSERT_TRUE(RunUntil([&] { return c.GetScrimAlpha() == 1.0f; }, 10, &c));
    legend = {{0xFF0000FFu, 'b'}};
    TDrawSpec parent;
    parent.matrix.m[2][0] = 5.0f;
    for (int frame = 0; frame < 3; ++frame) {
        const auto px = Render([&] { c.Draw(parent); });
        // Left of the moved frame column (x 15) the scrim starts at 5.
        EXPECT_EQ(Row(px, 5, 0, 16), ".....bbbbbbbbbbb") << "frame " << frame;
        EXPECT_FLOAT_EQ(c.GetScrim()[0].x, 5.0f) << "frame " << frame;
    }
}

TEST_F(ConversationGl, TheInfoBoxLaysOutItsLineAndGoalAndClosesIntoTheLog) {
    CountingCallback listener;
    auto c = MakeController(&listener);
    ConversationController::ShowInfoParam p;
    p.Reset();
    p.name = "a";
    p.addToLog = true;
    p.goalText = "open the %n door %s%s";
    p.targetX = 300;
    p.targetY = 200;
    ASSERT_TRUE(c->ShowInfoConversation(p));
    ConversationBox& box = c->GetBox();
    EXPECT_EQ(box.GetState(), 1);
    // The goal text is placed as written: its "%" sequences are not formats.
    EXPECT_EQ(box.goalTextObject->GetTextSprite()->GetText(), str("Goal: open the %n door %s%s"));
    // No avatar, no button: B = 0 + 8 = 8, g = max(5, 8) = 8, T = 20, G = 12:
    // H = 8 + 16 + 20 + 12 = 56; the goal sits at (0 + 8, 20 + 16).
    EXPECT_EQ(box.contentHeight, 56);
    EXPECT_EQ(box.goalPosition, TVec2(8, 36));
    EXPECT_EQ(box.rect, TRect(0, 0, 300, 56));
    EXPECT_TRUE(box.progressBar == nullptr);
    ASSERT_TRUE(RunUntil([&] { return box.GetState() == 2; }));
    EXPECT_EQ(c->GetLog().size(), 0u);
    box.Close();
    ASSERT_TRUE(RunUntil([&] { return c->GetState() == ConversationController::kIdle; }));
    EXPECT_EQ(box.GetState(), 0);
    EXPECT_EQ(listener.calls, 1);
    ASSERT_EQ(c->GetLog().size(), 1u);  // closed into the log
    EXPECT_EQ(c->GetLog()[0]->GetName(), str("a"));

    // Without a goal the sentence is emptied, not shown as the bare header.
    p.goalText = str();
    p.addToLog = false;
    ASSERT_TRUE(c->ShowInfoConversation(p));
    EXPECT_EQ(box.goalTextObject->GetTextSprite()->GetText(), str());
    EXPECT_EQ(box.contentHeight, 16 + 20);
}

// A box shown while the one before is still fading its contents out
// (closed and replaced at once, as the play window does for a new info
// box): the old fade must not shrink and close the new box.
TEST_F(ConversationGl, ABoxShownWhileTheLastOneClosesStaysOpen) {
    CountingCallback listener;
    // The box moves slower than its contents fade.
    std::string description = kDescription;
    description.replace(description.find("boxtimeboxmove=40"), 17, "boxtimeboxmove=300");
    auto c = std::make_unique<TestController>(nullptr, lua(kTable), &lua(description), listener.record);
    ConversationController::ShowInfoParam p;
    p.Reset();
    p.name = "a";
    p.targetX = 300;
    p.targetY = 200;
    ASSERT_TRUE(c->ShowInfoConversation(p));
    ConversationBox& box = c->GetBox();
    ASSERT_TRUE(RunUntil([&] { return box.GetState() == 2; }));
    box.Close();
    p.name = "d";
    ASSERT_TRUE(c->ShowInfoConversation(p));
    ASSERT_TRUE(RunUntil([&] { return box.GetState() == 2; }));
    for (int i = 0; i < 100; ++i) Frame(10);
    EXPECT_EQ(box.GetState(), 2);
    EXPECT_EQ(c->GetState(), ConversationController::kInfoBox);
    EXPECT_EQ(listener.calls, 0);
}

TEST_F(ConversationGl, TheProgressBarIsHiddenForMinusOne) {
    const std::string d =
        std::string(kDescription).substr(0, std::string(kDescription).size() - 1) + ", progressbartable={}}";
    TestController c(nullptr, lua(kTable), &lua(d), GameplayCallback());
    ConversationController::ShowInfoParam p;
    p.Reset();
    p.name = "x";
    ASSERT_TRUE(c.ShowInfoConversation(p));
    ASSERT_TRUE(c.GetBox().progressBar);
    EXPECT_TRUE(c.GetBox().progressBar->hidden);
    p.progress = 0.5f;
    c.GetBox().Close();
    ASSERT_TRUE(RunUntil([&] { return c.GetState() == ConversationController::kIdle; }));
    ASSERT_TRUE(c.ShowInfoConversation(p));
    EXPECT_FALSE(c.GetBox().progressBar->hidden);
    Frame(0);
    ASSERT_TRUE(RunUntil([&] { return c.GetBox().progressBar->GetFill() == 0.5f; }));
}

TEST_F(ConversationGl, TheSavedRecordHasItsSizeAndRestoresTheFloatingTextAndTheInfoBox) {
    auto c = MakeController();
    std::vector<uint8_t> bytes;
    c->SaveState(bytes);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(c->GetStateSize(), 2);

    c->AddToLog("x");
    c->AddToLog("a");
    ASSERT_TRUE(c->ShowConversation("a"));
    bytes.clear();
    c->SaveState(bytes);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{2, 1, 'x', 1, 'a', 1, 2, 1, 'a'}));
    EXPECT_EQ(c->GetStateSize(), int(bytes.size()));
    auto restored = MakeController();
    restored->LoadState(bytes.data(), bytes.size());
    EXPECT_EQ(restored->GetLog().size(), 2u);
    EXPECT_EQ(restored->GetState(), ConversationController::kFloating);
    EXPECT_EQ(restored->GetFloatingText().conversation->GetName(), str("a"));
    EXPECT_EQ(restored->GetFloatingText().lineIndex, 0);

    auto boxed = MakeController();
    ConversationController::ShowInfoParam p;
    p.Reset();
    p.name = "x";
    p.text = "Changed";
    p.addToLog = true;
    ASSERT_TRUE(boxed->ShowInfoConversation(p));
    bytes.clear();
    boxed->SaveState(bytes);
    const std::vector<uint8_t> expected{0, 1, 4, 1, 'x', 7, 'C', 'h', 'a', 'n', 'g', 'e', 'd', 1};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(boxed->GetStateSize(), int(bytes.size()));
    auto again = MakeController();
    again->LoadState(bytes.data(), bytes.size());
    EXPECT_EQ(again->GetState(), ConversationController::kInfoBox);
    EXPECT_EQ(again->GetBox().conversation->GetDialog(0)->GetText(), str("Changed"));
}

TEST_F(ConversationGl, ADamagedRecordIsDroppedWithALogLine) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"empty", {}},
                 {"name past the end", {1, 9, 'x'}},
                 {"no showing byte", {1, 1, 'x'}},
                 {"kind 4 without its flag", {0, 1, 4, 1, 'x', 0}},
                 {"nul in a name", {1, 1, 0, 0}}};
    for (const Case& k : cases) {
        auto c = MakeController();
        c->LoadState(k.bytes.data(), k.bytes.size());
        EXPECT_TRUE(c->GetLog().empty()) << k.name;
        EXPECT_EQ(c->GetState(), ConversationController::kIdle) << k.name;
    }
    EXPECT_TRUE(Logged("Saved conversation state dropped: the record ends inside the log count at byte 0."));
    EXPECT_TRUE(Logged("Saved conversation state dropped: a logged name holds a NUL byte at byte 2."));
}

TEST_F(ConversationGl, NamesThatDoNotFitTheirCountByteAreReportedAndLeftOut) {
    ConversationStateRecord r;
    r.logNames = {str(std::string(256, 'n').c_str()), "ok"};
    r.showing = 1;
    r.kind = 2;
    r.shownName = str(std::string(300, 's').c_str());
    std::vector<std::string> problems;
    std::vector<uint8_t> bytes;
    r.Write(bytes, &problems);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 'o', 'k', 0}));
    EXPECT_EQ(r.GetSize(), bytes.size());
    EXPECT_EQ(problems.size(), 2u);
}

TEST_F(ConversationGl, GoalSentencesColourTheirFontSpansAndKeepPercentSignsLiterally) {
    GoalText goal(&lua("{colorarea='#ff0000'}"));
    EXPECT_EQ(goal.Colour("Use the <font>key</font> on the <font>door</font>"),
              str("Use the <font color='#ff0000'>key</font> on the <font color='#ff0000'>door</font>"));
    EXPECT_EQ(conversation::SubstituteFirst("Goal: %s %n %s%s", "x%d"), str("Goal: x%d %n %s%s"));

    auto door = std::make_shared<GameplayArea>(
        lua("{name='door', actualname='frontdoor', image='door', events={coin='a', key='b'}}"), lua("{}"));
    auto wall = std::make_shared<GameplayArea>(lua("{name='wall', image='wall', events={}}"), lua("{}"));
    std::vector<std::shared_ptr<GameplayInventory>> items{std::make_shared<GameplayInventory>("key"),
                                                          std::make_shared<GameplayInventory>("coin")};
    const std::vector<JournalEntry> journal{{"frontdoor", "coin", "Pay <font>the door</font> 5%s"},
                                            {"frontdoor", "key", "Open <font>the door</font>"}};
    str out = "start:";
    goal.Compose(items, str(), out, {door, wall}, journal, false);
    EXPECT_EQ(out, str("start:Open <font color='#ff0000'>the door</font><br>"
                       "Pay <font color='#ff0000'>the door</font> 5%s<br>"));
    str first;
    goal.ComposeForArea(items, str(), first, door, journal);
    EXPECT_EQ(first, str("Open <font color='#ff0000'>the door</font><br>"));
    str none;
    goal.Compose(items, str(), none, {wall}, journal, false);
    EXPECT_EQ(none, str());
}

// The description with a 10 x 10 up and down arrow and a two-frame knob:
// the arrows at the frame's right edge, the knob travelling 10..50.
std::string SliderDescription() {
    const std::string d(kDescription);
    return d.substr(0, d.size() - 1) +
           ", imageupstatic='up.png', imageupover='up.png', imagedownstatic='down.png',"
           " imagedownover='down.png', arrowxscale=1, arrowyscale=1, sliderrailknobybuffer=10,"
           " imagesliderknob='knob.xml', sliderknobx=385}";
}

class ConversationSlider : public ConversationGl {
protected:
    void SetUp() override {
        ConversationGl::SetUp();
        world.AddPng("up.png", 10, 10, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
        world.AddPng("down.png", 10, 10, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
        Animation("knob", 20, 10, {{0, 0, 10, 10, 0, 0, 0xFFFFFFFFu}, {10, 0, 10, 10, 0, 0, 0xFFFFFFFFu}});
        c = std::make_unique<TestController>(nullptr, lua(kTable), &lua(SliderDescription()),
                                             GameplayCallback());
        // Entries 24, 48 and 48 high, their bottoms at 0, 54 and 108: more
        // than the 60 pixels shown, so the last one opens at the bottom.
        for (const char* name : {"x", "a", "c"}) c->AddToLog(name);
        c->logButton = true;
        EXPECT_TRUE(c->OnMouseDown(TVec2(0, 0), TDrawSpec()));
        c->logButton = false;
        EXPECT_TRUE(RunUntil([&] { return c->GetState() == ConversationController::kLogOpen; }, 10, c.get()));
    }
    void TearDown() override {
        c.reset();
        ConversationGl::TearDown();
    }
    void Settle() {
        ASSERT_TRUE(RunUntil([&] { return c->GetState() == ConversationController::kLogOpen; }, 10, c.get()));
        c->Update(true, TDrawSpec());
    }
    std::unique_ptr<TestController> c;
};

TEST_F(ConversationSlider, TheArrowsScrollAnEntryAtATimeAndTheKnobFollows) {
    const float frameY = 700.0f - 60.0f;
    ASSERT_EQ(c->GetFrameY(), frameY);
    EXPECT_EQ(c->GetContentOffset(), 60.0f - 108.0f);
    c->Update(true, TDrawSpec());
    EXPECT_EQ(c->GetFirstVisible(), 1u);
    EXPECT_FLOAT_EQ(c->GetKnobY(), 50.0f);  // at the end: the bottom of its travel
    // The arrows are centred on their places, (490, 0) and (490, 60) in the
    // frame; the knob hangs from (485, its y).
    const TVec2 up(490, frameY), down(490, frameY + 62);
    EXPECT_TRUE(c->IsOverSlider(up, TDrawSpec()));
    EXPECT_TRUE(c->IsOverSlider(down, TDrawSpec()));
    EXPECT_FALSE(c->IsOverSlider(TVec2(480, frameY + 30), TDrawSpec()));

    // Up: the first entry comes in at the top.
    EXPECT_TRUE(c->OnMouseDown(up, TDrawSpec()));
    EXPECT_EQ(c->GetState(), ConversationController::kAnimating);
    Settle();
    EXPECT_EQ(c->GetContentOffset(), 24.0f);
    EXPECT_FLOAT_EQ(c->GetKnobY(), 10.0f);
    EXPECT_EQ(c->GetFirstVisible(), 0u);
    EXPECT_EQ(c->GetLastVisible(), 2u);
    // Down: the last entry comes back in at the bottom.
    EXPECT_TRUE(c->OnMouseDown(down, TDrawSpec()));
    Settle();
    EXPECT_EQ(c->GetContentOffset(), -48.0f);
    EXPECT_FLOAT_EQ(c->GetKnobY(), 50.0f);
    // Over an arrow the pointer shows its hover picture only while the log stands still.
    c->pointer = up;
    c->Update(true, TDrawSpec());
    EXPECT_TRUE(c->IsOverSlider(up, TDrawSpec()));
}

TEST_F(ConversationSlider, DraggingTheKnobScrollsInProportionWithinItsTravel) {
    const float frameY = c->GetFrameY();
    TVec2 knob(-1, -1);
    for (float y = frameY; y < frameY + 70 && knob.x < 0; y += 1)
        if (c->IsOverSlider(TVec2(385 + 100 + 1, y), TDrawSpec()) && y > frameY + 20) knob = TVec2(486, y);
    ASSERT_GE(knob.x, 0.0f) << "no knob near the bottom of its travel";
    EXPECT_TRUE(c->OnMouseDown(knob, TDrawSpec()));
    c->held = true;
    struct Case {
        float pointerY, knobY, offset;
    } cases[] = {{30, 30, 24.0f - 36.0f},  // halfway: half the content range (-72)
                 {-40, 10, 24.0f},         // above the travel: the first entry at the top
                 {200, 50, -48.0f}};       // below it: the last at the bottom
    for (const Case& k : cases) {
        c->pointer = TVec2(knob.x, frameY + k.pointerY);
        c->Update(true, TDrawSpec());
        EXPECT_FLOAT_EQ(c->GetKnobY(), k.knobY) << k.pointerY;
        EXPECT_FLOAT_EQ(c->GetContentOffset(), k.offset) << k.pointerY;
    }
    // Released, the knob stays and follows the content again.
    c->held = false;
    c->pointer = TVec2(knob.x, frameY + 30);
    c->Update(true, TDrawSpec());
    EXPECT_FLOAT_EQ(c->GetKnobY(), 50.0f);
    EXPECT_FLOAT_EQ(c->GetContentOffset(), -48.0f);
}

TEST_F(ConversationSlider, AFullLogIsHitOnlyOnItsVisibleEntries) {
    const float frameY = c->GetFrameY();
    c->Update(true, TDrawSpec());
    // Content at -48: entry a ends at frame y 6, the break, entry c from 12 to 60.
    struct Case {
        const char* name;
        TVec2 point;
        bool in;
    } cases[] = {{"on the last entry", {150, frameY + 30}, true},
                 {"on the break between entries", {150, frameY + 8}, false},
                 {"on the tail of the entry above", {150, frameY + 2}, true},
                 {"left of the entries' bounds", {109, frameY + 30}, false},
                 {"right of them", {410, frameY + 30}, false},
                 {"below the frame", {150, frameY + 61}, false}};
    for (const Case& k : cases) EXPECT_EQ(c->IsInLogArea(k.point), k.in) << k.name;
    // A click on the last entry replays it; one on the break is outside the
    // log and closes it.
    EXPECT_TRUE(c->OnMouseDown(TVec2(150, frameY + 30), TDrawSpec()));
    EXPECT_TRUE(c->GetLog()[2]->GetDialog(0)->running);
    EXPECT_FALSE(c->IsLogHidden());
    EXPECT_TRUE(c->OnMouseDown(TVec2(150, frameY + 8), TDrawSpec()));
    EXPECT_TRUE(c->IsLogHidden());
    EXPECT_FALSE(c->IsInLogArea(TVec2(150, frameY + 30)));
}

// The info box with a 10 x 10 button, an avatar or a goal sentence.
TEST_F(ConversationGl, TheInfoBoxLayoutMakesRoomForTheButtonTheAvatarAndTheGoal) {
    world.AddPng("btn.png", 10, 10, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    world.AddPng("bob_60x60.png", 20, 20, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    world.AddPng("bob_125x125.png", 40, 40, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    LuaTables t;
    TWindowStyle style(
        &t("{ w = 10, h = 10, text = 'x', font = {'fonts/test.mvec', 10, {1, 1, 1, 1}},"
           " buttongraphics = { 'btn.png', 'btn.png', 'btn.png', 'btn.png' } }"));
    KTButton button;
    button.Init(&style);
    button.PostChildrenInit(&style);
    struct Case {
        const char* name;
        const char* conversation;
        bool withButton;
        const char* goal;
        int32_t height;
        float goalY;
        int32_t boxHeight;  // at least the line's own height
    } cases[] = {
        // g = max(5, 8) = 8: 2g + T (20) and with the goal g + G (12) more.
        {"no button, no goal", "x", false, "", 36, 36, 36},
        {"no button, a goal", "x", false, "door", 56, 36, 56},
        // The button and the words' gap over it (10 - 0 + 8 + 5 = 23) widen
        // the gap: g = 23, and the words end 5 pixels over the button.
        {"button, no goal", "x", true, "", 66, 66, 66},
        {"button and goal", "x", true, "door", 101, 66, 101},
        // The 40-pixel avatar holds the text (g = (40 - 20) / 2)...
        {"avatar, no goal", "p", true, "", 40, 40, 44},
        // ...but not with the goal: 12 + 3 * 5 + 20.
        {"avatar and goal", "p", true, "door", 47, 30, 47},
    };
    for (const Case& k : cases) {
        TestController c(nullptr, lua("{x={text='Ex'}, p={text='Pic', charactertospeak='bob'}}"),
                         &lua(kDescription), GameplayCallback());
        c.SetBoxButton(k.withButton ? &button : nullptr);
        ConversationController::ShowInfoParam p;
        p.Reset();
        p.name = k.conversation;
        p.goalText = k.goal;
        ASSERT_TRUE(c.ShowInfoConversation(p)) << k.name;
        const ConversationBox& box = c.GetBox();
        EXPECT_EQ(box.contentHeight, k.height) << k.name;
        if (*k.goal) {
            EXPECT_EQ(box.goalPosition.y, k.goalY) << k.name;
        }
        EXPECT_EQ(box.rect.bottom, k.boxHeight) << k.name;
        if (k.withButton && k.conversation == std::string("x")) {
            // The button's top, 8 over the frame's foot, stands the words'
            // gap under their last (T 20 at g, or the goal's 12 at T + 2g);
            // an odd box height halves to a pixel either side.
            const int32_t words = *k.goal ? int32_t(box.goalPosition.y) + 12 : k.height / 2 - 10 + 20;
            const int32_t contentsTop = box.GetRestingScreenRect().top + box.borderOffsetY;
            EXPECT_NEAR(button.ScreenRect().top - contentsTop, words + 5, 1) << k.name;
        }
    }
}

TEST_F(ConversationGl, TheInfoBoxButtonSaysNextUntilTheLastLineThenOk) {
    world.AddPng("btn.png", 10, 10, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    LuaTables t;
    TWindowStyle style(
        &t("{ w = 10, h = 10, text = '?', font = {'fonts/test.mvec', 10, {1, 1, 1, 1}},"
           " buttongraphics = { 'btn.png', 'btn.png', 'btn.png', 'btn.png' } }"));
    KTButton button;
    button.Init(&style);
    button.PostChildrenInit(&style);
    auto c = MakeController();
    c->SetBoxButton(&button);
    ConversationController::ShowInfoParam p;
    p.Reset();
    p.name = "a";  // two lines
    p.targetX = 300;
    p.targetY = 200;
    ASSERT_TRUE(c->ShowInfoConversation(p));
    EXPECT_EQ(button.GetShownText()->GetText(), str("Next"));
    ConversationBox& box = c->GetBox();
    ASSERT_TRUE(RunUntil([&] { return box.GetState() == 2; }, 10, c.get()));
    box.conversation->StopCurrentLine();
    box.conversation->AdvanceInBox(true);
    ASSERT_TRUE(RunUntil([&] { return button.GetShownText()->GetText() == str("OK"); }, 10, c.get()));
    EXPECT_TRUE(box.conversation->IsCurrentLineLast());
    // Closing hides the button with the box.
    box.Close();
    EXPECT_TRUE(button.IsDisabled());
}

// The box drawn: its background fills the laid-out rectangle around the
// target point, taller by the goal sentence's room.
TEST_F(ConversationGl, TheInfoBoxBackgroundCoversItsLaidOutRectangle) {
    const char* description =
        "{dialogtext={font={'fonts/test.mvec',10,{1,1,1,1}}, w=0, h=8}, heightbuffer=0, collisionwidth=20,"
        " bordergap=4, mintextgap=2, boxbackgroundcolor={0,0,1,1}, goaltextheader='%s',"
        " goaltextobject={font={'fonts/test.mvec',10,{0,0,1,1}}, w=10, h=6}}";
    legend = {{0xFF0000FFu, 'b'}};
    struct Case {
        const char* goal;
        int top, bottom;                       // rows; the box is 20 wide from x 20
    } cases[] = {{"", 12, 27}, {"g", 7, 32}};  // 2 * 4 + 8 = 16 high; with the goal 4 + 6 more
    for (const Case& k : cases) {
        TestController c(nullptr, lua("{x={}}"), &lua(description), GameplayCallback());
        ConversationController::ShowInfoParam p;
        p.Reset();
        p.name = "x";
        p.goalText = k.goal;
        p.targetX = p.originX = 30;
        p.targetY = p.originY = 20;
        ASSERT_TRUE(c.ShowInfoConversation(p));
        ASSERT_TRUE(RunUntil(
            [&] { return c.GetBox().GetState() == 2 && c.GetBox().GetContentsAlpha() == 1.0f; }, 10, &c));
        const auto px = Render([&] { c.Draw(TDrawSpec()); });
        EXPECT_EQ(Row(px, k.top - 1, 18, 42), "........................") << k.goal;
        EXPECT_EQ(Row(px, k.top, 18, 42), "..bbbbbbbbbbbbbbbbbbbb..") << k.goal;
        EXPECT_EQ(Row(px, k.bottom, 18, 42), "..bbbbbbbbbbbbbbbbbbbb..") << k.goal;
        EXPECT_EQ(Row(px, k.bottom + 1, 18, 42), "........................") << k.goal;
    }
}

// The info box inside a frame that stands 6 pixels in from its rectangle,
// on a screen large enough to see where its line and its button land.
class InfoBoxGl : public WidgetGl {
protected:
    InfoBoxGl() : WidgetGl(240, 160) {}
    // Lines 12 high; "imagex" 3 (the line stands 3 left of where the box
    // lays it out); the box is 160 wide.
    static constexpr const char* kFramed =
        "{dialogtext={font={'fonts/test.mvec',10,{1,1,1,1}}, w=150, h=12}, maxtextwidth=150, heightbuffer=2,"
        " imagex=3, collisionwidth=160, borderoffsetx=6, borderoffsety=6, bordergap=4, mintextgap=3,"
        " timeconversationadjust=40, boxtimeboxfade=40, boxtimedialogfade=40, boxtimeboxmove=40,"
        " boxbackgroundcolor={0,0,1,1}, defaultcolor={1,1,1,1}, buttontextok='OK', buttontextnext='Next'}";
    static constexpr const char* kLines =
        "{x={text='Ex'}, long={text='one two three four five six seven eight nine ten eleven twelve'},"
        " two={text='First', nextconversation='twob'}, twob={text='Second'}}";

    std::unique_ptr<TestController> Make() {
        return std::make_unique<TestController>(nullptr, lua(kLines), &lua(kFramed), GameplayCallback());
    }
    static ConversationController::ShowInfoParam Param(const char* name, int x, int y) {
        ConversationController::ShowInfoParam p;
        p.Reset();
        p.name = name;
        p.targetX = p.originX = x;
        p.targetY = p.originY = y;
        return p;
    }
    // Frames until the box waits with its contents shown.
    bool Open(TestController& c) {
        for (int i = 0; i < 100 && !(c.GetBox().GetState() == 2 && c.GetBox().GetContentsAlpha() == 1.0f);
             ++i) {
            c.delta = 10;
            c.Update(true, TDrawSpec());
            Frame(10);
        }
        return c.GetBox().GetState() == 2 && c.GetBox().GetContentsAlpha() == 1.0f;
    }
    // The screen's pixels that the box's current line paints: the box drawn
    // with the line and without it.
    std::vector<TPoint> LinePixels(TestController& c) {
        const auto with = Render([&] { c.Draw(TDrawSpec()); });
        const auto line = c.GetBox().conversation->GetCurrentLine();
        const float alpha = line->alphaTransform->GetAlpha();
        line->alphaTransform->SetAlpha(0.0f);
        const auto without = Render([&] { c.Draw(TDrawSpec()); });
        line->alphaTransform->SetAlpha(alpha);
        std::vector<TPoint> out;
        for (int y = 0; y < int(kH); ++y)
            for (int x = 0; x < int(kW); ++x)
                if (At(with, x, y) != At(without, x, y)) out.emplace_back(x, y);
        return out;
    }
    // The frame's inside: the box less its border offsets.
    static TRect Inside(const ConversationBox& box) {
        const TRect r = box.GetScreenRect();
        return TRect(r.left + box.borderOffsetX, r.top + box.borderOffsetY, r.right - box.borderOffsetX,
                     r.bottom - box.borderOffsetY);
    }
    static bool In(const TRect& r, int x, int y) {
        return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
    }
    static std::string Text(const TRect& r) {
        return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) +
               "," + std::to_string(r.bottom) + ")";
    }

    LuaTables lua;
};

// Its line starts past the frame's inside edge and stays within it, a short
// line and a long one, which wraps rather than shrinking its letters.
TEST_F(InfoBoxGl, TheLineIsLaidOutInsideTheFrame) {
    struct Case {
        const char* name;
        int rows;  // text lines the line takes in the box
    } cases[] = {{"x", 1}, {"long", 3}};
    for (const Case& k : cases) {
        auto c = Make();
        ASSERT_TRUE(c->ShowInfoConversation(Param(k.name, 120, 80))) << k.name;
        ASSERT_TRUE(Open(*c)) << k.name;
        const ConversationBox& box = c->GetBox();
        const TRect inside = Inside(box);
        const auto pixels = LinePixels(*c);
        ASSERT_GT(pixels.size(), 10u) << k.name << ": the line is not drawn";
        int outside = 0, top = int(kH), bottom = 0, left = int(kW);
        for (const TPoint& p : pixels) {
            if (!In(inside, p.x, p.y)) ++outside;
            top = std::min(top, p.y), bottom = std::max(bottom, p.y), left = std::min(left, p.x);
        }
        EXPECT_EQ(outside, 0) << k.name << ": line pixels outside the frame's inside " << Text(inside);
        EXPECT_GE(left, inside.left + 4) << k.name;  // bordergap from the frame
        EXPECT_GE(top, inside.top + 3) << k.name;    // at least the text gap below it
        const auto text = box.conversation->GetCurrentLine()->GetTextObject();
        EXPECT_EQ(text->GetTextSprite()->GetLineCount(), k.rows) << k.name;
        EXPECT_EQ(text->fittedFontSize, 10) << k.name << ": the letters shrank";
        EXPECT_GT(bottom - top, (k.rows - 1) * 10) << k.name;
    }
}

// The button the game gives rests anywhere in its own window tree; shown,
// it lands at the box's bottom-right corner inside the frame, where it is
// hit, and follows the box when a longer line makes it taller.
TEST_F(InfoBoxGl, TheButtonLandsInsideTheBoxWhereverItsWindowRests) {
    world.AddPng("btn.png", 20, 10, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    for (const TPoint home : {TPoint(0, 0), TPoint(452, 560), TPoint(30, 5)}) {
        LuaTables t;
        TWindowStyle style(&t("{ x = " + std::to_string(home.x) + ", y = " + std::to_string(home.y) +
                              ", w = 20, h = 10, buttongraphics = { 'btn.png', 'btn.png', 'btn.png' } }"));
        KTButton button;
        button.Init(&style);
        button.PostChildrenInit(&style);
        auto c = Make();
        c->SetBoxButton(&button);
        ASSERT_TRUE(c->ShowInfoConversation(Param("two", 120, 80)));
        ASSERT_TRUE(Open(*c));
        button.Update();  // the window follows its tween
        const ConversationBox& box = c->GetBox();
        const TRect inside = Inside(box);
        const TRect at(button.GetLeft(), button.GetTop(), button.GetLeft() + 20, button.GetTop() + 10);
        EXPECT_TRUE(In(inside, at.left, at.top) && In(inside, at.right - 1, at.bottom - 1))
            << "resting at " << home.x << "," << home.y << ": the button at " << Text(at)
            << ", the frame's inside " << Text(inside);
        EXPECT_EQ(inside.right - 4, at.right) << home.x << "," << home.y;  // bordergap in
        EXPECT_EQ(inside.bottom - 4, at.bottom) << home.x << "," << home.y;
        // Hit where it stands: a press there is the box's.
        EXPECT_TRUE(button.HitTestSprite(TPoint(10, 5)));
    }
}

// Without a button (none given) a click on the box answers it; Enter and
// Space answer it too, with or without one, and other keys do not.
TEST_F(InfoBoxGl, ABoxWithoutAButtonAnswersAClickOnItAndEnterOrSpace) {
    struct Case {
        const char* what;
        std::function<bool(TestController&)> answer;
        bool taken;
        bool answered;
    } cases[] = {
        {"a click on the box", [](TestController& c) { return c.OnMouseDown(TVec2(120, 80), TDrawSpec()); },
         true, true},
        {"a click beside the box", [](TestController& c) { return c.OnMouseDown(TVec2(5, 5), TDrawSpec()); },
         true, false},
        {"Enter", [](TestController& c) { return c.OnKeyDown(13); }, true, true},
        {"Space", [](TestController& c) { return c.OnKeyDown(' '); }, true, true},
        {"Escape", [](TestController& c) { return c.OnKeyDown(27); }, false, false},
    };
    for (const Case& k : cases) {
        auto c = Make();
        ASSERT_TRUE(c->ShowInfoConversation(Param("two", 120, 80))) << k.what;
        ASSERT_TRUE(Open(*c)) << k.what;
        ConversationBox& box = c->GetBox();
        // The first answer brings the second line, the second closes the box.
        EXPECT_EQ(k.answer(*c), k.taken) << k.what;
        for (int i = 0; i < 30; ++i) {
            c->delta = 10;
            c->Update(true, TDrawSpec());
            Frame(10);
        }
        EXPECT_EQ(box.conversation && box.conversation->IsCurrentLineLast(), k.answered) << k.what;
        if (!k.answered) continue;
        ASSERT_TRUE(Open(*c)) << k.what;
        EXPECT_TRUE(k.answer(*c)) << k.what;
        for (int i = 0; i < 30 && c->GetState() != ConversationController::kIdle; ++i) {
            c->delta = 10;
            c->Update(true, TDrawSpec());
            Frame(10);
        }
        EXPECT_EQ(c->GetState(), ConversationController::kIdle) << k.what;
    }
}

// A line's portrait and its text, where the floating line and the info
// box show them: the portraits 20 and 30 pixels square, "imagex" 8 as the
// game gives it, the floating line centred on x 120 with its foot at y 60.
class PortraitLayoutGl : public InfoBoxGl {
protected:
    static constexpr const char* kDescription =
        "{dialogtext={font={'fonts/test.mvec',10,{1,1,1,1}}, w=150, h=12}, maxtextwidth=150, heightbuffer=4,"
        " imagepath='av/', imagex=8, collisionwidth=200, borderoffsetx=6, borderoffsety=6, bordergap=10,"
        " mintextgap=3, timeconversationadjust=40, boxtimeboxfade=40, boxtimedialogfade=40,"
        " boxtimeboxmove=40, boxbackgroundcolor={0,0,1,1}, defaultcolor={1,1,1,1}, buttontextok='OK',"
        " buttontextnext='Next', textx=120, texty=60, textwidth=150, texttimefade=40, texttimemove=40,"
        " textdistancemove=-10, timeperword=5000, mindisplaytime=5000}";

    void SetUp() override {
        InfoBoxGl::SetUp();
        world.AddPng("av/bob_60x60.png", 20, 20, [](uint32_t, uint32_t) { return 0xFFFF2020u; });
        world.AddPng("av/bob_125x125.png", 30, 30, [](uint32_t, uint32_t) { return 0xFFFF2020u; });
    }
    std::unique_ptr<TestController> MakeWithPortraits() {
        return std::make_unique<TestController>(
            nullptr, lua("{p={text='Pic', charactertospeak='bob'}, x={text='Ex'}}"), &lua(kDescription),
            GameplayCallback());
    }
    // What the line draws, apart: its portrait (the screen less the same
    // screen with the portrait drawn clear) and its text (that screen less
    // the one with the text hidden too), as rectangles; empty when not
    // drawn.
    struct Drawn {
        TRect portrait, text;
    };
    template <typename HideText>
    Drawn Measure(TestController& c, ConversationDialog& line, HideText hideText) {
        const auto with = Render([&] { c.Draw(TDrawSpec()); });
        // Drawn clear, the portrait keeps its room (the floating line is
        // centred with it).
        const float alpha = line.avatar->spec.alpha;
        line.avatar->spec.alpha = 0.0f;
        const auto bare = Render([&] { c.Draw(TDrawSpec()); });
        hideText(true);
        const auto none = Render([&] { c.Draw(TDrawSpec()); });
        hideText(false);
        line.avatar->spec.alpha = alpha;
        Drawn d{Empty(), Empty()};
        for (int y = 0; y < int(kH); ++y)
            for (int x = 0; x < int(kW); ++x) {
                if (At(with, x, y) != At(bare, x, y)) Grow(d.portrait, x, y);
                if (At(bare, x, y) != At(none, x, y)) Grow(d.text, x, y);
            }
        return d;
    }
    static TRect Empty() { return TRect(1 << 20, 1 << 20, -1, -1); }
    static void Grow(TRect& r, int x, int y) {
        r = TRect(std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                  std::max(r.bottom, y + 1));
    }
    static bool IsEmpty(const TRect& r) { return r.right < 0; }
};

// The portrait ends a few pixels before its text begins and stands centred
// on its line, inside the line's rows (the floating line) or the box's
// frame; a line without a portrait keeps its text where it was: centred
// under the floating line's place, or bordergap inside the box's frame.
TEST_F(PortraitLayoutGl, APortraitKeepsAMarginFromItsTextWhereverTheLineShows) {
    const struct {
        const char* what;
        const char* name;
        bool box;
    } cases[] = {
        {"the floating line", "p", false},
        {"a floating line without a portrait", "x", false},
        {"the info box", "p", true},
        {"an info box without a portrait", "x", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        auto c = MakeWithPortraits();
        std::shared_ptr<ConversationDialog> line;
        Drawn d;
        TRect rows;        // where the line's portrait must stand, centred
        int textFrom = 0;  // where a text without a portrait starts
        if (k.box) {
            ASSERT_TRUE(c->ShowInfoConversation(Param(k.name, 120, 80)));
            ASSERT_TRUE(Open(*c));
            line = c->GetBox().conversation->GetCurrentLine();
            ASSERT_TRUE(line);
            d = Measure(*c, *line, [&](bool hide) { line->alphaTransform->SetAlpha(hide ? 0.0f : 1.0f); });
            rows = Inside(c->GetBox());
            textFrom = rows.left + 10;
        } else {
            c->AddToLog(k.name);
            ASSERT_TRUE(c->ShowConversation(k.name));
            ConversationText& floating = c->GetFloatingText();
            const auto shown = [&] {
                return floating.line && floating.line->running && floating.textTransform->GetAlpha() == 1.0f;
            };
            for (int i = 0; i < 100 && !shown(); ++i) {
                c->delta = 10;
                c->Update(true, TDrawSpec());
                Frame(10);
            }
            ASSERT_TRUE(shown());
            line = floating.line;
            d = Measure(*c, *line, [&](bool hide) { floating.textTransform->SetAlpha(hide ? 0.0f : 1.0f); });
            rows = TRect(0, 60 - int(line->GetHeight()), int(kW), 60);
            textFrom = 120 - line->GetTextWidth() / 2;
        }
        ASSERT_FALSE(IsEmpty(d.text)) << "no text drawn";
        if (k.name == std::string("x")) {
            EXPECT_TRUE(IsEmpty(d.portrait));
            EXPECT_GE(d.text.left, textFrom) << "the text moved";
            EXPECT_LE(d.text.left, textFrom + 2) << "the text moved";
            continue;
        }
        ASSERT_FALSE(IsEmpty(d.portrait)) << "no portrait drawn";
        EXPECT_GE(d.text.left - d.portrait.right, 4)
            << "the text (from x " << d.text.left << ") comes within " << d.text.left - d.portrait.right
            << " pixels of its portrait (to x " << d.portrait.right - 1 << ")";
        EXPECT_GE(d.portrait.left, rows.left) << "the portrait begins outside its box";
        EXPECT_GE(d.portrait.top, rows.top) << "the portrait stands above its box";
        EXPECT_LE(d.portrait.bottom, rows.bottom) << "the portrait hangs below its box";
        EXPECT_LE(std::abs((d.portrait.top - rows.top) - (rows.bottom - d.portrait.bottom)), 1)
            << "the portrait (rows " << d.portrait.top << " to " << d.portrait.bottom - 1
            << ") is not centred on its box's (" << rows.top << " to " << rows.bottom - 1 << ")";
    }
}

}  // namespace
}  // namespace zvlib::test
