// Every line a place says is on the screen while it counts, as a player
// reads it: on every frame each line that shows is measured where the
// player sees it. A floating line, whose time the program keeps, stands
// fully shown over a scene that is drawn (no fade, no load, no journal over
// it) for its whole display time; a line of the magic dialog or of the info
// box, which waits for the player's press, is shown there before the press.
// Both places are walked to their end, and every line of every conversation
// the log keeps (what the place said) must have been seen so.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "game/play/MagicDialog.h"
#include "game/play/QLNConversationController.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationBox.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/ConversationDialog.h"
#include "lib/adventure/ConversationText.h"
#include "lib/widgets/TextObject.h"
#include "tests/game/play/Location01Walk.h"
#include "tests/game/play/Location02Walk.h"
#include "tests/lib/adventure/ScreenShotSupport.h"

namespace velmora::test {
namespace {

using zvlib::ConversationController;

// The test clock's step: one frame.
constexpr uint32_t kFrameMs = 20;

template <class Walk>
class LinesOnScreen : public Walk {
protected:
    struct Seen {
        uint32_t floating = 0;  // ms fully shown as the floating line over a drawn scene
        uint32_t waiting = 0;   // ms shown in a box or the magic dialog that waits for a press
        int drawn = -1;         // pixels its text changes on the screen, once it is fully shown
    };

    void Frame() override {
        Walk::Frame();
        Watch();
    }
    // One frame that took ms, as a loaded machine gives them.
    void SlowFrame(uint32_t ms) {
        this->FrameAt(this->now += ms);
        this->world->manager.Update();
        Watch();
    }

    // The scene and what floats over it are drawn: no fade, no load, no
    // journal over them.
    bool SceneShown() const {
        return this->Settled() && this->gp->GetStateWord() != 10 && !this->gp->IsPaused();
    }

    void Watch() {
        if (!this->gp) return;
        const auto controller = this->gp->GetConversationController();
        if (!controller) return;
        const int state = controller->GetState();
        if (state == ConversationController::kFloating && SceneShown()) {
            zvlib::ConversationText& floating = controller->GetFloatingText();
            const auto& line = floating.line;
            if (line && line->running && !floating.paused && floating.textTransform->GetAlpha() >= 0.99f) {
                Seen& s = seen[line->textKey.CStr()];
                s.floating += kFrameMs;
                if (s.drawn < 0) s.drawn = PixelsOfTheLine(floating, line->textKey.CStr());
            }
        } else if (state == ConversationController::kInfoBox && SceneShown()) {
            const zvlib::ConversationBox& box = controller->GetBox();
            if (box.GetState() == 2 && box.conversation)
                if (const auto line = box.conversation->GetCurrentLine())
                    seen[line->textKey.CStr()].waiting += kFrameMs;
        } else if (state == QLNConversationController::kMagicDialog && SceneShown()) {
            const MagicDialog& dialog = this->Dialog();
            const auto& conversation = dialog.GetConversation();
            if (dialog.GetState() == MagicDialog::kOpen && conversation && dialog.GetText()) {
                const std::string shown = dialog.GetText()->GetText().CStr();
                for (size_t i = 0; i < conversation->GetLineCount(); ++i)
                    if (const auto line = conversation->GetDialog(i); line && shown == line->GetText().CStr())
                        seen[line->textKey.CStr()].waiting += kFrameMs;
            }
        }
    }

    // The screen drawn with the floating line and without its text: the
    // pixels that differ are the line's. With ZV_PLAY_SHOTS set to a
    // folder, the screen with the line is kept there.
    int PixelsOfTheLine(zvlib::ConversationText& floating, const std::string& key) {
        const std::vector<uint32_t> with = this->Screen();
        const float alpha = floating.textTransform->GetAlpha();
        floating.textTransform->SetAlpha(0.0f);
        const std::vector<uint32_t> without = this->Screen();
        floating.textTransform->SetAlpha(alpha);
        if (const char* folder = std::getenv("ZV_PLAY_SHOTS"))
            zvlib::test::WriteScreenPng(with, 1024, 768, std::string(folder) + "/line_" + key + ".png");
        int n = 0;
        for (size_t i = 0; i < with.size(); ++i) {
            const uint32_t a = with[i], b = without[i];
            int d = 0;
            for (int shift : {0, 8, 16}) d = std::max(d, std::abs(Channel(a, shift) - Channel(b, shift)));
            if (d > 40) ++n;
        }
        return n;
    }

    // Every line of every logged conversation, with how it was seen.
    void ExpectEveryLoggedLineSeen(const char* place) {
        const auto controller = this->gp->GetConversationController();
        ASSERT_NE(controller, nullptr);
        int lines = 0;
        for (const auto& c : controller->GetLog())
            for (size_t i = 0; i < c->GetLineCount(); ++i) {
                const auto line = c->GetDialog(i);
                if (!line || line->textKey.IsEmpty()) continue;
                ++lines;
                const Seen s = seen[line->textKey.CStr()];
                std::ostringstream what;
                what << place << ": the line " << line->textKey.CStr() << " (\"" << line->GetText().CStr()
                     << "\") of the conversation " << c->GetName().CStr();
                // A frame's step of slack: the frame that ends the line counts it.
                if (s.waiting == 0 && s.floating + kFrameMs < line->displayTime)
                    ADD_FAILURE() << what.str() << " was on screen for " << s.floating
                                  << " ms of its display time of " << line->displayTime << " ms";
                // A floating line's text is drawn: a few hundred pixels.
                if (s.floating > 0 && s.drawn < 200)
                    ADD_FAILURE() << what.str() << " changes " << s.drawn << " pixels of the screen";
            }
        EXPECT_GT(lines, 0) << place;
    }

    ::testing::AssertionResult AwaitLastLine() {
        return this->Await(
            "the last line read", [&] { return this->ConversationState() == ConversationController::kIdle; },
            4000);
    }

    std::map<std::string, Seen> seen;
};

class FirstPlaceLinesOnScreenGlTest : public LinesOnScreen<Location01Walk> {};

TEST_F(FirstPlaceLinesOnScreenGlTest, EveryLineOfTheFirstPlaceIsOnScreenForItsTime) {
    ASSERT_NO_FATAL_FAILURE(WalkToTheGift());
    ASSERT_NO_FATAL_FAILURE(ChargeTheEarthAndWalkToTheOutcropping());
    ASSERT_NO_FATAL_FAILURE(MendThePathAndFinish());
    // The farewell floats on once the place is finished.
    ASSERT_TRUE(AwaitLastLine());
    ExpectEveryLoggedLineSeen("location01");
}

class SecondPlaceLinesOnScreenGlTest : public LinesOnScreen<Location02Walk> {};

// A line said as the scene changes floats while the scene fades out, loads
// and fades in, unseen: its time waits, and it is read on the next scene
// for all of it, also when a frame of the fade takes seconds.
TEST_F(SecondPlaceLinesOnScreenGlTest, ALineSaidAsTheSceneChangesIsReadOnTheNextScene) {
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_TRUE(AwaitOn("whisperingwood"));
    struct Case {
        const char* what;
        const char* to;
        uint32_t slowFrameMs;  // one frame of the fade-out this long, the line running; 0 for none
    };
    for (const Case& c :
         {Case{"frames of 20 ms", "windridge", 0u}, Case{"a frame of 3 s", "whisperingwood", 3000u}}) {
        SCOPED_TRACE(c.what);
        seen.clear();
        ASSERT_EQ(gp->GetLocationScript()->DoLuaString(
                      (std::string("ShowConversation('brannoc_key_1'); ShowScene('") + c.to + "')").c_str()),
                  0);
        // The line has faded in and runs while the scene fades out.
        zvlib::ConversationText& floating = gp->GetConversationController()->GetFloatingText();
        ASSERT_TRUE(Await(
            "the line running", [&] { return floating.line && floating.line->running; }, 50));
        ASSERT_EQ(gp->GetStateWord(), Gameplay::kTransition);
        if (c.slowFrameMs) SlowFrame(c.slowFrameMs);
        ASSERT_TRUE(AwaitOn(c.to));
        const auto line = gp->GetConversationController()->FindConversation("brannoc_key_1")->GetDialog(0);
        ASSERT_NE(line, nullptr);
        EXPECT_GE(seen["loc02_brannoc_key_1"].floating + kFrameMs, line->displayTime)
            << "on screen " << seen["loc02_brannoc_key_1"].floating << " ms";
    }
}

TEST_F(SecondPlaceLinesOnScreenGlTest, EveryLineOfTheSecondPlaceIsOnScreenForItsTime) {
    ZV_WALK_OF_THE_NORMAL_BUILD();
    ASSERT_NE(OpenSecondLocation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(PlayUpToTheCrystals());
    ASSERT_NO_FATAL_FAILURE(PlayOnToTheHealedGlade());
    ASSERT_NO_FATAL_FAILURE(WalkTheWayOfMagic());
    ASSERT_TRUE(AwaitLastLine());
    ExpectEveryLoggedLineSeen("location02");
}

}  // namespace
}  // namespace velmora::test
